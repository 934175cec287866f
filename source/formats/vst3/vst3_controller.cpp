/*
 * Keeps the controller's copy of the parameter values, the current program and the program names,
 * and answers the host's questions about them. Values come in from the processor's saved state,
 * from host changes through setParamNormalized and from the panel through performEdit. The first
 * two are passed on to the open view, while panel edits go out to the host's handler. Meter
 * readings arrive as parameter changes too and are gathered in meters. Both handler and view may
 * be null at any time, so each use tests them first; handler is a counted reference, view a plain
 * pointer that viewClosed clears.
 */
#include "formats/vst3/vst3_controller.h"

#include <cstring>
#include <string>

#include "plugin/entry_guard.h"
#include "formats/vst3/vst3_identity.h"
#include "formats/vst3/vst3_parameters.h"
#include "formats/vst3/vst3_strings.h"
#include "formats/vst3/vst3_view.h"
#include "plugin/parameters.h"
#include "plugin/saved_state.h"
#include "plugin/stepped_values.h"

namespace dvq {

using namespace vst3;

namespace {

// The controller's own state: a tag and a version, little-endian words, and
// from version 2 the panel size the user chose; the values live in the
// processor's state. A record of another size for its version, another tag,
// an unknown version or a panel size that is not 0, 100, 150, 200 or 300 is
// refused whole; version 1 loads as following the host.
constexpr char kControllerTag[8] = {'G', 'm', 'k', 'D', 'V', 'Q', 'e', 'd'};
constexpr std::uint32_t kControllerVersion = 2;
constexpr int32 controllerStateBytes(std::uint32_t version) { return version >= 2 ? 16 : 12; }
constexpr int32 kControllerStateBytes = controllerStateBytes(kControllerVersion);

std::uint32_t wordAt(const std::uint8_t* at) {
    // The top byte is widened before its shift because a byte of 128 or more, moved up 24 bits as
    // a plain int, would run into the sign bit. Bytes 44, 1, 0, 0 give 44 + 256 = 300.
    return at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t(at[3]) << 24;
}
void putWord(std::uint8_t* at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

}  // namespace

Vst3Controller::Vst3Controller() {
    for (int i = 0; i < kNumParameters; ++i) values[i] = parameterInfo(i).defaultValue;
    for (int p = 0; p < kNumPrograms; ++p) copyFactoryProgramName(p, names[p]);
}

Vst3Controller::~Vst3Controller() {
    if (handler) handler->release();
}

tresult VST3CALL Vst3Controller::queryInterface(const TUID iid, void** object) {
    // FUnknown and IPluginBase are both answered through IEditController: the other interfaces
    // carry an FUnknown base of their own, so a direct cast would be ambiguous, and a host
    // comparing FUnknown pointers must get the same one each time.
    return answerInterface(this, iid, object,
                           {{FUnknown::iid, static_cast<IEditController*>(this)},
                            {IPluginBase::iid, static_cast<IEditController*>(this)},
                            {IEditController::iid, static_cast<IEditController*>(this)},
                            {IUnitInfo::iid, static_cast<IUnitInfo*>(this)},
                            {IConnectionPoint::iid, static_cast<IConnectionPoint*>(this)}});
}

uint32 VST3CALL Vst3Controller::release() {
    // The count is kept in a local because no member may be touched once the object has deleted
    // itself.
    const uint32 left = references.drop();
    if (left == 0) delete this;
    return left;
}

tresult VST3CALL Vst3Controller::terminate() {
    // Passing null drops the reference to the host's handler and clears the pointer, so the
    // destructor does not release it a second time.
    setComponentHandler(nullptr);
    return kResultOk;
}

float Vst3Controller::value(int parameter) const {
    // The stored value stays as it was set and is conformed to its steps only on reading here;
    // getParamNormalized hands the host the unconformed one.
    return conformedValue(parameter, values[parameter], SteppedValues::Vst3Steps);
}

tresult VST3CALL Vst3Controller::setComponentState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guardedEntry<tresult>(kInternalError, [&] {
        std::uint8_t bytes[kSavedStateBytes + 1];
        const int32 size = readStream(*stream, bytes, static_cast<int32>(sizeof bytes));
        SavedState state;
        // Decoding goes into a local state, so a refused record leaves the values, program and
        // names as they were.
        if (!decodeSavedState(bytes, static_cast<std::size_t>(size), state)) return kResultFalse;
        for (int i = 0; i < kNumParameters; ++i) {
            values[i] = state.values[i];
            if (view) view->valueChanged(i);
        }
        // The program is set directly rather than through loadProgram, which would replace the
        // values just restored with the factory ones.
        program = state.program;
        std::memcpy(names, state.names, sizeof names);
        return kResultOk;
    });
}

tresult VST3CALL Vst3Controller::setState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guardedEntry<tresult>(kInternalError, [&] {
        // The spare byte exposes an overlong record: 20 bytes on offer can read as 17, which
        // matches no version's size.
        std::uint8_t bytes[kControllerStateBytes + 1];
        const int32 size = readStream(*stream, bytes, static_cast<int32>(sizeof bytes));
        // At least 12 bytes must be present before the tag and the version word may be looked at.
        if (size < 12 || std::memcmp(bytes, kControllerTag, 8) != 0) return kResultFalse;
        const std::uint32_t version = wordAt(bytes + 8);
        // The size test also protects the read of the panel word below: a version 2 record cut to
        // 12 bytes is refused here.
        if (version < 1 || version > kControllerVersion || size != controllerStateBytes(version)) return kResultFalse;
        const std::int32_t percent = version >= 2 ? static_cast<std::int32_t>(wordAt(bytes + 12)) : 0;
        if (!isPanelPercent(percent)) return kResultFalse;
        chosenPanel.store(percent, std::memory_order_relaxed);
        return kResultOk;
    });
}

tresult VST3CALL Vst3Controller::getState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    std::uint8_t bytes[kControllerStateBytes];
    std::memcpy(bytes, kControllerTag, 8);
    putWord(bytes + 8, kControllerVersion);
    putWord(bytes + 12, static_cast<std::uint32_t>(panelPercent()));
    return writeStream(*stream, bytes, kControllerStateBytes) ? kResultOk : kResultFalse;
}

// A new size is a change to the controller's state: the host should know,
// where its handler can be told.
void Vst3Controller::choosePanelPercent(int percent) {
    if (!isPanelPercent(percent)) return;
    // Stored before the host is told, so a getState made in answer to setDirty already writes the
    // new size.
    chosenPanel.store(percent, std::memory_order_relaxed);
    IComponentHandler2* dirty = nullptr;
    if (handler && handler->queryInterface(IComponentHandler2::iid, reinterpret_cast<void**>(&dirty)) == kResultOk &&
        dirty) {
        dirty->setDirty(1);
        // A successful queryInterface hands over a reference of its own, which has to be given
        // back.
        dirty->release();
    }
}

int32 VST3CALL Vst3Controller::getParameterCount() { return kVst3ParameterCount; }

tresult VST3CALL Vst3Controller::getParameterInfo(int32 index, vst3::ParameterInfo& info) {
    return describeVst3Parameter(index, info) ? kResultOk : kInvalidArgument;
}

tresult VST3CALL Vst3Controller::getParamStringByValue(ParamID id, ParamValue value, String128 text) {
    if (!text) return kInvalidArgument;
    return guardedEntry<tresult>(kInternalError, [&] { return vst3ValueText(id, value, text) ? kResultOk : kInvalidArgument; });
}

tresult VST3CALL Vst3Controller::getParamValueByString(ParamID id, TChar* text, ParamValue& value) {
    if (!text) return kInvalidArgument;
    return guardedEntry<tresult>(kInternalError, [&] { return vst3TextValue(id, text, value) ? kResultOk : kResultFalse; });
}

ParamValue VST3CALL Vst3Controller::normalizedParamToPlain(ParamID id, ParamValue value) { return vst3ToPlain(id, value); }
ParamValue VST3CALL Vst3Controller::plainParamToNormalized(ParamID id, ParamValue plain) {
    return vst3ToNormalized(id, plain);
}

ParamValue VST3CALL Vst3Controller::getParamNormalized(ParamID id) {
    if (const int parameter = vst3TableParameter(id); parameter >= 0) return values[parameter];
    // Programs are spread evenly over 0 to 1, the first at 0 and the last at 1; with five
    // programs, index 2 would read 2 / 4 = 0.5. The cast keeps the division from being done in
    // integers.
    if (id == kVst3ProgramId) return static_cast<double>(program) / (kNumPrograms - 1);
    if (id == kVst3GainReductionId) return meters.minGain;
    if (id == kVst3OutputPeakId) return meters.outputPeak;
    return 0.0;
}

// The index must already lie within 0 to kNumPrograms - 1, as it is used on the preset table
// unchecked. The host is told last, since it answers by reading the values again and must find the
// new ones.
void Vst3Controller::loadProgram(int index) {
    program = index;
    for (int i = 0; i < kNumParameters; ++i) {
        values[i] = FactoryPresets[index][i];
        if (view) view->valueChanged(i);
    }
    if (handler) handler->restartComponent(kParamValuesChanged);
}

tresult VST3CALL Vst3Controller::setParamNormalized(ParamID id, ParamValue value) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(value >= 0.0 && value <= 1.0)) return kInvalidArgument;
    return guardedEntry<tresult>(kInternalError, [&] {
        if (const int parameter = vst3TableParameter(id); parameter >= 0) {
            values[parameter] = static_cast<float>(value);
            if (view) view->valueChanged(parameter);
        } else if (id == kVst3ProgramId) {
            // Only a change of program loads it; the host repeating the current one would
            // otherwise wipe out edits made since.
            if (vst3ProgramOf(value) != program) loadProgram(vst3ProgramOf(value));
        } else if (id == kVst3GainReductionId) {
            // Gain keeps its lowest reading and the peak below its highest, so short extremes
            // between two looks at the meters are not lost: gains of 0.8, 0.5 and 0.7 leave 0.5
            // from a start of 1.
            if (value < meters.minGain) meters.minGain = static_cast<float>(value);
        } else if (id == kVst3OutputPeakId) {
            if (value > meters.outputPeak) meters.outputPeak = static_cast<float>(value);
        } else if (id == kVst3ClipId) {
            if (value >= 0.5) meters.clipHold = 10;  // the LED lights, then fades on the panel's ticks
        } else {
            return kInvalidArgument;
        }
        return kResultOk;
    });
}

tresult VST3CALL Vst3Controller::setComponentHandler(IComponentHandler* newHandler) {
    // The new handler is retained before the old one is released, so being given the same handler
    // again cannot drop its last reference in between.
    if (newHandler) newHandler->addRef();
    if (handler) handler->release();
    handler = newHandler;
    return kResultOk;
}

IPlugView* VST3CALL Vst3Controller::createView(FIDString name) {
    return guardedEntry<IPlugView*>(nullptr, [&]() -> IPlugView* {
        // One view at a time: a second request gets null until viewClosed has cleared the pointer.
        if (!name || std::strcmp(name, ViewType::kEditor) != 0 || view) return nullptr;
        view = new Vst3View(*this);
        return view;
    });
}

void Vst3Controller::viewClosed(Vst3View* closed) {
    // The comparison keeps a late notice from some other view from cutting off the current one.
    if (view == closed) view = nullptr;
}

void Vst3Controller::beginEdit(int parameter) {
    if (handler) handler->beginEdit(static_cast<ParamID>(parameter));
}

void Vst3Controller::performEdit(int parameter, float value) {
    // The value is kept even without a handler, and is stored first so that a host reading it back
    // during the call sees the new one. The view is not notified, as the edit came from there.
    values[parameter] = value;
    if (handler) handler->performEdit(static_cast<ParamID>(parameter), value);
}

void Vst3Controller::endEdit(int parameter) {
    if (handler) handler->endEdit(static_cast<ParamID>(parameter));
}

tresult VST3CALL Vst3Controller::getUnitInfo(int32 index, UnitInfo& info) {
    if (index != 0) return kInvalidArgument;
    info = UnitInfo{};
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    toVst3String("Root", info.name, 128);
    info.programListId = kVst3ProgramListId;
    return kResultOk;
}

tresult VST3CALL Vst3Controller::getProgramListInfo(int32 index, ProgramListInfo& info) {
    if (index != 0) return kInvalidArgument;
    info = ProgramListInfo{};
    info.id = kVst3ProgramListId;
    toVst3String("Factory programs", info.name, 128);
    info.programCount = kNumPrograms;
    return kResultOk;
}

tresult VST3CALL Vst3Controller::getProgramName(ProgramListID list, int32 index, String128 name) {
    if (list != kVst3ProgramListId || index < 0 || index >= kNumPrograms || !name) return kInvalidArgument;
    // The name comes from the controller's own list, which starts as the factory names and is
    // replaced by those in a loaded state.
    toVst3String(listedProgramName(names[index]).c_str(), name, 128);
    return kResultOk;
}

}  // namespace dvq
