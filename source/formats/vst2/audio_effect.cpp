#include "formats/vst2/audio_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/vst2/aeff_editor.h"
#include "plugin/entry_guard.h"
#include "plugin/number_text.h"

using dvq::writeNumberText;

namespace {

AudioEffect* effectOf(AEffect* effect) { return effect ? static_cast<AudioEffect*>(effect->object) : nullptr; }

// After an exception inside the editor's open; its close must not throw
// into the host either.
void closeEditorQuietly(AEffEditor& editor) {
    try {
        editor.close();
    } catch (...) {
    }
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleReplacingEntry;
}

AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (!audioMaster || closing.load()) return 0;  // a host that closed the effect hears no more of it
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

VstIntPtr AudioEffect::getMasterVersion() { return callHost(audioMasterVersion); }

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Parameter and text requests are answered only for indices inside the
// parameter table and for a buffer that exists: hosts that send anything else
// get 0 and nothing is read or written on their behalf.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effOpen:
            open();
            return 0;
        case effClose:
            close();
            return 1;
        case effSetProgram:
            if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName:
            if (text) setProgramName(text);
            return 0;
        case effGetProgramName:
            if (text) getProgramName(text);
            return 0;
        case effGetParamLabel:
            if (text && isParameterIndex(index)) getParameterLabel(index, text);
            return 0;
        case effGetParamDisplay:
            if (text && isParameterIndex(index)) getParameterDisplay(index, text);
            return 0;
        case effGetParamName:
            if (text && isParameterIndex(index)) getParameterName(index, text);
            return 0;
        case effSetSampleRate:
            setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            setBlockSize(static_cast<VstInt32>(value));
            return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            return editor ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
        case effEditOpen:
            return editor ? editor->open(ptr) : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effGetChunk:
            return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk:
            return ptr ? setChunk(ptr, static_cast<VstInt32>(value), index != 0) : 0;
        default:
            return 0;
    }
}

// Counts an entry; the last to leave a closed effect deletes it.
class AudioEffect::EntryScope {
public:
    explicit EntryScope(AudioEffect& effect) : effect(effect) { effect.entries.fetch_add(1); }
    ~EntryScope() {
        if (effect.entries.fetch_sub(1) == 1 && effect.closing.load()) delete &effect;
    }
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

private:
    AudioEffect& effect;
};

// The host entries. Nothing thrown inside (std::bad_alloc when memory runs
// out, in a block-size change or an editor's open) may unwind into the host,
// which would abort it: each entry answers as for a refused request instead.
// Each also runs under round-to-nearest whatever rounding the host has set.

VstIntPtr VSTCALLBACK AudioEffect::dispatchEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                 void* ptr, float opt) {
    AudioEffect* self = effectOf(effect);
    if (!self || self->closing.load()) return 0;  // a closed effect answers nothing
    const EntryScope entry(*self);
    if (opcode == effClose) {
        // The host must not use the record afterwards. Inside another call
        // of the host's (from a callback the effect made, or on another
        // thread) the effect goes when the last of them returns, and calls
        // the host no more; otherwise its close (the editor's last reports
        // among it) runs now and it goes as this call returns.
        if (self->entries.load() > 1) {
            self->closing.store(true);
            return 1;
        }
        const VstIntPtr result =
            dvq::guardedEntry<VstIntPtr>(1, [&] { return self->dispatcher(opcode, index, value, ptr, opt); });
        self->closing.store(true);
        return result;
    }
    return dvq::guardedEntry<VstIntPtr>(0, [&]() -> VstIntPtr {
        try {
            return self->dispatcher(opcode, index, value, ptr, opt);
        } catch (...) {
            // The editor's close takes back what its open had made; the
            // host is told the editor did not open.
            if (opcode == effEditOpen && self->editor) closeEditorQuietly(*self->editor);
            return 0;
        }
    });
}

// A host that passes no buffer arrays gets nothing read or written, whatever
// the frame count.
void VSTCALLBACK AudioEffect::processEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* self = effectOf(effect);
    if (!self || !inputs || !outputs || self->closing.load()) return;
    const EntryScope entry(*self);
    dvq::guardedEntry([&] { self->process(inputs, outputs, frames); });
}

void VSTCALLBACK AudioEffect::processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                                    VstInt32 frames) {
    AudioEffect* self = effectOf(effect);
    if (!self || !inputs || !outputs || self->closing.load()) return;
    const EntryScope entry(*self);
    dvq::guardedEntry([&] { self->processReplacing(inputs, outputs, frames); });
}

void VSTCALLBACK AudioEffect::processDoubleReplacingEntry(AEffect* effect, double** inputs, double** outputs,
                                                          VstInt32 frames) {
    AudioEffect* self = effectOf(effect);
    if (!self || !inputs || !outputs || self->closing.load()) return;
    const EntryScope entry(*self);
    dvq::guardedEntry([&] { self->processDoubleReplacing(inputs, outputs, frames); });
}

void VSTCALLBACK AudioEffect::setParameterEntry(AEffect* effect, VstInt32 index, float value) {
    AudioEffect* self = effectOf(effect);
    if (!self || !self->isParameterIndex(index) || self->closing.load()) return;
    const EntryScope entry(*self);
    dvq::guardedEntry([&] { self->setParameter(index, value); });
}

float VSTCALLBACK AudioEffect::getParameterEntry(AEffect* effect, VstInt32 index) {
    AudioEffect* self = effectOf(effect);
    if (!self || !self->isParameterIndex(index) || self->closing.load()) return 0.0f;
    const EntryScope entry(*self);
    return dvq::guardedEntry(0.0f, [&] { return self->getParameter(index); });
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen) { writeNumberText(value, text, maxLen); }
