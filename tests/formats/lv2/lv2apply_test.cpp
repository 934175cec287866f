// Debian's lv2apply renders files through the bundle, one frame per run,
// bit-identical to the VST 2.4 module with the same values: every factory
// program, and "Chan Mode" Force with each "Chan Select", at 44.1 and 96 kHz.
#include <cstdio>
#include <string>

#include "lv2_fixture.h"
#include "plugin/parameters.h"

namespace {

class Lv2Apply : public RenderTest {
protected:
    // lv2apply with the eight values as control port values; its output file.
    Audio apply(const Audio& input, const Values& values) {
        const fs::path in = dir / "in.wav", out = dir / "out.wav";
        EXPECT_TRUE(writeAudio(in, input));
        std::string command = "LV2_PATH='" + fs::path(DVQ_LV2_BUNDLE_DIR).parent_path().string() +
                              "' lv2apply -i '" + in.string() + "' -o '" + out.string() + "'";
        for (int i = 0; i < 8; ++i) {
            char value[32];
            std::snprintf(value, sizeof value, "%.9g", static_cast<double>(values[i]));
            command += std::string(" -c ") + dvq::parameterInfo(i).symbol + " " + value;
        }
        // lv2apply's own leaks are not the module's.
        if (*DVQ_LV2_HOST_PRELOAD)
            command = std::string("LD_PRELOAD='") + DVQ_LV2_HOST_PRELOAD + "' ASAN_OPTIONS=detect_leaks=0 " + command;
        const Outcome run = shell(command + " urn:gmk-5804-dvq:lv2");
        EXPECT_EQ(run.status, 0) << run.err;
        return readAudio(out);
    }
};

TEST_F(Lv2Apply, RendersTheVst2BitsForEveryProgramAndForcedChannel) {
    for (int rate : {44100, 96000}) {
        const Audio input = testFile(2, 12000, 11, rate);
        std::vector<std::pair<std::string, Values>> cases;
        for (int p = 0; p < dvq::kNumPrograms; ++p) cases.push_back({"program " + std::to_string(p), programValues(p)});
        for (float select : {0.0f, 0.5f, 1.0f}) {
            Values forced = programValues(1);
            forced[dvq::kChanMode] = 0.0f;
            forced[dvq::kChanSelect] = select;
            cases.push_back({"force, select " + std::to_string(select), forced});
        }
        for (const auto& [name, values] : cases) {
            SCOPED_TRACE(name + " at " + std::to_string(rate) + " Hz");
            const Audio lv2 = apply(input, values);
            ASSERT_EQ(lv2.rate, rate);
            EXPECT_EQ(lv2.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
            EXPECT_EQ(firstDifference(lv2.samples, renderVst(input, values).samples), -1);
        }
    }
}

}  // namespace
