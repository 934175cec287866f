// The format-neutral plug-in instance, the only thing a format's adapter
// talks to. It owns every rule the formats share: the values (stored, in
// force, read back), the stepped-value convention of the host, the hand-over
// of values from the host's main thread to its audio thread, activation and
// buffers, the accepted rates, the start of processing with its channel
// choice, block cutting at timed changes, the meters with their hold, the
// programs and the saved state. An adapter translates its format's calls
// into these and nothing more.
//
// Threads: the audio calls (process, the VST 2.4 block) come from the
// host's audio thread; everything else from its main thread, except where a
// call says otherwise. While active, a value from the main thread waits in a
// pending word until the audio thread's next block takes it; while inactive
// there is no audio thread and it is stored at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "plugin/meter_readings.h"
#include "plugin/parameters.h"
#include "plugin/program_bank.h"
#include "plugin/saved_state.h"
#include "plugin/stepped_values.h"

namespace dvq {

class DynamicsEngine;

// The sample rates the instance accepts, as the float the engine takes:
// above, the coefficients overflow; below about 1.76 kHz the noise gate's
// opening step (0.04 x 44100 / rate) passes the whole 0..1 range of its state.
constexpr double kLowestSampleRate = 2000.0;
constexpr double kHighestSampleRate = 1.0e7;

// The longest piece a block is processed in; a longer block is processed
// piece by piece, which gives the same bits.
constexpr std::uint32_t kMaxPieceFrames = 8192;

// A change at a frame of the block being processed.
struct TimedChange {
    static constexpr int kProgram = -1;  // loads the program whose index is value
    static constexpr int kNothing = -2;  // an event of the host's that changes no value
    std::uint32_t frame = 0;
    int target = kNothing;  // a parameter, kProgram or kNothing
    float value = 0.0f;     // as the format's convention gives it (0..1 for a parameter)
};

// A block's changes in frame order, taken one by one.
class TimedChanges {
public:
    // The next change not taken yet; false when none is left.
    virtual bool peek(TimedChange& change) = 0;
    virtual void take() = 0;

protected:
    ~TimedChanges() = default;
};

// Which of its two channels a host says are connected, where it says so.
struct ConnectedChannels {
    bool inputs[2] = {true, true};
    bool outputs[2] = {true, true};
};

// What the meter outputs show after a block: the readings of the current
// hold window together with the previous one (see MeterHold).
struct HeldMeters {
    float minGain = 1.0f;
    float outputPeak = 0.0f;
    bool clipped = false;
};

class PluginInstance {
public:
    // steppedValues: how the format's hosts read a switch or selector.
    explicit PluginInstance(SteppedValues steppedValues);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // ---- values
    // The value in force as the host should read it: a value handed to the
    // audio thread counts from the moment it is handed over.
    float value(int parameter) const;
    // Stores and maps a value now, after the format's convention; any thread
    // where the format allows (VST 2.4), else while nothing processes.
    void storeValue(int parameter, float value);
    // From the main thread: stored now while inactive, handed to the audio
    // thread while active. NaN is no value and changes nothing.
    void setValue(int parameter, float value);
    // Bits (1 << parameter) of values stored since the last call; any thread.
    std::uint32_t takeValueChanges();

    // ---- programs
    int currentProgram() const;
    void setCurrentProgram(int program);
    // A program's name: 23 characters at most, terminated.
    const char* programName(int program) const;
    void renameProgram(int program, const char* name);
    float programValue(int program, int parameter) const;
    void storeIntoProgram(int program, int parameter, float value);
    // The program's values, each through setValue, and it becomes current.
    bool loadProgram(int program);

    // ---- the panel's size the user chose: 0 (follow the host), 100, 150,
    // 200 or 300; kept with the saved state. Any thread (the editor's may be
    // one of its own); anything else is ignored.
    int panelPercent() const { return chosenPanel.load(std::memory_order_relaxed); }
    void choosePanelPercent(int percent) {
        if (isPanelPercent(percent)) chosenPanel.store(percent, std::memory_order_relaxed);
    }

    // ---- saved state
    std::size_t saveState(std::uint8_t (&bytes)[kSavedStateBytes]) const;
    // Loads a record of any version; false, with nothing changed, for
    // anything else. The values go through setValue.
    bool loadState(const std::uint8_t* bytes, std::size_t size);

    // ---- rates, activation, processing (CLAP, VST 3, LV2)
    static bool acceptsSampleRate(double sampleRate);
    // Buffers for blocks of up to maxFrames (longer ones are processed in
    // pieces) at the rate; a rate the instance does not accept is ignored and
    // the previous one stays (44.1 kHz at first), as VST 2.4 hosts have
    // always had it. False, with nothing changed, for no frames or memory
    // that runs out.
    bool activate(double sampleRate, std::uint32_t maxFrames, bool mono);
    void deactivate();
    bool isActive() const { return active; }
    // The next block starts processing: the channels are worked out from
    // the values in force at its first frame, its changes there included; a
    // later change of "Chan Mode" or "Chan Select" waits for the next start.
    void startProcessing();
    void stopProcessing();
    // A running instance starts afresh at its next block.
    void reset();
    bool isRunning() const;
    // On the audio thread: the host's block, cut at its changes. inputs may
    // be null (silence); a mono instance reads and writes channel 0 alone.
    // Until processing starts, the outputs are silent.
    void process(float* const* inputs, float* const* outputs, std::uint32_t frames, TimedChanges& changes);
    // The values handed over and then the changes, with no audio: on the
    // audio thread, or while inactive.
    void flush(TimedChanges& changes);
    // On the audio thread, after a block: the meters since the last block,
    // joined to the hold window.
    HeldMeters takeHeldMeters(std::uint32_t frames);

    // ---- the VST 2.4 lifecycle: requests at any time between blocks
    void setSampleRateNow(double sampleRate);  // an accepted rate
    // Buffers of frames; std::bad_alloc leaves the previous ones.
    void allocateBuffers(int frames);
    bool hasBuffers() const;
    // Whether the host's connected inputs decide the channels ("Auto").
    bool followsConnectedInputs() const;
    // Starts processing with the channels the host says are connected.
    void resume(const ConnectedChannels& connected, int frames);
    void suspend();
    // The host's block in its own buffers; buffer pointers that show one
    // signal on both inputs, or one buffer for both outputs, narrow the
    // channels until the next start. A null channel reads as silence and is
    // never written.
    void processHostBlock(float** inputs, float** outputs, int frames);

    // ---- meters, from any thread: the reset is performed by the audio thread
    MeterReadings meterReadings() const;
    void requestMeterReset();

    // The kernel itself, for the tests and tools that look inside.
    DynamicsEngine& dynamicsEngine();

private:
    std::atomic<std::int32_t> chosenPanel{0};
    struct Engine;
    void takePending();
    void apply(const TimedChange& change);
    void startIfPending(TimedChanges& changes);

    const SteppedValues convention;
    std::unique_ptr<Engine> engine;
    bool active = false;  // main thread only
    bool mono = false;    // chosen while inactive
};

}  // namespace dvq
