// dvq-render's threads: a render through its pipeline of decoding, module,
// measurements and encoding gives what a render on one thread gives, and a
// failure anywhere stops it with the message and no partial file.
#include <regex>
#include <thread>

#include "block_queue.h"
#include "render_fixture.h"

namespace {

// The figures a run prints, less the time it took.
std::string withoutTimes(const std::string& text) {
    static const std::regex speed("[0-9.]+ x realtime|\"realtime_factor\": [0-9.]+|in [0-9.:]+( s)?,");
    return std::regex_replace(text, speed, "");
}

// What a file holds: its bytes, or for Ogg its audio (each Ogg stream is
// written with a serial number of its own).
std::string content(const fs::path& file) {
    if (file.extension() != ".ogg") return readBytes(file);
    const Audio audio = readAudio(file);
    return std::string(reinterpret_cast<const char*>(audio.samples.data()), audio.samples.size() * sizeof(float));
}

// A file of several of the chunks the render's threads hand on.
constexpr std::size_t kLongFrames = 300000;

TEST_F(RenderTest, ThePipelineGivesWhatOneThreadGives) {
    ASSERT_TRUE(writeAudio(dir / "long.wav", testFile(2, kLongFrames, 11)));
    ASSERT_TRUE(writeAudio(dir / "mono.wav", testFile(1, kLongFrames, 12, 48000), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(writeAudio(dir / "cut.flac", testFile(2, kLongFrames, 13), SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    fs::resize_file(dir / "cut.flac", fs::file_size(dir / "cut.flac") * 6 / 10);
    Audio loud = testFile(2, kLongFrames, 14);
    for (float& sample : loud.samples) sample *= 3.0f;
    loud.samples[1000] = NAN;
    ASSERT_TRUE(writeAudio(dir / "loud.wav", loud));
    const struct {
        const char* what;
        std::string arguments;  // IN OUT and options; the outputs are out.* and plot.png
        std::vector<const char*> outputs;
    } cases[] = {
        {"stereo float with the full summary", "long.wav out.wav -p 1", {"out.wav"}},
        {"a plot and true peak", "long.wav out.wav -p 'Push it' --plot plot.png --true-peak", {"out.wav", "plot.png"}},
        {"JSON", "long.wav out.wav -p 2 --json", {"out.wav"}},
        {"dithered 16 bits from mono", "mono.wav out.wav -p 4 --block 64", {"out.wav"}},
        {"24 bits undithered into FLAC", "long.wav out.flac -f pcm24 --no-dither --block 1000", {"out.flac"}},
        {"a decoder that stops early", "cut.flac out.wav -p 3", {"out.wav"}},
        {"clipped and non-finite samples", "loud.wav out.wav -p 1 --plot plot.png", {"out.wav", "plot.png"}},
        {"a module with a delay", "long.wav out.wav --plugin '" DVQ_DELAY_MODULE_PATH "'", {"out.wav"}},
        {"Ogg Vorbis", "long.wav out.ogg -p 1", {"out.ogg"}},
        {"standard output", "long.wav - -T flac > out.flac", {"out.flac"}},
    };
    for (const auto& c : cases) {
        std::vector<Outcome> runs;
        std::vector<std::vector<std::string>> files;
        for (const char* threads : {"", " --one-thread"}) {
            runs.push_back(render(c.arguments + threads));
            files.emplace_back();
            for (const char* name : c.outputs) {
                files.back().push_back(content(dir / name));
                fs::remove(dir / name);
            }
        }
        ASSERT_EQ(runs[0].status, 0) << c.what << ": " << runs[0].err;
        EXPECT_EQ(runs[1].status, 0) << c.what << ": " << runs[1].err;
        EXPECT_EQ(withoutTimes(runs[0].out), withoutTimes(runs[1].out)) << c.what;
        EXPECT_EQ(withoutTimes(runs[0].err), withoutTimes(runs[1].err)) << c.what;
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            EXPECT_FALSE(files[0][i].empty()) << c.what << ": " << c.outputs[i];
            EXPECT_TRUE(files[0][i] == files[1][i]) << c.what << ": " << c.outputs[i] << " differs";
        }
        EXPECT_TRUE(leftovers().empty()) << c.what;
    }
}

TEST_F(RenderTest, SeveralFilesAtOnceGiveWhatOneThreadGives) {
    fs::create_directories(dir / "in");
    std::string inputs;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "in/" + std::to_string(i) + ".wav";
        ASSERT_TRUE(writeAudio(dir / name, testFile(2 - i % 2, kLongFrames / 2, 20 + i)));
        inputs += " " + name;
    }
    std::vector<std::string> outputs;
    for (const char* options : {"-j 2", "-j 6", "-j 1 --one-thread"}) {
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        const Outcome run = render(std::string(options) + " -p 1 --json -o out" + inputs);
        ASSERT_EQ(run.status, 0) << options << ": " << run.err;
        std::string all = withoutTimes(run.out);
        for (int i = 0; i < 6; ++i) all += readBytes(dir / "out" / (std::to_string(i) + ".wav"));
        outputs.push_back(all);
    }
    EXPECT_TRUE(outputs[0] == outputs[2]);
    EXPECT_TRUE(outputs[1] == outputs[2]);
}

// A write that fails past the first chunks (the file-size limit, as a full
// disk would) ends the render with the encoder's message, at once, and leaves
// nothing behind; a decoder that cannot keep up never holds it.
TEST_F(RenderTest, AFailedWriteStopsThePipeline) {
    ASSERT_TRUE(writeAudio(dir / "in.wav", testFile(2, 4 * kLongFrames, 3)));
    std::ofstream(dir / "kept.wav") << "an earlier render";
    for (const char* options : {"", " --one-thread", " --plot plot.png", " -f pcm16", " -T flac"}) {
        for (const char* output : {"out.wav", "kept.wav"}) {
            const Outcome run =
                shell(std::string("ulimit -f 1024; \"$R\" -p 1 in.wav ") + output + options + " > summary");
            EXPECT_EQ(run.status, 2) << options << ": " << run.err;
            EXPECT_NE(run.err.find("File too large"), std::string::npos) << options << ": " << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << options << ": " << run.err;
            EXPECT_TRUE(readBytes(dir / "summary").empty()) << options;
            fs::remove(dir / "summary");
            EXPECT_TRUE(leftovers().empty()) << options;
            EXPECT_FALSE(fs::exists(dir / "out.wav")) << options;
            EXPECT_FALSE(fs::exists(dir / "plot.png")) << options;
            EXPECT_EQ(readBytes(dir / "kept.wav"), "an earlier render") << options;
        }
    }
}

TEST(BlockQueueTest, BlocksPassInOrderAndCloseEndsTheConsumer) {
    BlockQueue<int> queue(2);
    std::vector<int> taken;
    std::thread consumer([&] {
        for (int block; queue.pop(block);) taken.push_back(block);
    });
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(queue.push(i));
    queue.close();
    consumer.join();
    ASSERT_EQ(taken.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(taken[i], i);
    EXPECT_FALSE(queue.push(100));
}

// A stop wakes a producer waiting for room and a consumer waiting for a
// block, whichever side is left waiting when another stage fails.
TEST(BlockQueueTest, AStopWakesBothSides) {
    for (bool producerWaits : {true, false}) {
        BlockQueue<int> queue(1);
        if (producerWaits) {
            ASSERT_TRUE(queue.push(0));
        }
        bool result = true;
        std::thread waiting([&] {
            int block = 0;
            result = producerWaits ? queue.push(1) : queue.pop(block);
        });
        queue.stop();
        waiting.join();
        EXPECT_FALSE(result) << (producerWaits ? "producer" : "consumer");
        int block = 0;
        EXPECT_FALSE(queue.pop(block));
    }
}

}  // namespace
