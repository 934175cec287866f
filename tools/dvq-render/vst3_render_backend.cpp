// The renderer's VST 3 side: one instance of a module's first audio module
// class, its automatable parameters as 0..1 values (VST 3's normalized
// values are that already), the root unit's program list as programs, its
// main buses fed as VST 2.4 pins are. Values set outside a block reach the
// processor as changes at the start of the next one.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "plugin/parameters.h"
#include "render_host.h"
#include "vst3_module.h"

namespace {

using namespace vst3;

// Our processor class.
const Uid kOurProcessor = inlineUid(0x476D4476, 0x51505243, 0x4F4D5052, 0x45535331);

// The position in the parameters list is the index the backend's calls take; id is what the
// controller and the queued changes are addressed by. The two need not agree, so an index goes
// through this list before it reaches the plug-in.
struct Parameter {
    ParamID id;
    std::string name, units;
};

// A value set here goes two ways: to the controller at once, so that reading it back gives the new
// value, and into pending, which the next process() hands to the processor. open() has to succeed
// before the other calls are used, because they reach through instance without testing it.
class Vst3Backend : public RenderBackend {
public:
    ~Vst3Backend() override { instance.reset(); }  // released before the module's exit hook

    // Each failure fills error and returns false, leaving the members as far as they got;
    // openVst3Backend() then drops the object.
    bool open(const std::string& modulePath, std::string& error) {
        if (!module.load(modulePath)) {
            error = module.error();
            return false;
        }
        Uid cid{};
        if (!module.findClass(kVstAudioEffectClass, cid)) {
            error = modulePath + " offers no audio effect class";
            return false;
        }
        for (const Vst3Module::ClassEntry& entry : module.classes())
            if (sameUid(entry.cid, cid)) name = entry.name;
        // Decides how selectProgram() passes a program on and where parameterLabel() finds its
        // units.
        ours = sameUid(cid, kOurProcessor);
        instance = std::make_unique<Vst3Instance>(module, host, &cid);
        if (!instance->ok()) {
            error = modulePath + " gave no effect instance: " + instance->error();
            return false;
        }
        // The totals run over all buses, the main counts over the first bus alone. A stereo main
        // input with a mono second bus gives inputChannels 3 and mainIn 2, so sideChainInputs() is
        // 1.
        const std::vector<BusInfo> ins = instance->buses(kInput), outs = instance->buses(kOutput);
        for (const BusInfo& bus : ins) inputChannels += bus.channelCount;
        for (const BusInfo& bus : outs) outputChannels += bus.channelCount;
        mainIn = ins.empty() ? 0 : ins[0].channelCount;
        mainOut = outs.empty() ? 0 : outs[0].channelCount;
        // A missing bus counted as 0 channels above, so this test turns it away too.
        if (mainIn < 1 || mainIn > 2 || mainOut < 1 || mainOut > 2) {
            auto bus = [](const std::vector<BusInfo>& list, const char* what) {
                if (list.empty()) return std::string("no ") + what + " bus";
                return std::string("a main ") + what + " bus of " + std::to_string(list[0].channelCount) + " channel" +
                       (list[0].channelCount == 1 ? "" : "s");
            };
            error = modulePath + " is not an effect this renderer can drive: it has " + bus(ins, "input") + " and " +
                    bus(outs, "output") +
                    "; main buses of one or two channels are rendered, with any further inputs fed as a side-chain";
            return false;
        }
        for (const ParameterInfo& info : instance->parameters()) {
            // The first program-change parameter becomes the program selector, and further ones
            // are dropped. Tested before the hidden and read-only flags, so a selector that is
            // also hidden is still found.
            if (info.flags & ParameterInfo::kIsProgramChange) {
                if (programParam == kNoParamId) {
                    programParam = info.id;
                    programSteps = info.stepCount;
                }
                continue;
            }
            // Skipped parameters take no index, so positions in the list can differ from the
            // controller's own numbering.
            if (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden)) continue;
            parameters.push_back({info.id, vst3Text(info.title, 128), vst3Text(info.units, 128)});
        }
        // Has to follow the loop, which is what finds programParam.
        findPrograms();
        return true;
    }

    std::string effectName() const override { return name; }
    bool isOurPlugin() const override { return ours; }
    int inputs() const override { return inputChannels; }
    int outputs() const override { return outputChannels; }
    int mainInputs() const override { return mainIn; }
    int mainOutputs() const override { return mainOut; }

    int numPrograms() const override { return static_cast<int>(programNames.size()); }
    // The range check also serves currentProgramName(), which passes on the -1 of currentProgram()
    // and so gets an empty name.
    std::string programName(int program) const override {
        return program >= 0 && program < numPrograms() ? programNames[static_cast<std::size_t>(program)] : std::string();
    }
    int currentProgram() const override {
        if (programParam == kNoParamId || programSteps <= 0) return -1;
        const double value = instance->controller->getParamNormalized(programParam);
        // Undoes the division in selectProgram(). With 7 steps, program 3 is stored as
        // 0.428571...; times 7 that may fall a hair beside 3, and rounding brings it back.
        const long program = std::lround(value * programSteps);
        return program >= 0 && program < numPrograms() ? static_cast<int>(program) : -1;
    }
    std::string currentProgramName() const override { return programName(currentProgram()); }
    // The controller loads the program; our processor gets the values it
    // loaded, so that values set afterwards (at the same offset) win.
    void selectProgram(int program) override {
        if (program < 0 || program >= numPrograms() || programParam == kNoParamId || programSteps <= 0) return;
        // The cast comes first because an integer division would give 0 for each program below the
        // last. The guard above has ruled out 0 steps.
        const ParamValue value = static_cast<ParamValue>(program) / programSteps;
        instance->controller->setParamNormalized(programParam, value);
        // Another maker's processor is sent the program change itself and left to act on it. Ours
        // is sent one change per listed parameter, read back from the controller, so
        // setParamNormalized() has to come before this.
        if (!ours) {
            pending.add(programParam, 0, value);
            return;
        }
        for (const Parameter& p : parameters) pending.add(p.id, 0, instance->controller->getParamNormalized(p.id));
    }

    int numParameters() const override { return static_cast<int>(parameters.size()); }
    // The index is not checked here or in the other calls that take one: it must lie from 0 to
    // numParameters() - 1.
    std::string parameterName(int index) const override { return parameters[static_cast<std::size_t>(index)].name; }
    std::string parameterDisplay(int index) const override {
        const ParamID id = parameters[static_cast<std::size_t>(index)].id;
        const std::string text = instance->valueText(id, instance->controller->getParamNormalized(id));
        // Without a text from the plug-in the bare normalized value is shown, such as "0.25".
        if (!text.empty()) return text;
        char number[32];
        std::snprintf(number, sizeof(number), "%g", instance->controller->getParamNormalized(id));
        return number;
    }
    // Ours carry the plug-in table's units, as its VST 2.4 module labels them.
    std::string parameterLabel(int index) const override {
        const Parameter& p = parameters[static_cast<std::size_t>(index)];
        // For our plug-in the id doubles as the index into its parameter table; ids beyond the
        // table fall back to the units the controller gave.
        if (ours && p.id < static_cast<ParamID>(dvq::kNumParameters)) return dvq::parameterInfo(static_cast<int>(p.id)).unit;
        return p.units;
    }
    void setParameter(int index, float value) override {
        const ParamID id = parameters[static_cast<std::size_t>(index)].id;
        instance->controller->setParamNormalized(id, static_cast<ParamValue>(value));
        pending.add(id, 0, static_cast<ParamValue>(value));
    }
    float parameter(int index) const override {
        return static_cast<float>(instance->controller->getParamNormalized(parameters[static_cast<std::size_t>(index)].id));
    }

    int sideChainInputs() const override { return inputChannels - mainIn; }

    bool start(double sampleRate, int blockSize) override {
        // Noted before activating, so that a restart requested during activation still shows up in
        // takeIoChanged().
        seenRestarts = instance->handler.restarts;
        return instance->activate(sampleRate, blockSize);
    }
    void stop() override { instance->deactivate(); }

    bool process(float* const* inputs, float* const* outputs, int frames) override {
        const tresult result = instance->process(inputs, mainIn, outputs, mainOut, frames, &pending);
        // Emptied whether or not the block succeeded, so that no change is sent a second time with
        // the next block.
        pending.clear();
        return result == kResultOk;
    }

    int latency() const override {
        const uint32 frames = instance->processor->getLatencySamples();
        // Clamped before the cast, as a count above 2147483647 does not fit an int.
        return frames > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(frames);
    }
    // The counter tells whether a restart was requested since the last look, the flags whether it
    // concerns the layout or latency. The count is noted in either case, so one request is
    // reported once.
    bool takeIoChanged() override {
        const int restarts = instance->handler.restarts;
        const bool changed = restarts != seenRestarts &&
                             (instance->handler.restartFlags & (kIoChanged | kLatencyChanged | kReloadComponent)) != 0;
        seenRestarts = restarts;
        return changed;
    }

private:
    // The root unit's program list, when the effect has a program-change parameter.
    void findPrograms() {
        if (programParam == kNoParamId || !instance->unitInfo) return;
        // Keeps this value unless the root unit is found, so lists belonging to other units alone
        // are passed over.
        ProgramListID list = kNoProgramListId;
        for (int32 u = 0; u < instance->unitInfo->getUnitCount(); ++u) {
            UnitInfo unit{};
            if (instance->unitInfo->getUnitInfo(u, unit) == kResultOk && unit.id == kRootUnitId) list = unit.programListId;
        }
        for (int32 l = 0; l < instance->unitInfo->getProgramListCount(); ++l) {
            ProgramListInfo info{};
            if (instance->unitInfo->getProgramListInfo(l, info) != kResultOk || info.id != list) continue;
            for (int32 p = 0; p < info.programCount; ++p) {
                // Zeroed, so a name the call leaves unwritten becomes an empty one. It is still
                // pushed, which keeps positions equal to program numbers.
                String128 text{};
                instance->unitInfo->getProgramName(list, p, text);
                programNames.push_back(vst3Text(text, 128));
            }
        }
    }

    // module and host are declared ahead of instance, which is built on both, so they are also
    // destroyed after it.
    Vst3Module module;
    Vst3HostApplication host;
    std::unique_ptr<Vst3Instance> instance;
    std::vector<Parameter> parameters;
    std::vector<std::string> programNames;
    Vst3ParameterChanges pending;
    ParamID programParam = kNoParamId;
    // The highest program number rather than the number of programs: 8 programs make 7 steps.
    int32 programSteps = 0;
    std::string name;
    int inputChannels = 0, outputChannels = 0, mainIn = 0, mainOut = 0;
    int seenRestarts = 0;
    bool ours = false;
};

}  // namespace

// Returns null with error filled when the module cannot be used; the half-opened backend is
// destroyed on the way out.
std::unique_ptr<RenderBackend> openVst3Backend(const std::string& modulePath, std::string& error) {
    auto backend = std::make_unique<Vst3Backend>();
    if (!backend->open(modulePath, error)) return nullptr;
    return backend;
}
