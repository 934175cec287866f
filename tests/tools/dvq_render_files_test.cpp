// dvq-render on the files users really have: streams whose headers are wrong
// or silent about their length, damaged files, existing outputs, signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio_files.h"
#include "render_fixture.h"

namespace {

// Writes audio into a pipe and keeps what comes out, as "encoder | cat > file"
// does: the encoder cannot seek back to fill in its header.
bool writeThroughPipe(const fs::path& path, const Audio& audio, int format) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    std::thread reader([&] {
        std::ofstream out(path, std::ios::binary);
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof(buffer))) > 0;) out.write(buffer, n);
        close(ends[0]);
    });
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = format;
    SNDFILE* file = sf_open_fd(ends[1], SFM_WRITE, &info, SF_TRUE);
    bool ok = file != nullptr;
    if (file) {
        sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.frames()));
        ok = sf_close(file) == 0;
    } else {
        close(ends[1]);
    }
    reader.join();
    return ok;
}

void truncateFile(const fs::path& path, double keptFraction) {
    fs::resize_file(path, static_cast<std::uintmax_t>(double(fs::file_size(path)) * keptFraction));
}

// The announced frame count of a file, as a reader that trusts headers sees it.
sf_count_t announcedFrames(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file) sf_close(file);
    return file ? info.frames : -1;
}

double numberAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

// Files whose decoders stop before the count their headers announce, or that
// announce none: each renders exactly the audio it holds, through the same
// module output as a host would give.
TEST_F(RenderTest, RendersWhatTheDecoderGivesWhateverTheHeaderSays) {
    const Audio stereo = testFile(2, 60000, 3), mono = testFile(1, 60000, 4);
    ASSERT_TRUE(writeAudio(dir / "cut.flac", stereo, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    truncateFile(dir / "cut.flac", 0.5);
    ASSERT_TRUE(writeAudio(dir / "mono.mp3", mono, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    truncateFile(dir / "mono.mp3", 0.6);
    ASSERT_TRUE(writeAudio(dir / "stereo.mp3", stereo, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    truncateFile(dir / "stereo.mp3", 0.6);
    ASSERT_TRUE(writeThroughPipe(dir / "piped.flac", stereo, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    ASSERT_TRUE(writeThroughPipe(dir / "piped.au", mono, SF_FORMAT_AU | SF_FORMAT_FLOAT));
    const struct {
        const char* name;
        bool decoderError;
    } cases[] = {{"cut.flac", true}, {"mono.mp3", false}, {"stereo.mp3", false}, {"piped.flac", false},
                 {"piped.au", false}};
    for (const auto& c : cases) {
        const Audio input = readAudio(dir / c.name);
        ASSERT_GT(input.frames(), 1000u) << c.name;
        const Outcome run = render(path(c.name) + " out.wav -f float");
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const Audio output = readAudio(dir / "out.wav");
        EXPECT_EQ(output.frames(), input.frames()) << c.name << " announced " << announcedFrames(dir / c.name);
        EXPECT_EQ(output.samples, renderDirectly(input, 0).samples) << c.name;
        EXPECT_LT(numberAfter(run.out, "input      peak "), 0.5) << c.name << ": " << run.out;
        if (c.decoderError) {
            EXPECT_NE(run.err.find("dvq-render: warning: "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("audio ended at 0:00.6"), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

// A WAV stream from a pipe announces a length it does not hold; through
// standard input it is rendered to its real end.
TEST_F(RenderTest, StandardInputAndOutput) {
    const Audio input = testFile(2, 30000, 6);
    ASSERT_TRUE(writeAudio(dir / "in.wav", input));
    std::string bytes = readBytes(dir / "in.wav");
    for (std::size_t at : {std::size_t(4), bytes.find("data") + 4}) bytes.replace(at, 4, "\xff\xff\xff\x7f", 4);
    std::ofstream(dir / "stream.wav", std::ios::binary) << bytes;
    const Outcome streamed = shell("cat stream.wav | \"$R\" - out.wav");
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(readAudio(dir / "out.wav").samples, renderDirectly(input, 0).samples);

    const Outcome piped = shell("\"$R\" in.wav - --output-type flac -f pcm24 | cat > piped.flac");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find("program    "), std::string::npos) << "the summary goes to stderr";
    EXPECT_EQ(readAudio(dir / "piped.flac").frames(), input.frames());

    // Headerless samples with their description on the command line.
    std::ofstream raw(dir / "in.raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(input.samples.data()), input.samples.size() * sizeof(float));
    raw.close();
    const Outcome fromRaw = shell("cat in.raw | \"$R\" -t f32le -r 44100 -c 2 - raw-out.wav");
    ASSERT_EQ(fromRaw.status, 0) << fromRaw.err;
    EXPECT_EQ(readAudio(dir / "raw-out.wav").samples, renderDirectly(input, 0).samples);
    EXPECT_EQ(render("-t f32le - x.wav").status, 2) << "raw input needs a rate and channels";
}

// A truncated Ogg file announces 2^63 - 1 frames and may hold none: it must
// end, with a word, instead of filling the disk.
TEST_F(RenderTest, UnboundedAnnouncementsEnd) {
    ASSERT_TRUE(writeAudio(dir / "long.ogg", testFile(2, 200000, 7), SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    for (double kept : {0.3, 0.7}) {
        fs::copy_file(dir / "long.ogg", dir / "cut.ogg", fs::copy_options::overwrite_existing);
        truncateFile(dir / "cut.ogg", kept);
        EXPECT_GT(announcedFrames(dir / "cut.ogg"), sf_count_t(1) << 40) << "the case a header-led loop never ends";
        const Audio readable = readAudio(dir / "cut.ogg");
        const Outcome run = shell("timeout 60 \"$R\" cut.ogg out.wav");
        ASSERT_EQ(run.status, 0) << kept << ": " << run.err;
        EXPECT_EQ(readAudio(dir / "out.wav").frames(), readable.frames()) << kept;
        if (readable.frames() == 0) {
            EXPECT_NE(run.err.find("holds no audio"), std::string::npos) << run.err;
        }
    }
}

// Outputs that may pass 4 GiB go out as RF64; containers that cannot hold
// them are refused instead of wrapping their sizes.
TEST(OutputEncodingTest, LargeOutputsChooseAContainerThatHoldsThem) {
    const std::int64_t gib = std::int64_t(1) << 30;
    const struct {
        const char* path;
        std::int64_t bytes;
        int container;  // 0: refused
    } cases[] = {
        {"a.wav", gib, SF_FORMAT_WAV},       {"a.wav", 5 * gib, SF_FORMAT_RF64}, {"a.wav", -1, SF_FORMAT_RF64},
        {"a.w64", 5 * gib, SF_FORMAT_W64},   {"a.rf64", gib, SF_FORMAT_RF64},    {"a.aiff", 5 * gib, 0},
        {"a.aiff", -1, SF_FORMAT_AIFF},      {"a.flac", 5 * gib, SF_FORMAT_FLAC},
    };
    for (const auto& c : cases) {
        OutputEncoding encoding;
        std::string error;
        const bool chosen =
            AudioOutput::encodingFor(c.path, "", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.bytes, encoding, error);
        EXPECT_EQ(chosen, c.container != 0) << c.path << " " << c.bytes << ": " << error;
        if (chosen) {
            EXPECT_EQ(encoding.format & SF_FORMAT_TYPEMASK, c.container) << c.path << " " << c.bytes;
        }
    }
}

// The real thing: more than 4 GiB through the writer gives an RF64 file
// that reads back whole (skipped where the disk is small).
TEST(OutputEncodingTest, AnRf64OutputPastFourGibReadsBackWhole) {
    char pattern[] = "/tmp/dvq-rf64-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    if (fs::space(folder).available < (std::uintmax_t(12) << 30)) {
        fs::remove_all(folder);
        GTEST_SKIP() << "needs 12 GiB of free disk";
    }
    OutputDestination destination;
    std::string error;
    ASSERT_TRUE(destination.prepare((folder / "big.wav").string(), false, error)) << error;
    OutputEncoding encoding;
    ASSERT_TRUE(AudioOutput::encodingFor("big.wav", "", "float", 0, -1, encoding, error));
    AudioOutput output;
    ASSERT_TRUE(output.create(destination, encoding, 2, 96000, error)) << error;
    const sf_count_t block = 1 << 20, blocks = 520;  // 520 Mi frames of 8 bytes: 4.06 GiB + the last marks
    std::vector<float> zeros(static_cast<std::size_t>(block) * 2, 0.0f);
    for (sf_count_t b = 0; b < blocks; ++b) {
        zeros[0] = float(b);
        ASSERT_TRUE(output.write(zeros.data(), block, error)) << error;
    }
    EXPECT_EQ(output.containerName(), "RF64");
    ASSERT_TRUE(output.commit(error)) << error;
    SF_INFO info{};
    SNDFILE* file = sf_open((folder / "big.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ(info.frames, block * blocks);
    float last[2];
    sf_seek(file, (blocks - 1) * block, SEEK_SET);
    sf_readf_float(file, last, 1);
    EXPECT_EQ(last[0], float(blocks - 1));
    sf_close(file);
    fs::remove_all(folder);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT during a render leave no temporary
// file; a write past the file-size limit fails with a message and none too.
TEST_F(RenderTest, SignalsAndLimitsLeaveNoPartialFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // The input comes from a pipe that never ends, so the render is
        // still going when the signal arrives.
        const std::string pidFile = (dir / "pid").string();
        const std::string command = "cd '" + dir.string() + "' && { cat /dev/zero | '" DVQ_RENDER_PATH
                                    "' -t s16le -r 44100 -c 2 - out.wav 2>/dev/null & echo $! > pid; wait; } ";
        std::thread renderer([&] { std::system(command.c_str()); });
        bool temporarySeen = false;
        for (int i = 0; i < 400 && !temporarySeen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            temporarySeen = !leftovers().empty() && fs::exists(pidFile);
        }
        EXPECT_TRUE(temporarySeen) << "signal " << signal;
        const pid_t pid = static_cast<pid_t>(std::atol(readBytes(pidFile).c_str()));
        ASSERT_GT(pid, 0);
        kill(pid, signal);
        renderer.join();
        fs::remove(pidFile);
        EXPECT_TRUE(leftovers().empty()) << "signal " << signal << " left " << leftovers()[0];
        EXPECT_FALSE(fs::exists(dir / "out.wav")) << "signal " << signal;
    }
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 100000, 2)));
    const Outcome limited = shell("ulimit -f 64; \"$R\" in.wav out.wav");
    EXPECT_EQ(limited.status, 2) << limited.err;
    EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(fs::exists(dir / "out.wav"));

    // A long name still leaves room for the temporary beside it.
    const std::string longName = std::string(246, 'n') + ".wav";
    const Outcome named = render("in.wav " + longName);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(fs::exists(dir / longName));
}

// Replacing an output: symbolic links are written through, mode and group
// stay, a file the user may not write is refused, --no-clobber keeps all.
TEST_F(RenderTest, ExistingOutputsAreTreatedAsTheUserExpects) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 4000, 2)));
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "target.wav") << "old";
    fs::create_symlink("real/target.wav", dir / "link.wav");
    chmod((dir / "real" / "target.wav").c_str(), 0640);
    ASSERT_EQ(render("in.wav link.wav").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(readAudio(dir / "real" / "target.wav").frames(), 4000u);
    struct stat after {};
    stat((dir / "real" / "target.wav").c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0640u);

    std::ofstream(dir / "kept.wav") << "keep me";
    const Outcome kept = render("-n in.wav kept.wav");
    EXPECT_EQ(kept.status, 2);
    EXPECT_NE(kept.err.find("--no-clobber"), std::string::npos) << kept.err;
    EXPECT_EQ(readBytes(dir / "kept.wav"), "keep me");
    EXPECT_EQ(render("--no-clobber in.wav new.wav").status, 0);

    // Read-only: as an ordinary user (root may write anything).
    std::ofstream(dir / "locked.wav") << "read only";
    chmod((dir / "locked.wav").c_str(), 0444);
    chmod(dir.c_str(), 0777);
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (!asUser.empty() && shell(asUser + "test -x \"$R\"").status != 0)
        GTEST_SKIP() << "the renderer is not reachable by an ordinary user from here";
    const Outcome locked = shell(asUser + "\"$R\" in.wav locked.wav");
    EXPECT_EQ(locked.status, 2) << locked.err;
    EXPECT_NE(locked.err.find("Permission denied"), std::string::npos) << locked.err;
    EXPECT_EQ(readBytes(dir / "locked.wav"), "read only");
}

// A peer that announces its delay only once it runs (and says so through
// audioMasterIOChanged) comes out aligned and whole; one with a side-chain
// has it fed with the main input.
TEST_F(RenderTest, LateAnnouncedLatencyAndSideChainsAreHandled) {
    const Audio input = testFile(2, 20000, 12);
    ASSERT_TRUE(writeAudio(dir / "in.wav", input));
    for (const char* module : {DVQ_DELAY_MODULE_PATH, DVQ_SIDE_CHAIN_MODULE_PATH}) {
        const Outcome run = render("in.wav out.wav --plugin '" + std::string(module) + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readAudio(dir / "out.wav").samples, input.samples) << module;
        EXPECT_NE(run.out.find("latency    480 frames, compensated"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("reduction  deepest 0.0 dB"), std::string::npos) << run.out;
    }
    const Outcome sideChain = render("in.wav out.wav --plugin '" DVQ_SIDE_CHAIN_MODULE_PATH "'");
    EXPECT_NE(sideChain.out.find("side-chain 2 inputs fed with the main input"), std::string::npos) << sideChain.out;
}

// A module argument is a file: a bare name is looked for in the current
// folder, never in the system's library path.
TEST_F(RenderTest, ModuleArgumentsArePaths) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 2000, 2)));
    fs::copy_file(DVQ_MODULE_PATH, dir / "Copy.so");
    EXPECT_EQ(render("in.wav a.wav --plugin Copy.so").status, 0);
    const Outcome system = render("in.wav b.wav --plugin libm.so.6");
    EXPECT_EQ(system.status, 2);
    EXPECT_FALSE(fs::exists(dir / "b.wav"));
}

// NaN and infinity in the input: counted, left out of the levels, and
// written as 0 in integer output rather than as full-scale clicks.
TEST_F(RenderTest, NonFiniteSamplesAreCountedAndNeverClick) {
    Audio input = testFile(1, 20000, 5);
    Audio clean = input;
    input.samples[5000] = NAN;
    input.samples[9000] = INFINITY;
    ASSERT_TRUE(writeAudio(dir / "nan.wav", input));
    ASSERT_TRUE(writeAudio(dir / "clean.wav", clean));
    const Outcome run = render("nan.wav out.wav -f pcm16 --no-dither");
    const Outcome reference = render("clean.wav ref.wav -f pcm16 --no-dither");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("holds 2 non-finite samples"), std::string::npos) << run.err;
    const double rms = numberAfter(run.out, "RMS "), cleanRms = numberAfter(reference.out, "RMS ");
    EXPECT_NEAR(rms, cleanRms, 0.1) << run.out;
    const Audio output = readAudio(dir / "out.wav");
    ASSERT_EQ(output.frames(), 20000u);
    for (std::size_t at : {std::size_t(5000), std::size_t(9000)}) EXPECT_EQ(output.samples[at], 0.0f) << at;
    EXPECT_GT(*std::min_element(output.samples.begin(), output.samples.end()), -0.99f) << "no click";
}

// Every output path is checked before the work starts.
TEST_F(RenderTest, BadPlotPathsAreRefusedBeforeRendering) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 2000, 2)));
    for (const char* plot : {"plot.jpg", "missing/plot.png", "."}) {
        const Outcome run = render("in.wav out.wav --plot " + std::string(plot));
        EXPECT_EQ(run.status, 2) << plot;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << plot << ": " << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.wav")) << plot;
    }
    EXPECT_EQ(render("in.wav out.wav --plot plot.PNG").status, 0);
    EXPECT_TRUE(fs::exists(dir / "plot.PNG"));
    EXPECT_TRUE(leftovers().empty());
}

// Output follows the input's encoding, dithered deterministically: two
// renders of the same input are the same bytes, tags are carried over.
TEST_F(RenderTest, EncodingFollowsTheInputAndRendersAreRepeatable) {
    const Audio input = testFile(2, 30000, 21);
    ASSERT_TRUE(writeAudio(dir / "in16.wav", input, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    SNDFILE* tagged = nullptr;
    {
        SF_INFO info{};
        tagged = sf_open((dir / "in16.wav").c_str(), SFM_RDWR, &info);
        ASSERT_NE(tagged, nullptr);
        sf_set_string(tagged, SF_STR_TITLE, "A title");
        sf_set_string(tagged, SF_STR_ARTIST, "An artist");
        sf_close(tagged);
    }
    ASSERT_EQ(render("in16.wav a.wav").status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(render("in16.wav b.wav").status, 0);
    EXPECT_EQ(readBytes(dir / "a.wav"), readBytes(dir / "b.wav"));
    const Audio a = readAudio(dir / "a.wav");
    EXPECT_EQ(a.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SF_INFO info{};
    SNDFILE* file = sf_open((dir / "a.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(sf_get_string(file, SF_STR_TITLE), "A title");
    EXPECT_STREQ(sf_get_string(file, SF_STR_ARTIST), "An artist");
    sf_close(file);
    // Dither: the 16-bit output differs from plain rounding by at most one step.
    ASSERT_EQ(render("in16.wav c.wav --no-dither").status, 0);
    const Audio c = readAudio(dir / "c.wav");
    ASSERT_EQ(c.samples.size(), a.samples.size());
    EXPECT_NE(c.samples, a.samples);
    for (std::size_t i = 0; i < a.samples.size(); ++i) ASSERT_LE(std::fabs(a.samples[i] - c.samples[i]), 1.5f / 32768.0f);
    // Float in stays float; integer AIFF is plain AIFF.
    ASSERT_TRUE(writeAudio(dir / "inf.wav", input));
    ASSERT_EQ(render("inf.wav f.wav").status, 0);
    EXPECT_EQ(readAudio(dir / "f.wav").format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(render("in16.wav g.aiff").status, 0);
    EXPECT_EQ(readBytes(dir / "g.aiff").substr(8, 4), "AIFF");
}

// Values in the units the plug-in shows, words, and what the summary says.
TEST_F(RenderTest, ParameterValuesInTheUnitsShown) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 6000, 2)));
    const Outcome percent = render("in.wav a.wav -s Reduction=60% -s Gain=+6dB -s Boost=0.99");
    ASSERT_EQ(percent.status, 0) << percent.err;
    EXPECT_NE(percent.out.find("Reduction 60.0 %"), std::string::npos) << percent.out;
    EXPECT_NE(percent.out.find("make-up    +6.00 dB"), std::string::npos) << percent.out;
    EXPECT_NE(percent.out.find("Boost 0.99 is Off: only 1 is On"), std::string::npos) << percent.out;
    const Outcome number = render("in.wav b.wav -s Reduction=0.6 -s 'Chan Mode=force' -s 'chan select=RIGHT'");
    ASSERT_EQ(number.status, 0) << number.err;
    EXPECT_NE(number.out.find("Chan Mode Force, Chan Select Right"), std::string::npos) << number.out;
    const Outcome wrong = render("in.wav c.wav -s Boost=maybe");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("off, on"), std::string::npos) << wrong.err;
    EXPECT_EQ(render("in.wav c.wav -s Gain=+50dB").status, 2);
    EXPECT_EQ(render("in.wav c.wav -s Reduction=101%").status, 2);
}

// Several files into a folder, on several threads: one line each, a total,
// and the same bits as one at a time.
TEST_F(RenderTest, SeveralFilesIntoAFolder) {
    fs::create_directory(dir / "out");
    std::string inputs;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        ASSERT_TRUE(writeAudio(dir / name, testFile(1 + i % 2, 30000 + 1000 * i, 40 + i)));
        inputs += " " + name;
    }
    const Outcome run = render("-p 'Push it' -j 3 -o out" + inputs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << run.out;
    EXPECT_NE(run.out.find("total: 4 files rendered"), std::string::npos) << run.out;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        EXPECT_EQ(readAudio(dir / "out" / name).samples, renderDirectly(readAudio(dir / name), 4).samples) << name;
    }
    const Outcome json = render("--json -o out -T flac" + inputs);
    ASSERT_EQ(json.status, 0) << json.err;
    std::ofstream(dir / "report.json") << json.out;
    EXPECT_EQ(shell("python3 -c 'import json,sys; d=json.load(open(\"report.json\")); "
                    "assert len(d[\"files\"]) == 4; f=d[\"files\"][0]; "
                    "assert f[\"input_levels\"][\"loudness_lufs\"] < 0; "
                    "assert len(f[\"output_levels\"][\"channels\"]) >= 1'")
                  .status,
              0)
        << json.out;
    EXPECT_TRUE(fs::exists(dir / "out" / "in3.flac"));
}

// The small things a user sees first.
TEST_F(RenderTest, CommandLineBasics) {
    const Outcome bare = render("");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("usage: dvq-render"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir / "..") == false && !fs::exists(dir / "demo-in.wav")) << "renders nothing";
    const Outcome version = render("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("dvq-render ", 0), 0u) << version.out;

    Audio silence{2, 44100, std::vector<float>(2 * 8000, 0.0f)};
    ASSERT_TRUE(writeAudio(dir / "silence.wav", silence));
    const Outcome quiet = render("silence.wav out.wav");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_NE(quiet.out.find("input      peak -inf dBFS, RMS -inf dBFS"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("-0.0"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("-120"), std::string::npos) << quiet.out;

    Audio empty{2, 44100, {}};
    ASSERT_TRUE(writeAudio(dir / "empty.wav", empty));
    const Outcome none = render("empty.wav out.wav");
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.err.find("holds no audio"), std::string::npos) << none.err;

    const Outcome list = render("--list");
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("takes 0 to 1, or off, on"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Push it"), std::string::npos) << list.out;
    const Outcome peerList = render("--list --plugin '" DVQ_DELAY_MODULE_PATH "'");
    EXPECT_EQ(peerList.status, 0) << peerList.err;
}

}  // namespace

namespace {

// On a terminal the progress line is wiped before the summary, never left
// in front of its first line.
TEST_F(RenderTest, ProgressLineIsWipedBeforeTheSummary) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 44100 * 30, 3)));
    const Outcome run = shell("script -qec \"$R in.wav out.wav\" /dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::size_t summary = run.out.find("in.wav -> out.wav");
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("rendered in"), std::string::npos) << "a progress line was drawn";
    const std::string before = run.out.substr(0, summary);
    EXPECT_EQ(before.substr(before.size() >= 4 ? before.size() - 4 : 0), "\r\033[K") << before;
}

}  // namespace
