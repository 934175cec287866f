#include "formats/clap/clap_effect.h"

#include <algorithm>
#include <cstring>

#include "formats/clap/clap_editor.h"
#include "formats/clap/clap_parameters.h"
#include "plugin/saved_state.h"
#include "plugin/channel_choice.h"
#include "plugin/parameters.h"

namespace dvq {
namespace {

// The engine's buffers, and the longest piece a block is processed in; a
// longer block is processed piece by piece, which gives the same bits.
constexpr std::uint32_t kMaxPieceFrames = 8192;

template <typename Extension>
const Extension* hostExtension(const clap_host* host, const char* id) {
    return host && host->get_extension ? static_cast<const Extension*>(host->get_extension(host, id)) : nullptr;
}

bool isParameterValue(const clap_event_header& event) {
    return event.space_id == CLAP_CORE_EVENT_SPACE_ID && event.type == CLAP_EVENT_PARAM_VALUE &&
           event.size >= sizeof(clap_event_param_value);
}

}  // namespace

ClapEffect::ClapEffect(const clap_host* host, const clap_plugin& shape) : record(shape), hostRecord(host) {
    record.plugin_data = this;
    for (int i = 0; i < kNumParameters; ++i) {
        engine.storeParameter(i, parameterInfo(i).defaultValue);
        pendingValues[i].store(parameterInfo(i).defaultValue, std::memory_order_relaxed);
    }
    engine.mapParameters();
    for (int p = 0; p < kNumPrograms; ++p) copyFactoryProgramName(p, names[p]);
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

void ClapEffect::setEditor(std::unique_ptr<ClapEditor> panel) { editorPanel = std::move(panel); }

// Buffers for the host's longest block (or the longest piece) are made
// here, on the main thread; the channels are worked out at the first block.
bool ClapEffect::activate(double sampleRate, std::uint32_t, std::uint32_t maxFrames) {
    if (active || !(sampleRate >= 2000.0 && sampleRate <= 1.0e7) || maxFrames == 0) return false;
    const int frames = static_cast<int>(std::min(maxFrames, kMaxPieceFrames));
    if (!channelBuffers.allocate(frames)) return false;
    engine.setSampleRate(sampleRate);
    if (!engine.hasBuffers() || engine.bufferLength() != frames) engine.allocateBuffers(frames);
    if (!engine.hasBuffers() || engine.bufferLength() != frames) return false;
    bufferFrames = frames;
    startPending = true;
    active = true;
    return true;
}

void ClapEffect::deactivate() {
    if (!active) return;
    engine.suspend();
    startPending = false;
    active = false;
    // No audio thread from here on: what it did not take is taken now.
    takePending(nullptr);
}

bool ClapEffect::startProcessing() {
    startPending = true;
    return true;
}

void ClapEffect::stopProcessing() {
    engine.suspend();
    startPending = false;
}

void ClapEffect::reset() {
    if (engine.isRunning()) startPending = true;  // the next block starts afresh, as after a resume
    engine.suspend();
}

bool ClapEffect::selectPortConfiguration(clap_id id) {
    if (active || id > 1) return false;
    mono = id == 1;
    return true;
}

float ClapEffect::valueInForce(int parameter) const {
    if (pendingBits.load(std::memory_order_acquire) & (1u << parameter))
        return pendingValues[parameter].load(std::memory_order_relaxed);
    return engine.parameter(parameter);
}

// Each value is stored and mapped as a VST 2.4 setParameter does, so that a
// value gives the same bits in both formats.
void ClapEffect::storeValue(int parameter, float value) {
    engine.storeParameter(parameter, value);
    engine.mapParameters();
    valueRedraws.fetch_or(1u << parameter, std::memory_order_release);
}

void ClapEffect::requestFlush() const {
    if (extensions.params && extensions.params->request_flush) extensions.params->request_flush(hostRecord);
}

void ClapEffect::setFromMainThread(int parameter, float value) {
    if (!active) {
        storeValue(parameter, value);
        return;
    }
    queueValue(parameter, value);
    requestFlush();
}

void ClapEffect::queueValue(int parameter, float value) {
    pendingValues[parameter].store(value, std::memory_order_relaxed);
    pendingBits.fetch_or(1u << parameter, std::memory_order_release);
}

void ClapEffect::editorSets(int parameter, float value) {
    setFromMainThread(parameter, value);
    reportBits.fetch_or(1u << parameter, std::memory_order_release);
    if (!active) requestFlush();  // the host hears of it from a flush
}

void ClapEffect::editorGesture(int parameter, bool begins) {
    (begins ? gestureBeginBits : gestureEndBits).fetch_or(1u << parameter, std::memory_order_release);
    requestFlush();
}

void ClapEffect::takePending(const clap_output_events* out) {
    const std::uint32_t pending = pendingBits.exchange(0, std::memory_order_acquire);
    for (int i = 0; i < kNumParameters; ++i)
        if (pending & (1u << i)) storeValue(i, pendingValues[i].load(std::memory_order_relaxed));
    if (!out) return;
    const std::uint32_t begins = gestureBeginBits.exchange(0, std::memory_order_acquire);
    const std::uint32_t reports = reportBits.exchange(0, std::memory_order_acquire);
    const std::uint32_t ends = gestureEndBits.exchange(0, std::memory_order_acquire);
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
            change.value = pluginToClapValue(i, engine.parameter(i));
            out->try_push(out, &change.header);
        }
        gesture.header.type = CLAP_EVENT_PARAM_GESTURE_END;
        if (ends & bit) out->try_push(out, &gesture.header);
    }
}

void ClapEffect::applyEvent(const clap_event_header& event) {
    if (!isParameterValue(event)) return;
    const auto& change = reinterpret_cast<const clap_event_param_value&>(event);
    const int parameter = clapParameterIndex(change.param_id);
    if (parameter < 0) return;
    const float value = clapToPluginValue(parameter, change.value);
    if (value != value) return;  // NaN: no value at all
    storeValue(parameter, value);
}

// While active, a flush belongs on the audio thread, which may be running
// the engine right now otherwise; where the host can tell, a flush on its
// main thread then only queues the values for the next block.
void ClapEffect::flush(const clap_input_events* in, const clap_output_events* out) {
    const bool mainThreadWhileActive =
        active && extensions.threadCheck && extensions.threadCheck->is_main_thread &&
        extensions.threadCheck->is_main_thread(hostRecord);
    if (!mainThreadWhileActive) takePending(out);
    else log(CLAP_LOG_HOST_MISBEHAVING, "params flush on the main thread while active");
    const std::uint32_t count = in ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header* event = in->get(in, i);
        if (!event) continue;
        if (!mainThreadWhileActive) {
            applyEvent(*event);
        } else if (isParameterValue(*event)) {
            const auto& change = reinterpret_cast<const clap_event_param_value&>(*event);
            const int parameter = clapParameterIndex(change.param_id);
            const float value = parameter < 0 ? 0.0f : clapToPluginValue(parameter, change.value);
            if (parameter >= 0 && value == value) queueValue(parameter, value);  // for the next block
        }
    }
}

// The first block after a start: its changes at frame 0 are in force before
// the engine resumes, and the channels follow "Chan Mode" and "Chan Select"
// as the block leaves them, as a VST 2.4 host that sets values before its
// resume gets.
void ClapEffect::startIfPending(const clap_process& block) {
    if (!startPending || !engine.hasBuffers()) return;
    startPending = false;
    float chanMode = engine.parameter(kChanMode), chanSelect = engine.parameter(kChanSelect);
    const std::uint32_t count = block.in_events ? block.in_events->size(block.in_events) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header* event = block.in_events->get(block.in_events, i);
        if (!event || !isParameterValue(*event)) continue;
        const auto& change = reinterpret_cast<const clap_event_param_value&>(*event);
        const int parameter = clapParameterIndex(change.param_id);
        const float value = parameter < 0 ? 0.0f : clapToPluginValue(parameter, change.value);
        if (parameter == kChanMode && value == value) chanMode = value;
        if (parameter == kChanSelect && value == value) chanSelect = value;
    }
    const ChannelLayout channels =
        mono ? channelLayoutForMonoHost(chanMode, chanSelect) : channelLayoutForStereoHost(chanMode, chanSelect);
    // The engine starts with the values at frame 0 already applied.
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header* event = block.in_events->get(block.in_events, i);
        if (event && event->time == 0) applyEvent(*event);
    }
    engine.resume(channels, bufferFrames);
}

clap_process_status ClapEffect::process(const clap_process& block) {
    takePending(block.out_events);
    const bool started = startPending && engine.hasBuffers();
    startIfPending(block);

    const std::uint32_t frames = block.frames_count;
    const std::uint32_t channels = mono ? 1 : 2;
    const bool inputOk = block.audio_inputs_count >= 1 && block.audio_inputs[0].data32 &&
                         block.audio_inputs[0].channel_count >= channels;
    const bool outputOk = block.audio_outputs_count >= 1 && block.audio_outputs[0].data32 &&
                          block.audio_outputs[0].channel_count >= channels;
    // Nowhere to write (64-bit buffers, say), or a block before any activation.
    if (!outputOk || bufferFrames == 0) return CLAP_PROCESS_ERROR;
    float* const* out = block.audio_outputs[0].data32;
    block.audio_outputs[0].constant_mask = 0;

    const std::uint32_t count = block.in_events ? block.in_events->size(block.in_events) : 0;
    std::uint32_t next = 0, done = 0;
    // Events at frame 0 of a starting block were applied before the start.
    if (started)
        while (next < count) {
            const clap_event_header* event = block.in_events->get(block.in_events, next);
            if (event && event->time != 0) break;
            ++next;
        }
    while (done < frames) {
        // The values in force at this frame, then audio up to the next change.
        while (next < count) {
            const clap_event_header* event = block.in_events->get(block.in_events, next);
            if (event && event->time > done) break;
            if (event) applyEvent(*event);
            ++next;
        }
        std::uint32_t end = frames;
        if (next < count)
            if (const clap_event_header* event = block.in_events->get(block.in_events, next))
                end = std::min(end, event->time);
        end = std::min(end, done + static_cast<std::uint32_t>(bufferFrames));
        channelBuffers.process(engine, inputOk ? block.audio_inputs[0].data32 : nullptr, out, mono, done,
                               static_cast<int>(end - done));
        done = end;
    }
    while (next < count) {  // changes at or past the block's end
        if (const clap_event_header* event = block.in_events->get(block.in_events, next)) applyEvent(*event);
        ++next;
    }
    return CLAP_PROCESS_CONTINUE;
}

bool ClapEffect::save(const clap_ostream& stream) const {
    SavedState state{};
    for (int i = 0; i < kNumParameters; ++i) state.values[i] = valueInForce(i);
    state.program = program;
    std::memcpy(state.names, names, sizeof names);
    std::uint8_t bytes[kSavedStateBytes];
    encodeSavedState(state, bytes);
    std::uint64_t written = 0;
    while (written < kSavedStateBytes) {
        const std::int64_t n = stream.write(&stream, bytes + written, kSavedStateBytes - written);
        if (n <= 0) return false;
        written += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The whole stream is read first, one byte past the record, so that a
// longer stream is refused as surely as a shorter one.
bool ClapEffect::load(const clap_istream& stream) {
    std::uint8_t bytes[kSavedStateBytes + 1];
    std::uint64_t size = 0;
    while (size < sizeof bytes) {
        const std::int64_t n = stream.read(&stream, bytes + size, sizeof bytes - size);
        if (n < 0) return false;
        if (n == 0) break;
        size += static_cast<std::uint64_t>(n);
    }
    SavedState state;
    if (!decodeSavedState(bytes, static_cast<std::size_t>(size), state)) return false;
    for (int i = 0; i < kNumParameters; ++i) setFromMainThread(i, state.values[i]);
    program = state.program;
    std::memcpy(names, state.names, sizeof names);
    if (extensions.params && extensions.params->rescan) extensions.params->rescan(hostRecord, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

bool ClapEffect::loadProgram(int index) {
    if (index < 0 || index >= kNumPrograms) return false;
    for (int i = 0; i < kNumParameters; ++i) setFromMainThread(i, FactoryPresets[index][i]);
    program = index;
    if (extensions.params && extensions.params->rescan) extensions.params->rescan(hostRecord, CLAP_PARAM_RESCAN_VALUES);
    if (extensions.state && extensions.state->mark_dirty) extensions.state->mark_dirty(hostRecord);
    return true;
}

}  // namespace dvq
