#include "formats/clap/clap_effect.h"

#include <cstdio>
#include <cstring>

#include "formats/clap/clap_editor.h"
#include "formats/clap/clap_parameters.h"

namespace dvq {
namespace {

template <typename Extension>
const Extension* hostExtension(const clap_host* host, const char* id) {
    return host && host->get_extension ? static_cast<const Extension*>(host->get_extension(host, id)) : nullptr;
}

// The host's events as the instance's timed changes; an event that sets no
// parameter of ours changes nothing at its frame.
class ClapChanges final : public TimedChanges {
public:
    explicit ClapChanges(const clap_input_events* in) : in(in), count(in && in->size ? in->size(in) : 0) {}

    bool peek(TimedChange& change) override {
        for (; next < count; ++next) {
            const clap_event_header* event = in->get(in, next);
            if (!event) continue;
            change = TimedChange{};
            change.frame = event->time;
            if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE &&
                event->size >= sizeof(clap_event_param_value)) {
                const auto& set = reinterpret_cast<const clap_event_param_value&>(*event);
                const int parameter = clapParameterIndex(set.param_id);
                if (parameter >= 0) {
                    change.target = parameter;
                    change.value = clapToPluginValue(parameter, set.value);  // NaN stays no value
                }
            }
            return true;
        }
        return false;
    }
    void take() override { ++next; }

private:
    const clap_input_events* in;
    std::uint32_t count;
    std::uint32_t next = 0;
};

}  // namespace

ClapEffect::ClapEffect(const clap_host* host, const clap_plugin& shape) : record(shape), hostRecord(host) {
    record.plugin_data = this;
}

ClapEffect::~ClapEffect() = default;

bool ClapEffect::init() {
    extensions.log = hostExtension<clap_host_log>(hostRecord, CLAP_EXT_LOG);
    extensions.threadCheck = hostExtension<clap_host_thread_check>(hostRecord, CLAP_EXT_THREAD_CHECK);
    extensions.params = hostExtension<clap_host_params>(hostRecord, CLAP_EXT_PARAMS);
    extensions.state = hostExtension<clap_host_state>(hostRecord, CLAP_EXT_STATE);
    extensions.audioPorts = hostExtension<clap_host_audio_ports>(hostRecord, CLAP_EXT_AUDIO_PORTS);
    extensions.timers = hostExtension<clap_host_timer_support>(hostRecord, CLAP_EXT_TIMER_SUPPORT);
    extensions.descriptors = hostExtension<clap_host_posix_fd_support>(hostRecord, CLAP_EXT_POSIX_FD_SUPPORT);
    extensions.gui = hostExtension<clap_host_gui>(hostRecord, CLAP_EXT_GUI);
    extensions.presetLoad = hostExtension<clap_host_preset_load>(hostRecord, CLAP_EXT_PRESET_LOAD);
    if (!extensions.presetLoad)
        extensions.presetLoad = hostExtension<clap_host_preset_load>(hostRecord, CLAP_EXT_PRESET_LOAD_COMPAT);
    return true;
}

void ClapEffect::log(clap_log_severity severity, const char* message) const {
    if (extensions.log && extensions.log->log) extensions.log->log(hostRecord, severity, message);
}

bool ClapEffect::refusesGuiCall(const char* call) const {
    const clap_host_thread_check* check = extensions.threadCheck;
    if (!check || !check->is_main_thread || !check->is_audio_thread) return false;
    if (check->is_main_thread(hostRecord) || check->is_audio_thread(hostRecord)) return false;
    char message[128];
    std::snprintf(message, sizeof message, "%s on a thread that is neither the main nor the audio thread", call);
    log(CLAP_LOG_HOST_MISBEHAVING, message);
    return true;
}

void ClapEffect::setEditor(std::unique_ptr<ClapEditor> panel) { editorPanel = std::move(panel); }

// Activation starts processing at the first block, as a start does.
// CLAP lets an activation be refused: a rate the instance cannot use is.
bool ClapEffect::activate(double sampleRate, std::uint32_t, std::uint32_t maxFrames) {
    if (!PluginInstance::acceptsSampleRate(sampleRate)) return false;
    if (!instance.activate(sampleRate, maxFrames, monoSelected)) return false;
    instance.startProcessing();
    return true;
}

void ClapEffect::deactivate() { instance.deactivate(); }

// Processing needs an activation before it: a start without one is refused.
bool ClapEffect::startProcessing() {
    if (!instance.isActive()) return false;
    instance.startProcessing();
    return true;
}

void ClapEffect::stopProcessing() { instance.stopProcessing(); }

void ClapEffect::reset() { instance.reset(); }

bool ClapEffect::selectPortConfiguration(clap_id id) {
    if (instance.isActive() || id > 1) return false;
    monoSelected = id == 1;
    return true;
}

double ClapEffect::clapValue(int parameter) const { return pluginToClapValue(parameter, instance.value(parameter)); }

void ClapEffect::requestFlush() const {
    if (extensions.params && extensions.params->request_flush) extensions.params->request_flush(hostRecord);
}

void ClapEffect::setFromMainThread(int parameter, float value) {
    instance.setValue(parameter, value);
    if (instance.isActive()) requestFlush();
}

void ClapEffect::editorSets(int parameter, float value) {
    setFromMainThread(parameter, value);
    reportBits.fetch_or(1u << parameter, std::memory_order_release);
    if (!instance.isActive()) requestFlush();  // the host hears of it from a flush
}

void ClapEffect::editorGesture(int parameter, bool begins) {
    (begins ? gestureBeginBits : gestureEndBits).fetch_or(1u << parameter, std::memory_order_release);
    requestFlush();
}

void ClapEffect::reportEditorChanges(const clap_output_events* out) {
    if (!out || !out->try_push) return;
    const std::uint32_t begins = gestureBeginBits.exchange(0, std::memory_order_acquire);
    const std::uint32_t reports = reportBits.exchange(0, std::memory_order_acquire);
    const std::uint32_t ends = gestureEndBits.exchange(0, std::memory_order_acquire);
    if ((begins | reports | ends) == 0) return;
    for (int i = 0; i < kNumParameters; ++i) {
        const std::uint32_t bit = 1u << i;
        clap_event_param_gesture gesture{};
        gesture.header = {sizeof gesture, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0};
        gesture.param_id = static_cast<clap_id>(i);
        if (begins & bit) out->try_push(out, &gesture.header);
        if (reports & bit) {
            clap_event_param_value change{};
            change.header = {sizeof change, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
            change.param_id = static_cast<clap_id>(i);
            change.note_id = -1;
            change.port_index = change.channel = change.key = -1;
            change.value = clapValue(i);
            out->try_push(out, &change.header);
        }
        gesture.header.type = CLAP_EVENT_PARAM_GESTURE_END;
        if (ends & bit) out->try_push(out, &gesture.header);
    }
}

// While active, a flush belongs on the audio thread, which may be running
// the instance right now otherwise; where the host can tell, a flush on its
// main thread then only hands the values over for the next block.
void ClapEffect::flush(const clap_input_events* in, const clap_output_events* out) {
    const bool mainThreadWhileActive = instance.isActive() && extensions.threadCheck &&
                                       extensions.threadCheck->is_main_thread &&
                                       extensions.threadCheck->is_main_thread(hostRecord);
    ClapChanges changes(in);
    if (!mainThreadWhileActive) {
        reportEditorChanges(out);
        instance.flush(changes);
        return;
    }
    log(CLAP_LOG_HOST_MISBEHAVING, "params flush on the main thread while active");
    for (TimedChange change; changes.peek(change); changes.take())
        if (change.target >= 0) instance.setValue(change.target, change.value);
}

clap_process_status ClapEffect::process(const clap_process& block) {
    const std::uint32_t channels = monoSelected ? 1 : 2;
    const bool inputOk = block.audio_inputs_count >= 1 && block.audio_inputs && block.audio_inputs[0].data32 &&
                         block.audio_inputs[0].channel_count >= channels;
    const bool outputOk = block.audio_outputs_count >= 1 && block.audio_outputs && block.audio_outputs[0].data32 &&
                          block.audio_outputs[0].channel_count >= channels;
    reportEditorChanges(block.out_events);
    // Nowhere to write (64-bit buffers, say), or a block before any activation.
    if (!outputOk || !instance.isActive()) return CLAP_PROCESS_ERROR;
    block.audio_outputs[0].constant_mask = 0;
    ClapChanges changes(block.in_events);
    // A null channel in the arrays is a channel left out: the instance reads
    // silence there and writes nothing.
    instance.process(inputOk ? block.audio_inputs[0].data32 : nullptr, block.audio_outputs[0].data32,
                     block.frames_count, changes);
    return CLAP_PROCESS_CONTINUE;
}

bool ClapEffect::save(const clap_ostream& stream) const {
    std::uint8_t bytes[kSavedStateBytes];
    const std::size_t size = instance.saveState(bytes);
    std::uint64_t written = 0;
    while (written < size) {
        const std::int64_t n = stream.write(&stream, bytes + written, size - written);
        if (n <= 0) return false;
        written += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The whole stream is read first, one byte past the longest record, so that
// a longer stream is refused as surely as a shorter one.
bool ClapEffect::load(const clap_istream& stream) {
    std::uint8_t bytes[kSavedStateBytes + 1];
    std::uint64_t size = 0;
    while (size < sizeof bytes) {
        const std::int64_t n = stream.read(&stream, bytes + size, sizeof bytes - size);
        if (n < 0) return false;
        if (n == 0) break;
        size += static_cast<std::uint64_t>(n);
    }
    if (!instance.loadState(bytes, static_cast<std::size_t>(size))) return false;
    if (instance.isActive()) requestFlush();
    if (extensions.params && extensions.params->rescan) extensions.params->rescan(hostRecord, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

bool ClapEffect::loadProgram(int program) {
    if (!instance.loadProgram(program)) return false;
    if (instance.isActive()) requestFlush();
    if (extensions.params && extensions.params->rescan) extensions.params->rescan(hostRecord, CLAP_PARAM_RESCAN_VALUES);
    if (extensions.state && extensions.state->mark_dirty) extensions.state->mark_dirty(hostRecord);
    return true;
}

}  // namespace dvq
