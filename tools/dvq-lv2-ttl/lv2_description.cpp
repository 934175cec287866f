/*
 * Builds four Turtle texts as strings and writes no file itself; each function starts from the
 * same prefix block and appends its statements. Small helpers turn numbers, names and URIs into
 * Turtle terms, and the port helpers make bracketed blocks that the plug-in description joins in
 * index order. The texts refer to one another: preset URIs and labels are made by the same calls
 * in the manifest and in the preset list, and the manifest names the other three files literally,
 * so they must be saved under those names. Nothing is kept between calls, so the order of calls is
 * free.
 */
#include "lv2_description.h"

#include <cstdio>
#include <string>

#include "formats/lv2/lv2_ports.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/program_bank.h"

namespace dvq {

namespace {

// Turtle rejects a term whose prefix is undeclared, so a new vocabulary needs its line here first.
// A text that leaves some of these prefixes unused is still valid.
const char kPrefixes[] =
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Nine significant digits read back as the very same float.
std::string number(float value) {
    // The longest finite result, such as -1.17549435e-38, has 15 characters, so 32 bytes never cut
    // a value short. 0.1f comes out as 0.100000001, and 1.0f as 1, which the step below turns into
    // 1.0.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string s(text);
    // Turtle reads a number without a point or exponent as an integer.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Inside a quoted Turtle string a bare quote would end it and a bare backslash would start
        // an escape, so both get a backslash in front: a"b becomes "a\"b". Line breaks pass
        // through unchanged and are not allowed in this form of string, so the text must be a
        // single line.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string pluginUri() { return std::string("<") + kLv2PluginUri + ">"; }

std::string uiUri() { return std::string("<") + kLv2UiUri + ">"; }

// Numbered from 1, so program 0 ends in :preset:1. The manifest and the preset list both take the
// URI from here; if they differed, a host could not match a listed preset to its values.
std::string presetUri(int program) { return std::string("<") + kLv2PluginUri + ":preset:" + std::to_string(program + 1) + ">"; }

std::string audioPort(std::uint32_t index, bool input, const char* symbol, const char* name) {
    return std::string("[\n        a lv2:AudioPort , ") + (input ? "lv2:InputPort" : "lv2:OutputPort") +
           " ;\n        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol " + quoted(symbol) +
           " ;\n        lv2:name " + quoted(name) + " ;\n    ]";
}

// The range is fixed at 0 to 1 for every parameter, so the default and the scale points have to be
// normalized values too, not readings in physical units.
std::string controlInput(int parameter) {
    const ParameterInfo& info = parameterInfo(parameter);
    std::string port = "[\n        a lv2:ControlPort , lv2:InputPort ;\n        lv2:index " +
                       std::to_string(lv2ParameterPort(parameter)) + " ;\n        lv2:symbol " +
                       quoted(info.symbol) + " ;\n        lv2:name " + quoted(info.name) +
                       " ;\n        lv2:default " + number(info.defaultValue) +
                       " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n";
    if (info.kind == ParameterKind::Toggle) port += "        lv2:portProperty lv2:toggled ;\n";
    // The enumeration property tells a host that only the scale points are meaningful values. Each
    // point pairs a reading's label with the port value readingValue gives for it, so the host can
    // show the text in place of the number.
    if (info.kind == ParameterKind::Enumeration) {
        port += "        lv2:portProperty lv2:enumeration ;\n";
        for (int r = 0; r < info.readingCount; ++r)
            port += std::string("        lv2:scalePoint [ rdfs:label ") + quoted(info.readings[r]) +
                    " ; rdf:value " + number(readingValue(info, r)) + " ] ;\n";
    }
    return port + "    ]";
}

// bounded: the port's values never exceed 1; otherwise it has no maximum.
std::string meterOutput(std::uint32_t index, const char* symbol, const char* name, float atRest, bool bounded,
                        const char* extra) {
    // extra is pasted in just before the closing bracket, so it must be empty or hold whole
    // predicate lines, each ending in a semicolon. Turtle allows the semicolon left before the
    // bracket.
    return "[\n        a lv2:ControlPort , lv2:OutputPort ;\n        lv2:index " + std::to_string(index) +
           " ;\n        lv2:symbol " + quoted(symbol) + " ;\n        lv2:name " + quoted(name) +
           " ;\n        lv2:default " + number(atRest) + " ;\n        lv2:minimum 0.0 ;\n" +
           (bounded ? "        lv2:maximum 1.0 ;\n" : "") + extra + "    ]";
}

}  // namespace

std::string lv2ManifestTtl() {
    std::string ttl = kPrefixes;
    // The manifest holds only what a host needs to find each item; rdfs:seeAlso sends it to the
    // file with the rest. File names in angle brackets are relative to the bundle folder.
    ttl += pluginUri() + "\n    a lv2:Plugin ;\n    lv2:binary <" + kLv2BinaryName +
           "> ;\n    rdfs:seeAlso <Gmk-5804-DVQ.ttl> .\n";
    ttl += "\n" + uiUri() + "\n    a ui:X11UI ;\n    ui:binary <" + kLv2UiBinaryName +
           "> ;\n    rdfs:seeAlso <Gmk-5804-DVQ_ui.ttl> .\n";
    for (int p = 0; p < kNumPrograms; ++p)
        ttl += "\n" + presetUri(p) + "\n    a pset:Preset ;\n    lv2:appliesTo " + pluginUri() +
               " ;\n    rdfs:label " + quoted(listedFactoryProgramName(p)) + " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    return ttl;
}

std::string lv2PluginTtl() {
    std::string ttl = kPrefixes;
    ttl += pluginUri() +
           "\n    a lv2:Plugin , lv2:CompressorPlugin ;\n"
           "    doap:name " + quoted(kPluginName) + " ;\n"
           "    lv2:minorVersion " + std::to_string(kVersionMinor) + " ;\n"
           "    lv2:microVersion " + std::to_string(kVersionPatch) + " ;\n"
           "    ui:ui " + uiUri() + " ;\n"
           "    lv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
           "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
           "    lv2:port ";
    // Slots are indexed by port number, so the blocks can be filled in any order and still come
    // out by index. Every slot must be filled: an empty one would leave two commas in a row, which
    // is not valid Turtle.
    std::string ports[kLv2PortCount];
    ports[kLv2InputLeft] = audioPort(kLv2InputLeft, true, "in_left", "Input left");
    ports[kLv2InputRight] = audioPort(kLv2InputRight, true, "in_right", "Input right");
    ports[kLv2OutputLeft] = audioPort(kLv2OutputLeft, false, "out_left", "Output left");
    ports[kLv2OutputRight] = audioPort(kLv2OutputRight, false, "out_right", "Output right");
    // lv2ParameterPort chooses the slot here and the lv2:index inside controlInput, so a block's
    // place and its stated index cannot disagree.
    for (int i = 0; i < kNumParameters; ++i) ports[lv2ParameterPort(i)] = controlInput(i);
    // A gain is at most 1; the output's peak is the input's times up to 101
    // of make-up, as loud as the input allows.
    ports[kLv2GainReduction] = meterOutput(kLv2GainReduction, kLv2MeterSymbols[0], "Gain reduction", 1.0f, true,
                                           "        units:unit units:coef ;\n");
    ports[kLv2OutputPeak] = meterOutput(kLv2OutputPeak, kLv2MeterSymbols[1], "Output peak", 0.0f, false,
                                        "        units:unit units:coef ;\n"
                                        "        rdfs:comment \"The largest output magnitude, linear and unbounded: "
                                        "1 is full scale.\" ;\n");
    ports[kLv2Clip] = meterOutput(kLv2Clip, kLv2MeterSymbols[2], "Clip", 0.0f, true,
                                  "        lv2:portProperty lv2:toggled ;\n");
    // The blocks are objects of the single lv2:port predicate opened above, so commas part them
    // and the first gets none.
    for (std::uint32_t i = 0; i < kLv2PortCount; ++i) ttl += (i ? " , " : "") + ports[i];
    return ttl + " .\n";
}

// The UI runs on the host's idle calls inside the host's window, and hears
// of every control port, the meters included. It takes the host's scale
// factor at instantiate and through the options interface, and tells the
// host its size through ui:resize.
std::string lv2UiTtl() {
    std::string ttl = kPrefixes;
    // A host must provide the required features or not load the UI, while the optional ones may be
    // absent.
    ttl += uiUri() +
           "\n    a ui:X11UI ;\n"
           "    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
           "    lv2:optionalFeature ui:resize , ui:touch , opts:options , urid:map ;\n"
           "    lv2:extensionData ui:idleInterface , opts:interface ;\n"
           "    opts:supportedOption ui:scaleFactor ;\n"
           "    ui:portNotification ";
    // The 3 is the number of meters. Indices below kNumParameters name parameters and the rest
    // name meters: i = kNumParameters gives meter symbol 0 and the last i gives symbol 2.
    for (int i = 0; i < kNumParameters + 3; ++i)
        ttl += std::string(i ? " , " : "") + "[\n        ui:plugin " + pluginUri() + " ;\n        lv2:symbol " +
               quoted(i < kNumParameters ? parameterInfo(i).symbol : kLv2MeterSymbols[i - kNumParameters]) +
               " ;\n        ui:protocol ui:floatProtocol\n    ]";
    return ttl + " .\n";
}

std::string lv2PresetsTtl() {
    std::string ttl = kPrefixes;
    for (int p = 0; p < kNumPrograms; ++p) {
        ttl += presetUri(p) + "\n    a pset:Preset ;\n    lv2:appliesTo " + pluginUri() + " ;\n    rdfs:label " +
               quoted(listedFactoryProgramName(p)) + " ;\n    lv2:port ";
        // Values are tied to ports by symbol, not by index, so these symbols must be the ones
        // controlInput writes.
        for (int i = 0; i < kNumParameters; ++i)
            ttl += std::string(i ? " , " : "") + "[\n        lv2:symbol " + quoted(parameterInfo(i).symbol) +
                   " ;\n        pset:value " + number(FactoryPresets[p][i]) + "\n    ]";
        ttl += " .\n\n";
    }
    return ttl;
}

}  // namespace dvq
