// dvq-render through the VST 3 module, named by its bundle folder or its
// binary: the same options give the same bits and the same summary as
// through the VST 2.4 module.
#include "render_fixture.h"

namespace {

TEST_F(RenderTest, Vst3ModuleGivesTheVst2BitsForTheSameOptions) {
    expectTheVst2BitsThrough({DVQ_VST3_MODULE_PATH, DVQ_VST3_BINARY_PATH}, true);
}

TEST_F(RenderTest, Vst3ModuleSoundsAsItReadsSwitchValuesBetweenReadings) {
    expectTheFormatsOwnReadingsThrough({DVQ_VST3_MODULE_PATH});
}

TEST_F(RenderTest, Vst3ListIsTheVst2List) { expectTheVst2List(DVQ_VST3_MODULE_PATH); }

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
