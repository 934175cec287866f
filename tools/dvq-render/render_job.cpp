/*
 * Renders one audio file through a plug-in module and collects the figures for the report.
 * prepareJob refuses conflicting paths first; renderJob then opens input, module and output, and
 * its loop feeds the module one read at a time. RenderStages decodes, encodes and measures around
 * that loop, on four threads or in the caller's, and AlignedWriter pairs each output frame with
 * its input frame once the module's delay is known. The order at the end matters: flush the
 * writer, finish the stages, close the statistics, then commit the output. listModule and
 * writeDemoInput stand apart from this path.
 */
#include "render_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "block_queue.h"
#include "demo_signal.h"
#include "level_plot.h"
#include "module_locator.h"
#include "parameter_values.h"
#include "progress.h"
#include "render_host.h"

namespace {

namespace fs = std::filesystem;

constexpr double kDemoSeconds = 10.0;
constexpr int kDemoRate = 44100;
constexpr double kLongestLatencySeconds = 10.0;  // a longer announced delay is not compensated
constexpr int kLatencyProbeBlocks = 8;          // some modules announce their delay only once running

// Strips spaces but not tabs or line ends, and gives an empty string for text of spaces alone. For
// "  Gain " start is 2 and end is 5, so substr(2, 4) returns "Gain".
std::string trimmed(const std::string& text) {
    std::size_t start = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// "-" stands for a standard stream and matches no file. Two existing paths are compared as files
// first, which sees through links; the comparison of canonical paths also covers an output that
// does not exist yet.
bool samePath(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error) && fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

std::string modulePath(const RenderSettings& settings) {
    return settings.plugin.empty() ? defaultModulePath() : modulePathArgument(settings.plugin);
}

// "0:01.207": where in a file something happened.
std::string timeStamp(std::int64_t frames, int rate) {
    // A rate of 0 gives time zero instead of a division by zero. 53229 frames at 44100 Hz are
    // 1.20701 s: whole is 1, millis is 207, and the text is "0:01.207".
    const double seconds = rate > 0 ? double(frames) / rate : 0.0;
    const long whole = static_cast<long>(seconds);
    const int millis = static_cast<int>(std::lround((seconds - whole) * 1000.0)) % 1000;
    char text[32];
    // Hours appear from 3600 s on: 3725 s starts with "1:02:05", as 3725 / 60 % 60 is 2 and 3725 %
    // 60 is 5.
    if (whole >= 3600)
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld.%03d", whole / 3600, whole / 60 % 60, whole % 60, millis);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld.%03d", whole / 60, whole % 60, millis);
    return text;
}

// "Reduction 57.7 %, Comp, ..." as the module displays it.
std::string settingsText(const RenderHost& host) {
    std::string text;
    for (int i = 0; i < host.numParameters(); ++i) {
        if (!text.empty()) text += ", ";
        std::string label = trimmed(host.parameterLabel(i));
        text += trimmed(host.parameterName(i)) + " " + trimmed(host.parameterDisplay(i)) +
                (label.empty() ? "" : " " + label);
    }
    return text;
}

// The mask drops the container bits, so a WAV and a FLAC file of 16 bits get the same name.
// renderJob searches the result for "PCM" to recognise integer output, so a new name must contain
// those letters exactly when samples are stored as integers.
std::string encodingName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16:
            return "16-bit PCM";
        case SF_FORMAT_PCM_24:
            return "24-bit PCM";
        case SF_FORMAT_FLOAT:
            return "32-bit float";
        case SF_FORMAT_VORBIS:
            return "Vorbis";
        case SF_FORMAT_OPUS:
            return "Opus";
        case SF_FORMAT_MPEG_LAYER_III:
            return "MP3";
        default:
            return "encoded";
    }
}

// The program is selected before the parameters are set, so that single parameters override the
// program's values; the other way round the program would replace them. Parameters apply in the
// order given, and of two settings for the same one the later wins. On false the module may
// already be partly configured.
bool configureModule(RenderHost& host, const RenderSettings& settings, RenderResult& result, std::string& error) {
    if (!settings.program.empty()) {
        const int program = host.findProgram(settings.program);
        if (program < 0) {
            error = "no program '" + settings.program + "' in the module (see --list)";
            return false;
        }
        host.selectProgram(program);
    }
    for (const auto& [name, text] : settings.parameters) {
        const int index = host.findParameter(name);
        if (index < 0) {
            error = "no parameter '" + name + "' in the module (see --list)";
            return false;
        }
        float value = 0.0f;
        // parseParameterValue gets the index as well as the text, since what a text means depends
        // on the parameter; it supplies the error when the text is refused.
        if (!parseParameterValue(host, index, text, value, error)) return false;
        host.setParameter(index, value);
        const std::string note = switchRuleNote(host, index, value);
        if (!note.empty()) result.notes.push_back(note);
    }
    return true;
}

// A stereo chunk of this size is 131072 floats, or 512 KiB. Larger chunks mean fewer handovers
// between threads but more memory for each waiting one.
constexpr std::int64_t kChunkFrames = 65536;  // frames handed from one thread to the next at once
// This bounds the memory of a long render: a stage that runs ahead has to wait for the one behind
// it.
constexpr std::size_t kQueuedChunks = 4;        // chunks waiting between two threads, at most

// Frames as the decoder gave them, each read kept apart: the module gets
// one block per read, as it did when it was read.
struct InputChunk {
    std::vector<float> samples;  // interleaved
    std::vector<int> reads;      // frames of each read, in order
    bool last = false;           // the input ended after these
    std::string decoderError;    // why, when it was not a clean end
};

// Output frames with the input frames they came from, in the pieces they
// were aligned in; encoded and measured piece by piece.
struct AlignedChunk {
    std::vector<float> input, output;  // interleaved
    // Frame counts whose sum is the frame count of both input and output. The consumers walk the
    // samples by them, so a wrong count would shift the frames that follow.
    std::vector<std::int64_t> pieces;
};
using SharedChunk = std::shared_ptr<const AlignedChunk>;

// Everything of a render but the module: decoding, encoding and the
// measurements, each on a thread of its own, fed through bounded queues
// (the measurements in two halves, the input's and the output's). The
// encoder and the measurements get the same chunks, read-only. Without
// threads every stage runs in the caller's thread as it is fed. The first
// failure of any stage stops them all.
class RenderStages {
public:
    RenderStages(AudioInput& input, AudioOutput& output, LevelStatistics& levels, int channels, int block,
                 bool threaded)
        : input(input), output(output), levels(levels), channels(channels), block(block), threaded(threaded) {
        if (!threaded) return;
        // The threads use the queues, the mutex and the references at once, so they are started in
        // the body, after the members have been constructed.
        threads.emplace_back([this] { guarded([this] { decode(); }); });
        threads.emplace_back([this] { guarded([this] { encode(); }); });
        threads.emplace_back([this] { guarded([this] { measureInput(); }); });
        threads.emplace_back([this] { guarded([this] { measureOutput(); }); });
    }
    // Covers the early returns of renderJob, where stages may still be waiting at a queue: they
    // have to be stopped before they can be joined. After finish() the threads are no longer
    // joinable and join() passes over them.
    ~RenderStages() {
        stopAll();
        join();
    }
    RenderStages(const RenderStages&) = delete;
    RenderStages& operator=(const RenderStages&) = delete;

    // The next frames read; false when the render was stopped.
    bool nextInput(InputChunk& chunk) {
        if (threaded) return inputs.pop(chunk);
        // Without threads one read happens here. samples is sized to exactly one block because
        // readInto fills the last block of the vector.
        chunk = InputChunk();
        chunk.samples.resize(static_cast<std::size_t>(block) * channels);
        readInto(chunk);
        return true;
    }
    // Aligned frames to encode and measure; false when the render was stopped.
    bool deliver(SharedChunk chunk) {
        // Each queue gets a pointer to the same chunk, so the samples are not copied. The first
        // push that fails ends the chain, and the caller then learns the cause from finish().
        if (threaded) return toEncoder.push(chunk) && toInputLevels.push(chunk) && toOutputLevels.push(chunk);
        const float* in = chunk->input.data();
        const float* out = chunk->output.data();
        for (std::int64_t frames : chunk->pieces) {
            // add takes both signals at once, where the threaded path uses addInput and addOutput
            // on separate threads.
            levels.add(in, out, frames);
            std::string error;
            if (!output.write(out, frames, error)) {
                // Recorded as a thread would record it, so that finish() reports failures the same
                // way in both modes.
                fail(error);
                return false;
            }
            in += frames * channels;
            out += frames * channels;
        }
        return true;
    }
    // No more chunks: waits for the stages to finish what they have. False
    // with the first failure in error if any stage failed.
    bool finish(std::string& error) {
        // The decoder's queue is stopped, as nobody takes input any more; the other three are
        // closed, so that chunks already queued are still encoded and measured. Stopping them as
        // well would lose the end of the file.
        inputs.stop();
        toEncoder.close();
        toInputLevels.close();
        toOutputLevels.close();
        // The result is read only after the join, when no stage can fail any more. renderJob
        // relies on this too: it touches the statistics and the output again once finish() has
        // returned.
        join();
        std::lock_guard<std::mutex> lock(mutex);
        // error is left alone on success. A second call finds nothing to join and gives the same
        // answer, which stopped() in renderJob makes use of.
        if (failure.empty()) return true;
        error = failure;
        return false;
    }

private:
    // An exception that leaves a thread's function ends the whole process, so it is caught here
    // and turned into a failure of the render.
    template <typename Work>
    void guarded(Work work) {
        try {
            work();
        } catch (const std::exception& exception) {
            fail(exception.what());
        } catch (...) {
            fail("a render thread failed");
        }
    }
    void fail(const std::string& error) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // One failure sets off others as the queues stop; keeping the first preserves the
            // cause.
            if (failure.empty()) failure = error;
        }
        // Called after the lock is released, so the mutex is not held while the queues are being
        // stopped.
        stopAll();
    }
    void stopAll() {
        inputs.stop();
        toEncoder.stop();
        toInputLevels.stop();
        toOutputLevels.stop();
    }
    void join() {
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    }

    // One read, as the render always made it: a block, or the end.
    void readInto(InputChunk& chunk) {
        // The caller must have grown samples by one block beforehand; the read goes into that last
        // block. With 512 stereo frames already there the vector has 2048 values, and used is 2048
        // - 1024 = 1024.
        const std::size_t used = chunk.samples.size() - static_cast<std::size_t>(block) * channels;
        const sf_count_t got = input.read(chunk.samples.data() + used, block);
        // Cuts off the part of the block that was not filled: after 300 stereo frames at used 1024
        // the size is 1624. At the end of the input the whole added block goes.
        chunk.samples.resize(used + static_cast<std::size_t>(got > 0 ? got : 0) * channels);
        // A short read does not end the input; only a read of no frames does. The final read
        // therefore adds no entry to reads and just sets last.
        if (got > 0) {
            chunk.reads.push_back(static_cast<int>(got));
        } else {
            chunk.last = true;
            chunk.decoderError = input.decoderError();
        }
    }
    void decode() {
        for (bool last = false; !last;) {
            InputChunk chunk;
            // Whole blocks are gathered until the chunk holds at least kChunkFrames. Blocks of 512
            // give 128 reads; blocks of 1000 give 66 reads and 66000 frames, as a read is never
            // split.
            for (std::size_t frames = 0; !chunk.last && frames < std::size_t(kChunkFrames);) {
                chunk.samples.resize(chunk.samples.size() + static_cast<std::size_t>(block) * channels);
                readInto(chunk);
                frames = chunk.samples.size() / channels;
            }
            // Kept apart because the chunk is moved away in the next step, before the loop
            // condition is tested.
            last = chunk.last;
            if (!inputs.push(std::move(chunk))) return;
        }
    }
    void encode() {
        std::string error;
        for (SharedChunk chunk; toEncoder.pop(chunk);) {
            const float* out = chunk->output.data();
            for (std::int64_t frames : chunk->pieces) {
                // fail() stops the other stages too, so the module's thread notices at its next
                // pop or push.
                if (!output.write(out, frames, error)) return fail(error);
                out += frames * channels;
            }
        }
    }
    void measureInput() {
        // Runs beside measureOutput on the same statistics without a lock: this thread calls
        // addInput alone and the other addOutput alone. Keep that split when adding a measurement.
        for (SharedChunk chunk; toInputLevels.pop(chunk);) {
            const float* in = chunk->input.data();
            for (std::int64_t frames : chunk->pieces) {
                levels.addInput(in, frames);
                in += frames * channels;
            }
        }
    }
    void measureOutput() {
        for (SharedChunk chunk; toOutputLevels.pop(chunk);) {
            const float* in = chunk->input.data();
            const float* out = chunk->output.data();
            for (std::int64_t frames : chunk->pieces) {
                // The output half gets the input frames as well, piece by piece and aligned, so
                // both pointers must advance together.
                levels.addOutput(in, out, frames);
                in += frames * channels;
                out += frames * channels;
            }
        }
    }

    // While the threads run, input belongs to decode() and output to encode(); other code must
    // leave them alone until finish() returns.
    AudioInput& input;
    AudioOutput& output;
    LevelStatistics& levels;
    const int channels, block;
    const bool threaded;
    BlockQueue<InputChunk> inputs{kQueuedChunks};
    BlockQueue<SharedChunk> toEncoder{kQueuedChunks}, toInputLevels{kQueuedChunks}, toOutputLevels{kQueuedChunks};
    // Guards failure and nothing else.
    std::mutex mutex;
    std::string failure;
    std::vector<std::thread> threads;
};

// The output frames of a render, each handed on with the input frame it
// came from once the module's delay is known, in chunks of about
// chunkFrames.
class AlignedWriter {
public:
    AlignedWriter(RenderStages& stages, int channels, std::int64_t chunkFrames)
        : stages(stages), channels(channels), chunkFrames(chunkFrames) {}

    // Must be called before addOutput for the same block: emit() never hands on more output than
    // there is input, so output that came first would be cut off as surplus.
    void addInput(const float* interleaved, std::int64_t frames) {
        pendingInput.insert(pendingInput.end(), interleaved, interleaved + frames * channels);
        inputFrames += frames;
    }
    // Output frames; held back until the delay is set. False when the
    // render was stopped.
    bool addOutput(const float* interleaved, std::int64_t frames) {
        if (!delayKnown) {
            // The module's output has to be copied, since renderJob reuses its buffer for the next
            // block.
            held.insert(held.end(), interleaved, interleaved + frames * channels);
            return true;
        }
        return emit(interleaved, frames);
    }
    // Meant to be called once, when the delay is settled. A delay longer than what is held carries
    // over: with 4096 frames held and a delay of 5000 all of them are dropped, and toSkip keeps
    // 904 for the following blocks. With nothing held, emit() gets 0 frames and does nothing.
    bool setDelay(std::int64_t frames) {
        delayKnown = true;
        toSkip = frames;
        const std::vector<float> waiting = std::move(held);
        held.clear();
        return emit(waiting.data(), static_cast<std::int64_t>(waiting.size()) / channels);
    }
    // Hands on what is gathered.
    bool flush() {
        // Nothing gathered counts as success, so flush() can be called at any time.
        if (!chunk || chunk->pieces.empty()) return true;
        // The chunk becomes const on its way to the stages, since several threads read it. The
        // writer gives up its own pointer, and the next emit() starts a new chunk.
        SharedChunk full = std::move(chunk);
        chunk.reset();
        return stages.deliver(std::move(full));
    }
    bool delaySet() const { return delayKnown; }
    // Before the delay is set nothing is complete, not even an empty input, because frames may
    // still be held back.
    bool complete() const { return delayKnown && writtenFrames >= inputFrames; }
    std::int64_t written() const { return writtenFrames; }
    std::int64_t read() const { return inputFrames; }

private:
    bool emit(const float* interleaved, std::int64_t frames) {
        // The first toSkip output frames are the module's delay and match no input frame; they may
        // be spread over several calls.
        const std::int64_t dropped = std::min(toSkip, frames);
        toSkip -= dropped;
        // Also limits the output to the input's length. An input of 1000 frames with a delay of
        // 100, held to the end, gives 1000 - 100 = 900 frames at first; the next block of 512
        // silent frames then adds min(512, 100) = 100, which makes 1000.
        const std::int64_t count = std::min(frames - dropped, inputFrames - writtenFrames);
        if (count <= 0) return true;
        const float* out = interleaved + dropped * channels;
        if (!chunk) {
            chunk = std::make_shared<AlignedChunk>();
            // Room for the full chunk plus this piece, as the last piece may run past chunkFrames.
            chunk->input.reserve(static_cast<std::size_t>(chunkFrames + count) * channels);
            chunk->output.reserve(chunk->input.capacity());
        }
        const auto from = pendingInput.begin() + static_cast<std::ptrdiff_t>(pendingStart);
        chunk->input.insert(chunk->input.end(), from, from + count * channels);
        pendingStart += static_cast<std::size_t>(count * channels);
        // Used input is erased once it makes up at least half of the vector. Each erase then moves
        // no more samples than it removes, where erasing after every piece would keep moving the
        // delay's worth of waiting input.
        if (pendingStart * 2 >= pendingInput.size()) {
            pendingInput.erase(pendingInput.begin(), pendingInput.begin() + static_cast<std::ptrdiff_t>(pendingStart));
            pendingStart = 0;
        }
        chunk->output.insert(chunk->output.end(), out, out + count * channels);
        chunk->pieces.push_back(count);
        writtenFrames += count;
        // Both sides count samples, not frames: for stereo a chunk is full at 131072. With
        // chunkFrames at 1, as without threads, every piece is delivered at once.
        return static_cast<std::int64_t>(chunk->output.size()) < chunkFrames * channels || flush();
    }

    RenderStages& stages;
    int channels;
    std::int64_t chunkFrames;
    std::shared_ptr<AlignedChunk> chunk;
    std::vector<float> pendingInput;  // input frames whose output was not handed on, from pendingStart
    std::size_t pendingStart = 0;
    // Output from before the delay was known; empty from setDelay() on.
    std::vector<float> held;
    // toSkip counts the delay frames still to be dropped, and writtenFrames never exceeds
    // inputFrames.
    std::int64_t inputFrames = 0, writtenFrames = 0, toSkip = 0;
    bool delayKnown = false;
};

}  // namespace

bool writeDemoInput(const std::string& path, std::string& error) {
    const StereoSignal demo = synthesizeDemo(kDemoRate, kDemoSeconds);
    // Sized from the left channel, so both channels must have the same length.
    std::vector<float> interleaved(demo.left.size() * 2);
    for (std::size_t i = 0; i < demo.left.size(); ++i) {
        interleaved[2 * i] = demo.left[i];
        interleaved[2 * i + 1] = demo.right[i];
    }
    OutputDestination destination;
    AudioOutput file;
    OutputEncoding encoding;
    encoding.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Each step runs only if the one before succeeded, and error comes from the step that failed.
    // The false stands where prepareJob passes the no-clobber setting.
    return destination.prepare(path, false, error) && file.create(destination, encoding, 2, kDemoRate, error) &&
           file.write(interleaved.data(), static_cast<sf_count_t>(demo.left.size()), error) && file.commit(error);
}

bool prepareJob(RenderJob& job, const RenderSettings& settings, std::string& error) {
    // Tested before prepare() and again below with the target it found, which may differ from the
    // path as written.
    if (samePath(job.input, job.output)) {
        error = "the output " + job.output + " would overwrite the input";
        return false;
    }
    if (!job.destination.prepare(job.output, settings.noClobber, error)) return false;
    if (!job.destination.isStandardOutput() && samePath(job.input, job.destination.target())) {
        error = "the output " + job.output + " would overwrite the input";
        return false;
    }
    if (job.plot.empty()) return true;
    if (samePath(job.plot, job.input) || samePath(job.plot, job.output)) {
        error = "the plot " + job.plot + " would overwrite an audio file";
        return false;
    }
    // This destination is a temporary: it checks that the plot could be written, and renderJob
    // later writes to the path itself.
    return checkPlotPath(job.plot, error) && OutputDestination().prepare(job.plot, settings.noClobber, error);
}

// Needs a job that prepareJob accepted, as the output is created from job.destination. On false,
// result may be partly filled and error says why.
bool renderJob(RenderJob& job, const RenderSettings& settings, RenderResult& result, Progress& progress,
               int progressSlot, std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    result.input = job.input;
    result.output = job.output;
    result.plot = job.plot;
    const std::string inputName = job.input == "-" ? "standard input" : job.input;

    AudioInput input;
    if (!input.open(job.input, settings.raw, error)) return false;
    const int channels = input.channels(), rate = input.sampleRate();
    if (channels < 1 || channels > 2) {
        error = inputName + " has " + std::to_string(channels) + " channels; mono and stereo are rendered";
        return false;
    }
    result.channels = channels;
    result.sampleRate = rate;

    OutputEncoding encoding;
    // The format is needed to estimate the size, and the size is needed to settle the format, so
    // this is asked twice: first with size 0, then with the estimate in bytes. Ten seconds of
    // stereo at 44100 Hz with 4 bytes a sample are 441000 * 2 * 4 = 3528000. An input of unknown
    // length passes -1.
    if (!AudioOutput::encodingFor(job.output, settings.outputType, settings.format, input.format(), 0, encoding,
                                  error))
        return false;
    const std::int64_t announced = input.announcedFrames();
    const std::int64_t estimate =
        announced < 0 ? -1 : announced * channels * AudioOutput::bytesPerSample(encoding.format);
    if (!AudioOutput::encodingFor(job.output, settings.outputType, settings.format, input.format(), estimate,
                                  encoding, error))
        return false;
    // Set after both calls, since they fill in encoding.
    encoding.dither = settings.dither;

    RenderHost host;
    const std::string module = modulePath(settings);
    if (!host.open(module)) {
        error = host.error();
        return false;
    }
    // Checked for stereo alone: a mono file feeds its one channel to both input pointers and takes
    // the first output.
    if (channels == 2 && (host.mainInputs() < 2 || host.mainOutputs() < 2)) {
        error = "a stereo file needs a module with two inputs and two outputs; " + module + " has " +
                std::to_string(host.inputs()) + " input" + (host.inputs() == 1 ? "" : "s") + " and " +
                std::to_string(host.outputs()) + " output" + (host.outputs() == 1 ? "" : "s");
        return false;
    }
    if (!configureModule(host, settings, result, error)) return false;
    result.ourModule = isOurModule(host);
    // Read after configureModule, so that it reflects the settings of this render; the statistics
    // below need it from the start.
    result.makeupDb = result.ourModule ? makeupGainDb(host.parameter(1)) : 0.0;
    result.sideChainInputs = host.sideChainInputs();

    AudioOutput output;
    // Created only once the module is open and configured, so a mistyped program or parameter
    // fails before any output is begun.
    if (!output.create(job.destination, encoding, channels, rate, error)) return false;
    output.setTags(input.tags());

    // Owned by the result, because the report reads the levels after this function has returned.
    result.levels = std::make_unique<LevelStatistics>(rate, channels, result.makeupDb, settings.truePeak);
    LevelStatistics& levels = *result.levels;

    const int block = settings.blockSize;
    if (!host.start(rate, block)) {
        error = host.error();
        return false;
    }
    // Declared after the output: its threads are joined before an unfinished
    // output is discarded.
    RenderStages stages(input, output, levels, channels, block, settings.pipelined);
    AlignedWriter writer(stages, channels, settings.pipelined ? kChunkFrames : 1);
    // A stage failed or the render was stopped: the first failure is the error.
    auto stopped = [&]() {
        // finish() returning true here means that the stages stopped without a recorded failure,
        // so a general message is used. Otherwise it has already put the first failure in error.
        if (stages.finish(error)) error = "the render stopped";
        return false;
    };
    const std::vector<float> silence(static_cast<std::size_t>(block) * channels, 0.0f);
    std::vector<float> produced(silence.size());
    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    // For mono both pointers lead to the same buffer, so a module with two inputs hears the signal
    // on both sides.
    float* inputs[2] = {inLeft.data(), channels == 2 ? inRight.data() : inLeft.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    // With blocks of 512 this is 4096 frames; until then the output is held back in the writer.
    const std::int64_t probeFrames = std::int64_t(kLatencyProbeBlocks) * block;
    const std::int64_t longestLatency = static_cast<std::int64_t>(kLongestLatencySeconds * rate);
    std::int64_t processed = 0;
    bool ended = false, latencyChangeReported = false;
    InputChunk chunk;
    std::size_t nextRead = 0;
    const float* nextFrames = nullptr;

    auto settleLatency = [&]() {
        std::int64_t latency = host.latency();
        // Clears a change reported up to now, which the latency just read already includes;
        // otherwise the loop would take it for a later change.
        host.takeIoChanged();
        if (latency > longestLatency) {
            result.warnings.push_back("the module announces a delay of " + std::to_string(latency) +
                                      " frames, over " + Progress::clockText(kLongestLatencySeconds) +
                                      "; it is not compensated");
            // With a delay of 0 nothing is skipped, so the output keeps the module's delay at its
            // start.
            latency = 0;
        }
        result.latency = static_cast<int>(latency);
        return writer.setDelay(latency);
    };

    // Each turn sends one read, or past the end one block of silence, through the module. It ends
    // when as many frames were handed on as were read.
    for (;;) {
        int frames = block;
        const float* source = silence.data();
        if (!ended) {
            // True on the first turn as well, as the empty chunk has no reads and is not the last.
            // A chunk marked last is used up before the input counts as ended.
            if (nextRead == chunk.reads.size() && !chunk.last) {
                if (!stages.nextInput(chunk)) return stopped();
                nextRead = 0;
                nextFrames = chunk.samples.data();
            }
            if (nextRead < chunk.reads.size()) {
                // A read can be shorter than a block; the module is then given just these frames.
                frames = chunk.reads[nextRead++];
                source = nextFrames;
                nextFrames += std::size_t(frames) * channels;
                writer.addInput(source, frames);
            } else {
                ended = true;
                // A damaged input is not fatal: what was decoded is rendered, and the warning
                // names the place.
                if (!chunk.decoderError.empty())
                    result.warnings.push_back(inputName + ": " + chunk.decoderError + "; audio ended at " +
                                              timeStamp(writer.read(), rate) + " and was rendered up to there");
            }
        }
        if (ended) {
            // Past the end the input is silence, which brings out what the
            // module's delay holds back.
            if (!writer.delaySet() && !settleLatency()) return stopped();
            if (writer.complete()) break;
        }
        for (int f = 0; f < frames; ++f) {
            inLeft[f] = source[f * channels];
            if (channels == 2) inRight[f] = source[f * channels + 1];
        }
        if (!host.process(inputs, outputs, frames)) {
            // What came before is written first, and a failure there came first.
            if (!writer.flush() || !stages.finish(error)) return stopped();
            error = "the module failed to process the audio at " + timeStamp(processed, rate) +
                    "; nothing is written";
            return false;
        }
        // Counts what went through the module, trailing silence included, while writer.written()
        // counts aligned frames; the two differ by the delay and by what is held.
        processed += frames;
        for (int f = 0; f < frames; ++f) {
            produced[f * channels] = outLeft[f];
            if (channels == 2) produced[f * channels + 1] = outRight[f];
        }
        if (!writer.addOutput(produced.data(), frames)) return stopped();
        // Comes after addOutput, so the block that completes the probe is among the held frames
        // that settleLatency releases.
        if (!writer.delaySet() && processed >= probeFrames && !settleLatency()) return stopped();
        // Reported once. Frames already handed on cannot be moved, so the first delay stays in
        // force to the end.
        if (writer.delaySet() && host.takeIoChanged() && host.latency() != result.latency && !latencyChangeReported) {
            latencyChangeReported = true;
            result.warnings.push_back("the module changed its delay from " + std::to_string(result.latency) +
                                      " to " + std::to_string(host.latency()) + " frames at " +
                                      timeStamp(writer.written(), rate) + "; the output stays aligned to the first");
        }
        progress.update(progressSlot, writer.written(), announced, rate);
    }
    // Delivers the last chunk, which is usually not full. It has to come before finish(), which
    // closes the queues.
    if (!writer.flush()) return stopped();
    host.stop();
    if (!stages.finish(error)) return false;
    // Safe to call only now, when the measuring threads have been joined.
    levels.finish();
    result.frames = writer.written();
    result.effectName = trimmed(host.effectName());
    result.programName = trimmed(host.currentProgramName());
    result.settingsText = settingsText(host);
    result.container = output.containerName();
    result.encoding = encodingName(encoding.format);
    // The output becomes final here, after the last frame was encoded and the stages reported no
    // failure.
    if (!output.commit(error)) return false;

    if (result.frames == 0) result.warnings.push_back(inputName + " holds no audio; " + job.output + " is empty");
    // Integer formats cannot hold NaN or infinity, hence the different wording of the warning
    // below.
    const bool integerOutput = result.encoding.find("PCM") != std::string::npos;
    if (levels.input().nonFiniteSamples() > 0)
        result.warnings.push_back(inputName + " holds " + std::to_string(levels.input().nonFiniteSamples()) +
                                  " non-finite samples (NaN or infinity); the levels leave them out");
    if (levels.output().nonFiniteSamples() > 0)
        result.warnings.push_back(job.output + (integerOutput ? " would hold " : " holds ") +
                                  std::to_string(levels.output().nonFiniteSamples()) +
                                  " non-finite samples (NaN or infinity)" +
                                  (integerOutput ? ", written as 0" : ""));

    if (!job.plot.empty()) {
        const std::string title = result.effectName + ": " + result.programName;
        const std::string subtitle =
            result.settingsText + "   (" + (job.input == "-" ? "stdin" : fs::path(job.input).filename().string()) + ")";
        if (!writeLevelPlot(job.plot, title, subtitle, levels.windows(), levels.windowSeconds(), error)) return false;
    }
    // Taken last, so the time covers opening, rendering, committing and the plot.
    result.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress.finishJob(progressSlot);
    return true;
}

// Returns 0, or 2 when the module cannot be opened. The parameters are printed first, with the
// values the module starts with, because listing the programs changes them.
int listModule(const RenderSettings& settings) {
    RenderHost host;
    const std::string module = modulePath(settings);
    if (!host.open(module)) {
        std::fprintf(stderr, "dvq-render: %s\n", host.error().c_str());
        return 2;
    }
    std::printf("module  %s\n\nparameters\n", module.c_str());
    for (int i = 0; i < host.numParameters(); ++i) {
        const std::string label = trimmed(host.parameterLabel(i));
        std::printf("  %2d  %-22s %-8s %-4s takes %s\n", i, trimmed(host.parameterName(i)).c_str(),
                    trimmed(host.parameterDisplay(i)).c_str(), label.c_str(), acceptedValues(host, i).c_str());
    }
    std::printf("\nprograms\n");
    const int current = host.currentProgram();
    for (int p = 0; p < host.numPrograms(); ++p) {
        // Names and values are read from the current program, so each one has to be selected in
        // turn.
        host.selectProgram(p);
        std::printf("  %2d  %-22s %s\n", p, trimmed(host.currentProgramName()).c_str(), settingsText(host).c_str());
    }
    // Puts back the program selected before the loop; a negative number means there was none to
    // return to.
    if (current >= 0) host.selectProgram(current);
    return 0;
}
