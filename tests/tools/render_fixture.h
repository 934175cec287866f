// Running dvq-render through its real binary on files a test makes.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module_under_test.h"
#include "recording_host.h"
#include "test_signals.h"

namespace fs = std::filesystem;

struct Audio {
    int channels = 0, rate = 0;
    std::vector<float> samples;  // interleaved
    int format = 0;              // as read: container and subtype
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

inline bool writeAudio(const fs::path& path, const Audio& audio, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.frames()));
    return sf_close(file) == 0;
}

// Reads to the real end, not to the header's count.
inline Audio readAudio(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Audio audio;
    if (!file) return audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.format = info.format;
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 4096)) > 0;)
        audio.samples.insert(audio.samples.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    return audio;
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Audio testFile(int channels, std::size_t frames, std::uint32_t seed, int rate = 44100) {
    Audio audio{channels, rate, {}};
    std::vector<std::vector<float>> signals;
    for (int c = 0; c < channels; ++c) signals.push_back(programmeSignal(frames, seed + 31 * c));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) audio.samples.push_back(signals[c][f]);
    return audio;
}

struct Outcome {
    int status;  // exit status, or 128 + signal
    std::string out, err;
};

// What driving the module ourselves gives: a program, the file's rate,
// blocks of 512 with the last one padded, as a host does.
inline Audio renderDirectly(const Audio& input, int program) {
    RecordingHost host;
    AEffect* effect = moduleUnderTest().createInstance(RecordingHost::callback());
    dispatch(effect, effSetProgram, 0, program);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(input.rate));
    dispatch(effect, effSetBlockSize, 0, 512);
    dispatch(effect, effMainsChanged, 0, 1);
    const std::size_t frames = input.frames();
    Audio output{input.channels, input.rate, std::vector<float>(input.samples.size())};
    std::vector<float> left(512), right(512), outLeft(512), outRight(512);
    for (std::size_t done = 0; done < frames; done += 512) {
        for (std::size_t f = 0; f < 512; ++f) {
            const bool inside = done + f < frames;
            left[f] = inside ? input.samples[(done + f) * input.channels] : 0.0f;
            right[f] = inside ? input.samples[(done + f) * input.channels + input.channels - 1] : 0.0f;
        }
        float* inputs[2] = {left.data(), input.channels == 2 ? right.data() : left.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        effect->processReplacing(effect, inputs, outputs, 512);
        for (std::size_t f = 0; f < 512 && done + f < frames; ++f) {
            output.samples[(done + f) * input.channels] = outLeft[f];
            if (input.channels == 2) output.samples[(done + f) * 2 + 1] = outRight[f];
        }
    }
    dispatch(effect, effClose);
    return output;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dvq-render-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a shell command line with the renderer as "$R"; stderr is caught.
    Outcome shell(const std::string& commandLine) {
        const std::string command = "cd '" + dir.string() + "' && R='" + DVQ_RENDER_PATH + "'; { " + commandLine +
                                    " ; } 2>'" + (dir / "stderr").string() + "'";
        Outcome run;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.out.append(buffer, n);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = readBytes(dir / "stderr");
        return run;
    }
    Outcome render(const std::string& arguments) { return shell("\"$R\" " + arguments); }
    std::string path(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    // Hidden files left in the folder: temporaries that should be gone.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> hidden;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().filename().string());
        return hidden;
    }

    // Through another format's module (each path given), the same options
    // give the VST 2.4 module's bits and the same summary of the settings.
    // readsStepsItself: the format's hosts read a switch between its readings
    // by a convention of their own (VST 3), so the case of such values is
    // left to expectTheFormatsOwnReadingsThrough.
    void expectTheVst2BitsThrough(const std::vector<std::string>& modules, bool readsStepsItself = false) {
        ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 30000, 4)));
        ASSERT_TRUE(writeAudio(dir / "mono.wav", testFile(1, 12000, 6)));
        ASSERT_TRUE(writeAudio(dir / "high.wav", testFile(2, 20000, 8, 96000)));
        const struct {
            const char* input;
            std::string options;
            bool betweenReadings;
        } cases[] = {
            {"in.wav", "", false},
            {"in.wav", "-p 'hard n dry'", false},
            {"in.wav", "-p 4 --block 64", false},
            {"in.wav", std::string(kBetweenReadings), true},
            {"in.wav", "-p 2 -s 6=0 -s 7=1 --block 4093", false},
            {"in.wav", "-p 3 -s 'Comp/Limit=limit' -s 'Stereo link=off' --block 1", false},
            {"mono.wav", "-p 4", false},
            {"high.wav", "-p 1 --block 333 -s 5=on", false},
        };
        for (const auto& c : cases) {
            if (c.betweenReadings && readsStepsItself) continue;
            SCOPED_TRACE(std::string(c.input) + " " + c.options);
            const Outcome vst = render(std::string(c.input) + " vst.wav " + c.options);
            ASSERT_EQ(vst.status, 0) << vst.err;
            const Audio expected = readAudio(dir / "vst.wav");
            ASSERT_FALSE(expected.samples.empty());
            for (const std::string& module : modules) {
                SCOPED_TRACE(module);
                const Outcome other = render(std::string(c.input) + " other.wav --plugin '" + module + "' " + c.options);
                ASSERT_EQ(other.status, 0) << other.err;
                const Audio output = readAudio(dir / "other.wav");
                EXPECT_EQ(output.channels, expected.channels);
                EXPECT_EQ(output.rate, expected.rate);
                EXPECT_EQ(output.samples, expected.samples);
                EXPECT_EQ(settingsLines(other.out), settingsLines(vst.out));
                EXPECT_NE(settingsLines(other.out).find("program    "), std::string::npos) << other.out;
            }
        }
    }

    // Switch values between their readings, set through a module whose hosts
    // read steps by their own convention: the summary names the reading it
    // sounds as (Boost 0.99 is On, Chan Select 0.7 is Right), and the sound
    // is the VST 2.4 module's at those readings.
    void expectTheFormatsOwnReadingsThrough(const std::vector<std::string>& modules) {
        ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 30000, 4)));
        const Outcome vst = render("in.wav vst.wav --set Reduction=60% --set Gain=+6dB --set boost=on "
                                   "--set 'Chan Select=right' --set 'chan mode=force'");
        ASSERT_EQ(vst.status, 0) << vst.err;
        const Audio expected = readAudio(dir / "vst.wav");
        for (const std::string& module : modules) {
            SCOPED_TRACE(module);
            const Outcome other = render("in.wav other.wav --plugin '" + module + "' " + kBetweenReadings);
            ASSERT_EQ(other.status, 0) << other.err;
            EXPECT_EQ(readAudio(dir / "other.wav").samples, expected.samples);
            EXPECT_NE(other.out.find("Boost On"), std::string::npos) << other.out;
            EXPECT_NE(other.out.find("Chan Select Right"), std::string::npos) << other.out;
        }
    }

    static constexpr const char* kBetweenReadings =
        "--set Reduction=60% --set Gain=+6dB --set boost=0.99 --set 'Chan Select=0.7' --set 'chan mode=force'";

    // --list through another format's module lists what the VST 2.4 module does.
    void expectTheVst2List(const std::string& module) {
        const Outcome vst = render("--list");
        const Outcome other = render("--list --plugin '" + module + "'");
        ASSERT_EQ(vst.status, 0) << vst.err;
        ASSERT_EQ(other.status, 0) << other.err;
        auto withoutModuleLine = [](const std::string& text) { return text.substr(text.find('\n')); };
        EXPECT_EQ(withoutModuleLine(other.out), withoutModuleLine(vst.out));
    }

    // The summary's lines about the plug-in's settings.
    static std::string settingsLines(const std::string& summary) {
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

    fs::path dir;
};
