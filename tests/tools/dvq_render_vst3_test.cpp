// dvq-render through the VST 3 module, named by its bundle folder or its
// binary: the same options give the same bits and the same summary as
// through the VST 2.4 module.
#include <sstream>

#include "render_fixture.h"

namespace {

// The summary's lines about the plug-in's settings.
std::string settingsLines(const std::string& summary) {
    std::istringstream lines(summary);
    std::string line, kept;
    for (const char* word : {"program ", "settings ", "note ", "make-up ", "latency ", "side-chain "}) {
        lines.clear();
        lines.seekg(0);
        while (std::getline(lines, line))
            if (line.rfind(word, 0) == 0) kept += line + "\n";
    }
    return kept;
}

TEST_F(RenderTest, Vst3ModuleGivesTheVst2BitsForTheSameOptions) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 30000, 4)));
    ASSERT_TRUE(writeAudio(dir / "mono.wav", testFile(1, 12000, 6)));
    ASSERT_TRUE(writeAudio(dir / "high.wav", testFile(2, 20000, 8, 96000)));
    const struct {
        const char* input;
        std::string options;
    } cases[] = {
        {"in.wav", ""},
        {"in.wav", "-p 'hard n dry'"},
        {"in.wav", "-p 4 --block 64"},
        {"in.wav", "--set Reduction=60% --set Gain=+6dB --set boost=0.99 --set 'Chan Select=0.7' --set 'chan mode=force'"},
        {"in.wav", "-p 2 -s 6=0 -s 7=1 --block 4093"},
        {"in.wav", "-p 3 -s 'Comp/Limit=limit' -s 'Stereo link=off' --block 1"},
        {"mono.wav", "-p 4"},
        {"high.wav", "-p 1 --block 333 -s 5=on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.options);
        const Outcome vst = render(std::string(c.input) + " vst.wav " + c.options);
        ASSERT_EQ(vst.status, 0) << vst.err;
        const Audio expected = readAudio(dir / "vst.wav");
        ASSERT_FALSE(expected.samples.empty());
        for (const char* module : {DVQ_VST3_MODULE_PATH, DVQ_VST3_BINARY_PATH}) {
            SCOPED_TRACE(module);
            const Outcome vst3 = render(std::string(c.input) + " vst3.wav --plugin '" + module + "' " + c.options);
            ASSERT_EQ(vst3.status, 0) << vst3.err;
            const Audio output = readAudio(dir / "vst3.wav");
            EXPECT_EQ(output.channels, expected.channels);
            EXPECT_EQ(output.rate, expected.rate);
            EXPECT_EQ(output.samples, expected.samples);
            EXPECT_EQ(settingsLines(vst3.out), settingsLines(vst.out));
            EXPECT_NE(settingsLines(vst3.out).find("program    "), std::string::npos) << vst3.out;
        }
    }
}

TEST_F(RenderTest, Vst3ListIsTheVst2List) {
    const Outcome vst = render("--list");
    const Outcome vst3 = render("--list --plugin '" DVQ_VST3_MODULE_PATH "'");
    ASSERT_EQ(vst.status, 0) << vst.err;
    ASSERT_EQ(vst3.status, 0) << vst3.err;
    auto withoutModuleLine = [](const std::string& text) { return text.substr(text.find('\n')); };
    EXPECT_EQ(withoutModuleLine(vst3.out), withoutModuleLine(vst.out));
}

// A VST 3 binary is known by its GetPluginFactory whatever it is called; a
// folder that is no bundle is refused in one line, nothing written.
TEST_F(RenderTest, AVst3BinaryIsKnownByItsFactoryEntry) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 6000, 9)));
    fs::copy_file(DVQ_VST3_BINARY_PATH, dir / "Other.so");
    const Outcome vst3 = render("in.wav a.wav -p 3 --plugin Other.so");
    const Outcome vst = render("in.wav b.wav -p 3");
    ASSERT_EQ(vst3.status, 0) << vst3.err;
    ASSERT_EQ(vst.status, 0) << vst.err;
    EXPECT_EQ(readAudio(dir / "a.wav").samples, readAudio(dir / "b.wav").samples);

    fs::create_directories(dir / "Empty.vst3");
    const Outcome broken = render("in.wav c.wav --plugin Empty.vst3");
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
    EXPECT_FALSE(fs::exists(dir / "c.wav"));
}

}  // namespace
