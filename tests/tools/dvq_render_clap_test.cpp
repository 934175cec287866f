// dvq-render through the CLAP module: the same options give the same bits
// and the same summary as through the VST 2.4 module.
#include "render_fixture.h"

namespace {

TEST_F(RenderTest, ClapModuleGivesTheVst2BitsForTheSameOptions) { expectTheVst2BitsThrough({DVQ_CLAP_MODULE_PATH}); }

TEST_F(RenderTest, ClapListIsTheVst2List) { expectTheVst2List(DVQ_CLAP_MODULE_PATH); }

// The format is the entry the module exports, whatever the file is called.
TEST_F(RenderTest, TheEntryPointDecidesTheFormat) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 6000, 9)));
    fs::copy_file(DVQ_CLAP_MODULE_PATH, dir / "Clap.so");
    fs::copy_file(DVQ_MODULE_PATH, dir / "Vst.clap");
    const Outcome clap = render("in.wav a.wav -p 3 --plugin Clap.so");
    const Outcome vst = render("in.wav b.wav -p 3 --plugin Vst.clap");
    ASSERT_EQ(clap.status, 0) << clap.err;
    ASSERT_EQ(vst.status, 0) << vst.err;
    EXPECT_EQ(readAudio(dir / "a.wav").samples, readAudio(dir / "b.wav").samples);

    std::ofstream(dir / "text.clap") << "not a module";
    const Outcome broken = render("in.wav c.wav --plugin text.clap");
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
    EXPECT_FALSE(fs::exists(dir / "c.wav"));
}

}  // namespace
