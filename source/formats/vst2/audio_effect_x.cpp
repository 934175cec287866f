#include "formats/vst2/audio_effect_x.h"

#include "formats/vst2/aeff_editor.h"

bool AudioEffectX::isInputConnected(VstInt32 input) {
    return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffectX::isOutputConnected(VstInt32 output) {
    return callHost(audioMasterPinConnected, output, 1) == 0;
}

// Anything but 1 or -1 from the host is no statement.
VstInt32 AudioEffectX::canHostDo(char* text) {
    const VstIntPtr answer = callHost(audioMasterCanDo, 0, 0, text);
    return answer == 1 || answer == -1 ? static_cast<VstInt32>(answer) : 0;
}

namespace {

// The key requests carry a whole number in a float; a host's odd value must
// not be an undefined conversion.
VstInt32 wholeNumber(float value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<VstInt32>(value);
}

}  // namespace

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    auto* pin = static_cast<VstPinProperties*>(ptr);
    switch (opcode) {
        case effCanBeAutomated:
            return isParameterIndex(index) && canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter:
            return text && isParameterIndex(index) ? string2parameter(index, text) : 0;
        case effGetProgramNameIndexed:
            return text ? getProgramNameIndexed(static_cast<VstInt32>(value), index, text) : 0;
        case effGetInputProperties:
            return pin ? getInputProperties(index, pin) : 0;
        case effGetOutputProperties:
            return pin ? getOutputProperties(index, pin) : 0;
        case effGetPlugCategory:
            return getPlugCategory();
        case effSetBypass:
            return setBypass(value != 0);
        case effGetEffectName:
            return text ? getEffectName(text) : 0;
        case effGetVendorString:
            return text ? getVendorString(text) : 0;
        case effGetProductString:
            return text ? getProductString(text) : 0;
        case effGetVendorVersion:
            return getVendorVersion();
        case effVendorSpecific:
            return vendorSpecific(index, value, ptr, opt);
        case effCanDo:
            return text ? canDo(text) : 0;
        case effGetTailSize:
            return getGetTailSize();
        case effGetVstVersion:
            return getVstVersion();
        case effEditKeyDown:
            return editor ? editor->onKeyDown(index, static_cast<VstInt32>(value), wholeNumber(opt)) : 0;
        case effEditKeyUp:
            return editor ? editor->onKeyUp(index, static_cast<VstInt32>(value), wholeNumber(opt)) : 0;
        case effSetEditKnobMode:
            return editor ? editor->setKnobMode(static_cast<VstInt32>(value)) : 0;
        case effGetCurrentMidiProgram:
            return getCurrentMidiProgram();
        default:
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
