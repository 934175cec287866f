// One CLAP instance: the engine, the values and programs, the host's
// extensions, and the hand-over of values between the host's main thread
// and its audio thread.
//
// The audio thread alone touches the engine while the instance is active:
// a value set on the main thread (by the editor, a state or a preset) waits
// in a pending word until the next process() or params flush takes it, and
// the editor's gestures and changes reach the host as output events from
// there. While inactive there is no audio thread, and the main thread
// stores values directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/dynamics_engine.h"
#include "formats/clap/clap_abi.h"
#include "plugin/host_channels.h"
#include "plugin/program_bank.h"

namespace dvq {

class ClapEditor;

struct ClapHostExtensions {
    const clap_host_log* log = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    const clap_host_params* params = nullptr;
    const clap_host_state* state = nullptr;
    const clap_host_audio_ports* audioPorts = nullptr;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* descriptors = nullptr;
    const clap_host_gui* gui = nullptr;
    const clap_host_preset_load* presetLoad = nullptr;
};

class ClapEffect {
public:
    // shape holds the descriptor and the entries the host calls.
    ClapEffect(const clap_host* host, const clap_plugin& shape);
    ~ClapEffect();
    ClapEffect(const ClapEffect&) = delete;
    ClapEffect& operator=(const ClapEffect&) = delete;

    const clap_plugin* plugin() const { return &record; }
    static ClapEffect& of(const clap_plugin* plugin) { return *static_cast<ClapEffect*>(plugin->plugin_data); }
    const clap_host* host() const { return hostRecord; }
    const ClapHostExtensions& hostExtensions() const { return extensions; }

    // The instance's lifecycle, on the threads CLAP names.
    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process(const clap_process& block);
    void onMainThread() {}

    // Ports: stereo, or mono once that configuration is selected.
    bool isMono() const { return mono; }
    bool selectPortConfiguration(clap_id id);

    // Parameters.
    float valueInForce(int parameter) const;
    void flush(const clap_input_events* in, const clap_output_events* out);

    // State and programs, on the main thread.
    bool save(const clap_ostream& stream) const;
    bool load(const clap_istream& stream);
    bool loadProgram(int program);
    int currentProgram() const { return program; }
    const char* programName(int index) const { return names[index]; }

    // The editor, on the main thread: a value it chose, and its gestures.
    void editorSets(int parameter, float value);
    void editorGesture(int parameter, bool begins);
    DynamicsEngine& dynamicsEngine() { return engine; }
    // Redraw bits for values the audio thread took from the host, taken whole.
    std::uint32_t takeValueRedraws() { return valueRedraws.exchange(0, std::memory_order_acquire); }
    // The editor of the instance's gui extension, or null.
    ClapEditor* editor() { return editorPanel.get(); }
    void setEditor(std::unique_ptr<ClapEditor> panel);

    void log(clap_log_severity severity, const char* message) const;

private:
    // A value from the main thread: stored at once while inactive, handed to
    // the audio thread otherwise.
    void setFromMainThread(int parameter, float value);
    void storeValue(int parameter, float value);
    // Leaves a value for the audio thread's next block or flush.
    void queueValue(int parameter, float value);
    // Applies what the main thread left, telling the host of the editor's part.
    void takePending(const clap_output_events* out);
    void applyEvent(const clap_event_header& event);
    void startIfPending(const clap_process& block);
    void requestFlush() const;

    clap_plugin record;
    const clap_host* hostRecord;
    ClapHostExtensions extensions;
    DynamicsEngine engine;
    bool active = false;      // main thread only
    bool mono = false;        // chosen while inactive
    bool startPending = false;  // audio thread: the next block starts processing
    int bufferFrames = 0;
    HostChannels channelBuffers;

    // Main thread to audio thread: a value per parameter and a bit for each
    // waiting value; the editor's changes and gestures still to be told.
    std::atomic<float> pendingValues[kNumParameters];
    std::atomic<std::uint32_t> pendingBits{0};
    std::atomic<std::uint32_t> reportBits{0};
    std::atomic<std::uint32_t> gestureBeginBits{0};
    std::atomic<std::uint32_t> gestureEndBits{0};
    std::atomic<std::uint32_t> valueRedraws{0};

    int program = 0;
    char names[kNumPrograms][kProgramNameCapacity];
    std::unique_ptr<ClapEditor> editorPanel;
};

}  // namespace dvq
