// dvq-render through its real binary: files in, files out, exit codes.
#include <algorithm>

#include "render_fixture.h"

namespace {

// The reference comes from renderDirectly with program 3, so the test also pins how a program name
// is looked up: 'hard n dry  ', in lower case and with two trailing spaces, has to select the
// program reported as Hard n Dry. The run is --quiet, yet the program line is still expected on
// stdout.
TEST_F(RenderTest, RenderEqualsDrivingTheModuleDirectly) {
    const Audio input = testFile(2, 20000, 5);
    ASSERT_TRUE(writeAudio(dir / "in.wav", input));
    const Outcome run = render(path("in.wav") + " " + path("out.wav") + " --program 'hard n dry  ' --quiet");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << "no progress bar unless stderr is a terminal";
    EXPECT_NE(run.out.find("program    Hard n Dry"), std::string::npos) << run.out;
    const Audio output = readAudio(dir / "out.wav");
    EXPECT_EQ(output.channels, 2);
    // The float samples are compared for exact equality, so the default output format may not
    // round or dither them.
    EXPECT_EQ(output.samples, renderDirectly(input, 3).samples);
}

// One channel has to stay one channel in the file, with the same samples that renderDirectly gives
// for the mono input.
TEST_F(RenderTest, MonoInGivesMonoOut) {
    const Audio input = testFile(1, 9000, 8);
    ASSERT_TRUE(writeAudio(dir / "mono.wav", input));
    const Outcome run = render(path("mono.wav") + " " + path("mono-out.wav") + " --program 4");
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio output = readAudio(dir / "mono-out.wav");
    EXPECT_EQ(output.channels, 1);
    EXPECT_EQ(output.samples, renderDirectly(input, 4).samples);
}

// Names match without regard to case (boost finds Boost), and a reading stands for a value: on and
// limit equal 1, left equals 0.5. Both runs give the four settings in the same order, so they
// differ only in how each is written.
TEST_F(RenderTest, SettingsByNameIndexOrReadingAgree) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 8000, 2)));
    const Outcome byName = render(path("in.wav") + " " + path("a.wav") +
                              " --set Reduction=0.6 --set boost=on --set 'Chan Select=left' --set Comp/Limit=limit");
    const Outcome byIndex = render(path("in.wav") + " " + path("b.wav") + " -s 0=0.6 -s 3=1 -s 7=0.5 -s 2=1");
    // A render without settings is the control. If --set were accepted but had no effect, a.wav
    // and b.wav would still agree, and only the comparison with c.wav would fail.
    const Outcome plain = render(path("in.wav") + " " + path("c.wav"));
    ASSERT_EQ(byName.status, 0) << byName.err;
    ASSERT_EQ(byIndex.status, 0) << byIndex.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(byName.out.find("Reduction 60.0 %"), std::string::npos) << byName.out;
    EXPECT_NE(byName.out.find("Chan Select Left"), std::string::npos) << byName.out;
    const Audio a = readAudio(dir / "a.wav"), b = readAudio(dir / "b.wav"), c = readAudio(dir / "c.wav");
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, c.samples);
}

TEST_F(RenderTest, OutputDoesNotDependOnTheBlockSize) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 30000, 9)));
    std::vector<float> reference;
    // None of the sizes divides the 30000 frames, so each run ends on a short block: 512 leaves
    // 304 frames, 64 leaves 48 and 4096 leaves 1328.
    for (int block : {512, 64, 4096}) {
        const std::string name = "out" + std::to_string(block) + ".wav";
        const Outcome run = render(path("in.wav") + " " + path(name) + " -p 'Push it' --block " + std::to_string(block));
        ASSERT_EQ(run.status, 0) << run.err;
        const Audio output = readAudio(dir / name);
        // The first run, with blocks of 512, becomes the reference for the other two.
        if (reference.empty())
            reference = output.samples;
        else
            EXPECT_EQ(output.samples, reference) << "blocks of " << block;
    }
}

// Each case must fail with status 2 and a single line on stderr. The cases share one directory, so
// a file that one of them leaves behind can also fail those after it.
TEST_F(RenderTest, ErrorsExitWithTwoAndWriteNothing) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 2000, 1)));
    ASSERT_TRUE(writeAudio(dir / "three.wav", testFile(3, 100, 1)));
    std::ofstream(dir / "text.wav") << "not audio";
    std::ofstream(dir / "kept.wav") << "an earlier render";
    const std::string in = path("in.wav"), out = path("out.wav");
    const struct {
        const char* what;
        std::string arguments;
        // The file to check after the run: in.wav and kept.wav must still hold what they held
        // before, and any other name must not exist.
        const char* output;
    } cases[] = {
        {"missing input", path("missing.wav") + " " + out, "out.wav"},
        {"unreadable input", path("text.wav") + " " + out, "out.wav"},
        {"three channels", path("three.wav") + " " + out, "out.wav"},
        {"unknown program", in + " " + out + " --program 'No Such'", "out.wav"},
        {"program out of range", in + " " + out + " --program 10", "out.wav"},
        {"unknown parameter", in + " " + out + " --set Ratio=0.5", "out.wav"},
        {"value above 1", in + " " + out + " --set Gain=1.5", "out.wav"},
        {"value below 0", in + " " + out + " --set 1=-0.1", "out.wav"},
        {"unknown reading", in + " " + out + " --set Boost=maybe", "out.wav"},
        {"output equals input", in + " " + in, "in.wav"},
        {"output equals input by another name", in + " '" + (dir / "." / "in.wav").string() + "'", "in.wav"},
        {"module that does not load", in + " " + out + " --plugin " + path("missing.so"), "out.wav"},
        {"module without an instance", in + " " + out + " --plugin '" DVQ_NULL_MODULE_PATH "'", "out.wav"},
        {"unknown output format", in + " " + path("out.mp9"), "out.mp9"},
        {"existing output stays", in + " " + path("kept.wav") + " --program nothing", "kept.wav"},
        {"bad block size", in + " " + out + " --block 0", "out.wav"},
        {"input without output", in, "out.wav"},
    };
    for (const auto& c : cases) {
        const Outcome run = render(c.arguments);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(run.err.rfind("dvq-render: ", 0), 0u) << c.what << ": " << run.err;
        const std::string name = c.output;
        if (name == "in.wav") {
            // Calling testFile again with the same arguments as above rebuilds the expected
            // samples, which relies on it being repeatable.
            EXPECT_EQ(readAudio(dir / "in.wav").samples, testFile(2, 2000, 1).samples) << c.what;
        } else if (name == "kept.wav") {
            std::ifstream kept(dir / "kept.wav");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier render") << c.what;
        } else {
            EXPECT_FALSE(fs::exists(dir / name)) << c.what;
        }
        // A name with a leading dot counts as a leftover, so the test's own files must not start
        // with one.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string()[0], '.') << c.what << ": left " << entry.path();
    }
}

TEST_F(RenderTest, ListNamesProgramsAndParameters) {
    const Outcome run = render("--list");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"default", "Peaks Delight", "Firm Control", "Hard n Dry", "Push it", "empty 1",
                             "empty 2", "empty 3", "empty 4", "empty 5", "Reduction", "Gain", "Comp/Limit", "Boost",
                             "Stereo link", "Noise gate", "Chan Mode", "Chan Select"})
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
    // The spaces are matched exactly, so a change to the column width of the listing has to be
    // made here too. Unlike the loop above, this ties a reading to its parameter.
    EXPECT_NE(run.out.find("Chan Select            Stereo"), std::string::npos) << run.out;
}

TEST_F(RenderTest, DemoWritesItsFilesAndPlot) {
    const Outcome run = render("--demo --quiet -o " + path("demo"));
    ASSERT_EQ(run.status, 0) << run.err;
    const Audio input = readAudio(dir / "demo" / "demo-in.wav"), output = readAudio(dir / "demo" / "demo-out.wav");
    EXPECT_EQ(input.channels, 2);
    // Samples are interleaved, so the size is channels times frames: 2 x 441000 = 882000.
    EXPECT_EQ(input.samples.size(), 2u * 441000u);
    EXPECT_EQ(output.samples.size(), input.samples.size());
    EXPECT_NE(output.samples, input.samples);
    std::ifstream plot(dir / "demo" / "demo-plot.png", std::ios::binary);
    // Zeroed so that a missing or short file fails the comparison below instead of leaving it to
    // read indeterminate bytes.
    char magic[4] = {};
    plot.read(magic, 4);
    // A PNG signature starts with a non-text byte, and the letters follow in bytes 1 to 3.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_NE(run.out.find("reduction  deepest"), std::string::npos);
}

}  // namespace
