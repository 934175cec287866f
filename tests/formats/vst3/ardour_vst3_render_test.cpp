// Debian's Ardour 7 loads the VST 3 bundle in a headless session
// (ardour7-lua) and renders it bit-identical to the VST 2.4 module
// (ardour_session.h).
//
// The headless session looks for VST 3 plug-ins only in Ardour's scan cache
// ($XDG_CACHE_HOME/ardour7/vst), for the bundles on its VST 3 search path
// (the standard folders and, in a fresh configuration, VST3_PATH): Ardour's
// own scanner fills the cache first. Ardour takes a parameter's plain value:
// a continuous parameter's is its 0..1 value, a switch's or selector's the
// index of its reading (our normalizedParamToPlain), which Ardour turns back
// into the normalized value the processor receives.
#include <cmath>

#include "ardour_session.h"

namespace {

bool sanitized() { return *DVQ_HOST_PRELOAD != '\0'; }

// A sanitized module's runtimes, and why Ardour's own objects pass the
// vptr check (host_objects.supp); empty for a plain build.
std::string hostPreload() {
    const std::string preload = ardourPreload(DVQ_HOST_PRELOAD);
    return preload.empty() ? preload : preload + "UBSAN_OPTIONS='suppressions=" DVQ_VST3_HOST_SUPPRESSIONS "' ";
}

double plainValue(int index, float value) {
    const dvq::ParameterInfo& info = dvq::parameterInfo(index);
    if (info.kind == dvq::ParameterKind::Continuous) return value;
    const long reading = std::lround(value * static_cast<float>(info.readingCount - 1));
    EXPECT_EQ(dvq::readingValue(info, static_cast<int>(reading)), value) << info.name << " takes readings only here";
    return static_cast<double>(reading);
}

class ArdourVst3Render : public ArdourRender {
protected:
    // Ardour's scanner writes the bundle's entry into the run's own cache.
    void prepare(const fs::path& work) override {
        const Outcome scan = shell("env -u DISPLAY LD_LIBRARY_PATH=/usr/lib/ardour7 XDG_CACHE_HOME='" +
                                   (work / "cache").string() + "' " + hostPreload() + "'" +
                                   DVQ_ARDOUR_VST3_SCANNER + "' -q '" + DVQ_VST3_BUNDLE_DIR + "' </dev/null");
        ASSERT_EQ(scan.status, 0) << scan.out << scan.err;
        ASSERT_FALSE(fs::is_empty(work / "cache" / "ardour7" / "vst")) << "no scan cache written";
        // Seen here: with Ardour's several process threads running the
        // tracks, UndefinedBehaviorSanitizer reports the first calls on
        // Ardour's objects despite the suppression, and the report stops
        // the session; with one process thread the suppression holds. A
        // sanitized run therefore keeps Ardour to one process thread (each
        // track's blocks, and so the bits, are the same).
        if (sanitized()) {
            fs::create_directories(work / "config" / "ardour7");
            std::FILE* config = std::fopen((work / "config" / "ardour7" / "config").c_str(), "w");
            ASSERT_NE(config, nullptr);
            std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                       "    <Option name=\"processor-usage\" value=\"1\"/>\n  </Config>\n</Ardour>\n",
                       config);
            std::fclose(config);
        }
    }
};

TEST_F(ArdourVst3Render, RendersTheVst2BitsForEveryProgramAndForcedChannel) {
    ArdourPlugin vst3{"VST3", "476D4476515052434F4D505245535331",
                      "VST3_PATH='" + fs::path(DVQ_VST3_BUNDLE_DIR).parent_path().string() + "' ",
                      hostPreload(), plainValue};
    expectTheVst2BitsForEveryProgramAndForcedChannel(vst3);
}

}  // namespace
