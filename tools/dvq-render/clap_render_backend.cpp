// The renderer's CLAP side: one instance of a module's first plug-in, its
// parameters taken as 0..1 over each one's range, its discovered presets as
// programs, its main ports fed as VST 2.4 pins are.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "clap_module.h"
#include "plugin/parameters.h"
#include "render_host.h"

namespace {

// open() compares the plug-in's id with this one; a match lets parameterLabel() take units from
// the dvq table.
constexpr const char* kOurPluginId = "net.gmk-5804-dvq.compressor";

// What open() learned about one parameter. Its position in the parameters list is the index
// callers use; id and cookie are what the plug-in gets back with each value.
struct Parameter {
    clap_id id;
    void* cookie;
    std::string name;
    double min, max;
    bool stepped;
};

// Drives one CLAP instance through the RenderBackend interface. open() must succeed before the
// other calls, since most use the instance without a check. start() then activates it, process()
// renders block by block, and stop() deactivates it. Parameter changes made while it is processing
// wait in pending for the next block.
class ClapBackend : public RenderBackend {
public:
    ~ClapBackend() override {
        instance.reset();  // destroyed before the module's deinit
    }

    bool open(const std::string& modulePath, std::string& error) {
        if (!module.load(modulePath)) {
            error = module.error();
            return false;
        }
        if (module.descriptors().empty()) {
            error = modulePath + " offers no plug-in";
            return false;
        }
        instance = std::make_unique<ClapInstance>(module, host);
        if (!instance->ok()) {
            error = modulePath + " gave no plug-in instance: " + instance->error();
            return false;
        }
        const std::vector<clap_audio_port_info> ins = instance->ports(true), outs = instance->ports(false);
        // The totals cover all ports, the main counts only the first of each direction. Two stereo
        // input ports give inputChannels 4 and mainIn 2, leaving 2 side-chain inputs.
        for (const clap_audio_port_info& port : ins) inputChannels += static_cast<int>(port.channel_count);
        for (const clap_audio_port_info& port : outs) outputChannels += static_cast<int>(port.channel_count);
        mainIn = ins.empty() ? 0 : static_cast<int>(ins[0].channel_count);
        mainOut = outs.empty() ? 0 : static_cast<int>(outs[0].channel_count);
        if (mainIn < 1 || mainIn > 2 || mainOut < 1 || mainOut > 2) {
            auto port = [](const std::vector<clap_audio_port_info>& list, const char* what) {
                if (list.empty()) return std::string("no ") + what + " port";
                return std::string("a main ") + what + " port of " + std::to_string(list[0].channel_count) +
                       " channel" + (list[0].channel_count == 1 ? "" : "s");
            };
            error = modulePath + " is not an effect this renderer can drive: it has " + port(ins, "input") +
                    " and " + port(outs, "output") +
                    "; main ports of one or two channels are rendered, with any further inputs fed as a side-chain";
            return false;
        }
        instance->feedExtraInputsFromMain = true;
        ours = std::strcmp(instance->descriptor()->id, kOurPluginId) == 0;
        for (std::uint32_t i = 0; i < instance->paramCount(); ++i) {
            clap_param_info info;
            // A parameter without info is skipped, so later ones move down: if number 3 fails,
            // number 4 gets index 3.
            if (!instance->paramInfo(i, info)) continue;
            parameters.push_back({info.id, info.cookie, clapText(info.name, sizeof(info.name)), info.min_value,
                                  info.max_value, (info.flags & CLAP_PARAM_IS_STEPPED) != 0});
        }
        // Must follow the parameter list, because presets are recognised by comparing those
        // values. With an empty list every preset would seem to match.
        if (instance->presetLoad) findPresets();
        return true;
    }

    std::string effectName() const override {
        const clap_plugin_descriptor* d = instance->descriptor();
        return d->name ? d->name : d->id;
    }
    bool isOurPlugin() const override { return ours; }
    int inputs() const override { return inputChannels; }
    int outputs() const override { return outputChannels; }
    int mainInputs() const override { return mainIn; }
    int mainOutputs() const override { return mainOut; }

    // Presets take the place of programs. With none found this is 0, and currentProgram() stays
    // -1, for which programName() returns an empty string.
    int numPrograms() const override { return static_cast<int>(presets.size()); }
    std::string programName(int program) const override {
        return program >= 0 && program < numPrograms() ? presets[program].name : std::string();
    }
    int currentProgram() const override { return current; }
    std::string currentProgramName() const override { return programName(current); }
    // An index out of range is ignored, and a preset that fails to load leaves the current program
    // number as it was.
    void selectProgram(int program) override {
        if (program < 0 || program >= numPrograms()) return;
        if (load(*instance, presets[program])) current = program;
    }

    int numParameters() const override { return static_cast<int>(parameters.size()); }
    std::string parameterName(int index) const override { return parameters[index].name; }
    std::string parameterDisplay(int index) const override {
        const Parameter& p = parameters[index];
        double value = 0.0;
        instance->paramValue(p.id, value);
        std::string text;
        // The plug-in's own text is preferred; if it gives none, the plain value is printed, not
        // the 0..1 one.
        if (instance->valueText(p.id, value, text)) return text;
        char number[32];
        std::snprintf(number, sizeof(number), "%g", value);
        return number;
    }
    // CLAP texts carry their units; ours are the plug-in's table's, as
    // its VST 2.4 module labels them.
    std::string parameterLabel(int index) const override {
        // For our plug-in the parameter id doubles as the index into the dvq table, so it is
        // checked against the table's size first.
        const clap_id id = parameters[index].id;
        return ours && id < static_cast<clap_id>(dvq::kNumParameters) ? dvq::parameterInfo(static_cast<int>(id)).unit
                                                                      : "";
    }
    // A 0..1 value over the parameter's range. A stepped one takes whole
    // steps, cut toward its minimum as VST 2.4 switches read their values
    // ("only 1 is On"), so that one value means one sound in both formats;
    // a continuous one of ours (0..1) arrives as the float itself.
    void setParameter(int index, float value) override {
        const Parameter& p = parameters[index];
        // An empty or reversed range counts as 0, which puts any finite value at the minimum.
        const double range = p.max > p.min ? p.max - p.min : 0.0;
        double plain = p.min + static_cast<double>(value) * range;
        // On a stepped range of 0 to 3, 0.5 gives floor(1.5) = 1 and only 1.0 reaches 3. The clamp
        // keeps values outside 0..1 within the range.
        if (p.stepped) plain = std::fmin(p.max, std::fmax(p.min, p.min + std::floor(static_cast<double>(value) * range)));
        // During processing, changes travel with the audio: they are queued for frame 0 of the
        // next block. Otherwise no block may be coming, so they are flushed at once.
        if (instance->processing()) {
            pending.addParamValue(0, p.id, plain, p.cookie);
            return;
        }
        ClapEventList change;
        change.addParamValue(0, p.id, plain, p.cookie);
        instance->flush(change);
    }
    // The inverse of setParameter(), except that steps stay cut: 0.5 set on a stepped range of 0
    // to 3 reads back as 1/3. An empty range reads as 0.
    float parameter(int index) const override {
        const Parameter& p = parameters[index];
        double value = p.min;
        instance->paramValue(p.id, value);
        return static_cast<float>(p.max > p.min ? (value - p.min) / (p.max - p.min) : 0.0);
    }

    int sideChainInputs() const override { return inputChannels - mainIn; }

    bool start(double sampleRate, int blockSize) override {
        // CLAP fixes the sample rate and block size while a plug-in is active, so a running
        // instance is deactivated before new ones are given.
        stop();
        // The counters are noted before activation, so a latency change or restart request made
        // during it is still reported by takeIoChanged().
        seenLatencyChanges = host.latencyChanges;
        seenRestarts = host.restartRequests;
        // Blocks may be from 1 to blockSize frames long, which allows a shorter last one.
        // Processing starts only if activation succeeded.
        return instance->activate(sampleRate, 1, static_cast<std::uint32_t>(blockSize)) &&
               instance->startProcessing();
    }
    void stop() override { instance->deactivate(); }

    bool process(float* const* inputs, float* const* outputs, int frames) override {
        const clap_process_status status =
            instance->process(inputs, static_cast<std::uint32_t>(mainIn), outputs, static_cast<std::uint32_t>(mainOut),
                              static_cast<std::uint32_t>(frames), pending.empty() ? nullptr : &pending);
        // Cleared even after an error, or the same changes would be sent again with the next
        // block.
        pending.clear();
        // Only an outright error fails the render; the statuses that tell a host it may let the
        // plug-in sleep count as success.
        return status != CLAP_PROCESS_ERROR;
    }

    int latency() const override {
        // CLAP defines latency only for an active plug-in, so 0 is returned before start() and
        // after stop(), as well as without the extension.
        if (!instance->active() || !instance->latency) return 0;
        const std::uint32_t frames = instance->latency->get(instance->plugin());
        // The unsigned count is held to the largest int, so it cannot turn negative.
        return frames > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(frames);
    }
    // Reading resets it: several requests since the last call give one true, and the next call
    // gives false unless more have come.
    bool takeIoChanged() override {
        const int changes = host.latencyChanges, restarts = host.restartRequests;
        const bool changed = changes != seenLatencyChanges || restarts != seenRestarts;
        seenLatencyChanges = changes;
        seenRestarts = restarts;
        return changed;
    }

private:
    // An absent location or load key is passed as null, which keeps it distinct from an empty
    // string. The instance must have the preset-load extension; findPresets() runs only when the
    // main one does, and checks the scratch one.
    static bool load(ClapInstance& into, const ClapPreset& preset) {
        return into.presetLoad->from_location(into.plugin(), preset.locationKind,
                                              preset.hasLocation ? preset.location.c_str() : nullptr,
                                              preset.hasLoadKey ? preset.loadKey.c_str() : nullptr);
    }

    // The presets meant for this plug-in; the current one is the preset
    // whose values the new instance holds, if any, as a VST 2.4 module
    // starts in its first program.
    void findPresets() {
        const std::string ourId = std::string("clap:") + instance->descriptor()->id;
        for (const ClapPreset& preset : discoverClapPresets(module).presets) {
            // A preset that names no plug-in is taken as fitting this one.
            bool forUs = preset.pluginIds.empty();
            for (const std::string& id : preset.pluginIds) forUs = forUs || id == ourId;
            if (forUs) presets.push_back(preset);
        }
        if (presets.empty()) return;
        const std::vector<double> initial = values(*instance);
        // Presets are tried on a second instance, so the search does not alter the one that
        // renders. Its host is declared first and so outlives it.
        ClapHost scratchHost;
        ClapInstance scratch(module, scratchHost, instance->descriptor()->id);
        // The presets stay selectable even when this search cannot run; only the current program
        // remains unknown, at -1.
        if (!scratch.ok() || !scratch.presetLoad) return;
        // The first match wins, and the values must be exactly equal. If presets 2 and 5 hold the
        // same values, 2 becomes current.
        for (int p = 0; p < numPrograms() && current < 0; ++p)
            if (load(scratch, presets[p]) && values(scratch) == initial) current = p;
    }

    // Values follow the order of the parameters list, so the lists of two instances can be
    // compared element by element.
    std::vector<double> values(const ClapInstance& of) const {
        std::vector<double> list;
        for (const Parameter& p : parameters) {
            double value = 0.0;
            of.paramValue(p.id, value);
            list.push_back(value);
        }
        return list;
    }

    // Members are destroyed in reverse order, so module and host must stay declared before the
    // instance that uses them.
    ClapModule module;
    ClapHost host;
    std::unique_ptr<ClapInstance> instance;
    std::vector<Parameter> parameters;
    std::vector<ClapPreset> presets;
    // Filled by setParameter() during processing, then handed over and emptied by process().
    ClapEventList pending;
    int current = -1;
    int inputChannels = 0, outputChannels = 0, mainIn = 0, mainOut = 0;
    int seenLatencyChanges = 0, seenRestarts = 0;
    bool ours = false;
};

}  // namespace

// On failure the partly opened backend is destroyed here; the caller gets null and the reason in
// error.
std::unique_ptr<RenderBackend> openClapBackend(const std::string& modulePath, std::string& error) {
    auto backend = std::make_unique<ClapBackend>();
    if (!backend->open(modulePath, error)) return nullptr;
    return backend;
}
