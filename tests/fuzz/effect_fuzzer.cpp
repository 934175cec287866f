// Drives one effect instance through its AEffect record with request
// sequences derived from the fuzzer's bytes: every opcode with odd indices,
// values and buffers of the sizes real hosts pass, parameter values of any
// bit pattern, rates and block sizes of any size, switching on and off at any
// time, blocks of any length with aliased and in-place buffers, and the
// editor opened, ticked, clicked and closed on the in-memory window system.
// Besides what the sanitizers catch, it stops at a detector whose state is
// no longer finite or whose gain leaves (0, 1].
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        return w;
    }
    float anyFloat() {
        const std::uint32_t bits = word();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Mostly ordinary values, sometimes any bit pattern.
    float value() {
        switch (byte() % 4) {
            case 0: return anyFloat();
            case 1: return (byte() % 3) * 0.5f;
            default: return byte() / 255.0f;
        }
    }
    std::int32_t smallInt() {
        static const std::int32_t choices[] = {0, 1, 2, 7, 8, 9, 10, 11, -1, -2, 100, 1 << 20, -(1 << 30), 0x7FFFFFFF};
        return choices[byte() % (sizeof(choices) / sizeof(choices[0]))];
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return kVstVersion;
    if (opcode == audioMasterPinConnected) return index & 1;  // a host that connects odd pins only
    return 0;
}

dvq::HeadlessWindowSystem& windows() {
    static dvq::HeadlessWindowSystem* instance = [] {
        auto* w = new dvq::HeadlessWindowSystem;
        w->recording = false;
        dvq::useWindowSystem(w);
        return w;
    }();
    return *instance;
}

void check(bool condition, const char* what = "") {
    if (condition) return;
    std::fprintf(stderr, "effect_fuzzer: %s\n", what);
    std::abort();
}

// The detectors stay finite with their gains in (0, 1], whatever came in.
void checkEngine(const dvq::DynamicsEngine& engine) {
    if (!engine.isRunning()) return;
    for (int c = 0; c < 2; ++c) {
        const dvq::ChannelDetector& d = engine.detector(c);
        if (!(std::isfinite(d.envelope) && std::isfinite(d.gateGain) && std::isfinite(d.transientWeight) &&
              std::isfinite(d.holdWeight) && std::isfinite(d.smoothing) && std::isfinite(d.prevLevel) &&
              d.gain > 0.0f && d.gain <= 1.0f))
            std::fprintf(stderr, "detector %d: envelope %g gate %g transient %g hold %g smoothing %g level %g gain %g "
                                 "(rate factor %g, drive %g)\n",
                         c, d.envelope, d.gateGain, d.transientWeight, d.holdWeight, d.smoothing, d.prevLevel, d.gain,
                         engine.rateFactor(), engine.engineControls().drive.load());
        check(std::isfinite(d.envelope) && std::isfinite(d.gateGain) && std::isfinite(d.transientWeight) &&
                  std::isfinite(d.holdWeight) && std::isfinite(d.smoothing) && std::isfinite(d.prevLevel),
              "detector state not finite");
        check(d.gain > 0.0f && d.gain <= 1.0f, "gain outside (0, 1]");
    }
    check(engine.minGain.load() > 0.0f && engine.minGain.load() <= 1.0f, "minGain outside (0, 1]");
    check(engine.clipHold.load() <= 10, "clipHold above 10");
}

constexpr int kMaxFrames = 3000;  // beyond any announced block the runs choose

void fillSamples(Bytes& in, std::vector<float>& samples, int frames) {
    const int kind = in.byte() % 5;
    const float level = in.value();
    std::uint32_t seed = in.word();
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
        switch (kind) {
            case 0: samples[i] = 0.0f; break;
            case 1: samples[i] = level; break;
            case 2: samples[i] = level * noise; break;
            case 3: samples[i] = (i % 97 == 0) ? in.anyFloat() : noise; break;
            default: samples[i] = noise * 4.0f; break;
        }
    }
}

void process(Bytes& in, AEffect* effect, std::vector<float>* buffers) {
    const int frames = static_cast<int>((in.byte() << 8 | in.byte()) % kMaxFrames) - (in.byte() % 16 == 0 ? 5 : 0);
    fillSamples(in, buffers[0], std::max(frames, 0));
    fillSamples(in, buffers[1], std::max(frames, 0));
    float* inputs[2] = {buffers[0].data(), buffers[1].data()};
    float* outputs[2] = {buffers[2].data(), buffers[3].data()};
    switch (in.byte() % 4) {
        case 1: inputs[1] = inputs[0]; break;                                       // one signal on both inputs
        case 2: outputs[0] = inputs[0], outputs[1] = inputs[1]; break;            // in place
        case 3: outputs[1] = outputs[0]; break;                                     // one buffer for both outputs
        default: break;
    }
    (in.byte() & 1 ? effect->processReplacing : effect->process)(effect, inputs, outputs, frames);
}

void request(Bytes& in, AEffect* effect, int& parent) {
    VstInt32 opcode = in.byte() % 81;
    if (opcode == effClose) opcode = effGetProgram;  // closing ends the run instead
    const VstInt32 index = in.byte() % 4 == 0 ? in.smallInt() : in.byte() % 12 - 1;
    const VstIntPtr value = in.byte() % 4 == 0 ? in.smallInt() : in.byte() % 12 - 1;
    const float opt = in.value();

    // Buffers of the sizes hosts give for each request, on the heap so that
    // a write past them is caught.
    std::size_t size = 512;
    switch (opcode) {
        case effGetProgramName: case effGetProgramNameIndexed: size = kVstMaxProgNameLen; break;
        case effGetParamLabel: case effGetParamDisplay: size = kVstMaxParamStrLen; break;
        case effGetParamName: size = 24; break;  // the names are 22 characters; hosts give room for them
        case effGetEffectName: size = kVstMaxEffectNameLen; break;
        case effGetVendorString: case effGetProductString: size = kVstMaxVendorStrLen; break;
        default: break;
    }
    std::unique_ptr<char[]> buffer(new char[size]);
    for (std::size_t i = 0; i + 1 < size; ++i) buffer[i] = static_cast<char>(in.byte() % 4 ? 'a' + i % 26 : 0);
    buffer[size - 1] = 0;
    ERect* rect = nullptr;
    VstPinProperties pin{};
    void* chunk = nullptr;
    void* ptr = buffer.get();
    switch (opcode) {
        case effEditGetRect: ptr = &rect; break;
        case effEditOpen: ptr = &parent; break;
        case effGetChunk: ptr = &chunk; break;
        case effGetInputProperties: case effGetOutputProperties: ptr = &pin; break;
        default: break;
    }
    if (in.byte() % 16 == 0) ptr = nullptr;
    effect->dispatcher(effect, opcode, index, value, ptr, opt);
    if (opcode == effEditGetRect && rect) check(rect->right == 226 && rect->bottom == 300);
}

void editorEvent(Bytes& in, dvq::DynamicsEditor* editor) {
    if (!editor->isWindowOpen()) return;
    dvq::WindowHandle window = editor->windowHandle();
    const std::uint32_t messages[] = {dvq::kMessageTimer,         dvq::kMessageMouseMove,   dvq::kMessageLeftButtonDown,
                                      dvq::kMessageLeftButtonUp,  dvq::kMessageRightButtonDown, dvq::kMessageRightButtonUp,
                                      dvq::kMessagePaint,         dvq::kMessageEraseBackground};
    const std::uint32_t message = messages[in.byte() % 8];
    const int x = static_cast<std::int16_t>(in.byte() << 8 | in.byte()) % 400;
    const int y = static_cast<std::int16_t>(in.byte() << 8 | in.byte()) % 400;
    if (message == dvq::kMessageTimer)
        windows().tick(window);
    else
        windows().send(window, message, in.byte() & 1, dvq::HeadlessWindowSystem::mousePosition(x, y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    windows();
    Bytes in(data, size);
    auto* effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(host));
    AEffect* record = effect->getAeffect();
    static std::vector<float> buffers[4] = {std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames),
                                            std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames)};
    int parent = 0;
    for (int steps = 0; in.more() && steps < 64; ++steps) {
        switch (in.byte() % 11) {
            case 0: case 1: request(in, record, parent); break;
            case 2: record->setParameter(record, in.byte() % 10 - 1, in.value()); break;
            case 3: record->getParameter(record, in.smallInt()); break;
            case 4: record->dispatcher(record, effSetProgram, 0, in.smallInt(), nullptr, 0.0f); break;
            case 5: record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, in.value() * 200000.0f); break;
            case 6: record->dispatcher(record, effSetBlockSize, 0, in.byte() % 8 ? in.smallInt() % 70000 : in.smallInt(), nullptr, 0.0f); break;
            case 7: record->dispatcher(record, effMainsChanged, 0, in.byte() & 1, nullptr, 0.0f); break;
            case 8: case 9: process(in, record, buffers); break;
            default: editorEvent(in, effect->editorPanel()); break;
        }
        checkEngine(effect->dynamicsEngine());
    }
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);  // with its editor open or not
    check(dvq::DynamicsEditor::openEditorCount() == 0);
    check(windows().liveWindows() == 0);
    return 0;
}
