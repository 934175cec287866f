// One CLAP instance: the plug-in instance, the host's extensions, and the
// translation of CLAP's calls and events into the instance's.
//
// The editor's gestures and changes reach the host as output events of the
// next process() or params flush; the instance hands the values themselves
// from the main thread to the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "formats/clap/clap_abi.h"
#include "plugin/plugin_instance.h"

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
    PluginInstance& pluginInstance() { return instance; }

    // The instance's lifecycle, on the threads CLAP names.
    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process(const clap_process& block);

    // Ports: stereo, or mono once that configuration is selected.
    bool isMono() const { return monoSelected; }
    bool selectPortConfiguration(clap_id id);

    // Parameters.
    double clapValue(int parameter) const;
    void flush(const clap_input_events* in, const clap_output_events* out);

    // State and programs, on the main thread.
    bool save(const clap_ostream& stream) const;
    bool load(const clap_istream& stream);
    bool loadProgram(int program);

    // The editor, on the main thread: a value it chose, and its gestures.
    void editorSets(int parameter, float value);
    void editorGesture(int parameter, bool begins);
    // The editor of the instance's gui extension, or null.
    ClapEditor* editor() { return editorPanel.get(); }
    void setEditor(std::unique_ptr<ClapEditor> panel);

    void log(clap_log_severity severity, const char* message) const;
    // Whether the host's thread-check says the calling thread is neither its
    // main nor its audio thread; such a call of the panel's (named call) is
    // logged as the host's misbehaviour and refused. Without thread-check,
    // every call is taken.
    bool refusesGuiCall(const char* call) const;

private:
    // A value from the main thread; the host hears of it from a flush.
    void setFromMainThread(int parameter, float value);
    // The editor's changes and gestures still to be told, as output events.
    void reportEditorChanges(const clap_output_events* out);
    void requestFlush() const;

    clap_plugin record;
    const clap_host* hostRecord;
    ClapHostExtensions extensions;
    // CLAP's stepped values are whole numbers.
    PluginInstance instance{SteppedValues::WholeNumbers};
    bool monoSelected = false;  // chosen while inactive

    // The editor's changes and gestures still to be told, a bit per parameter.
    std::atomic<std::uint32_t> reportBits{0};
    std::atomic<std::uint32_t> gestureBeginBits{0};
    std::atomic<std::uint32_t> gestureEndBits{0};

    std::unique_ptr<ClapEditor> editorPanel;
};

}  // namespace dvq
