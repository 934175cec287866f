// One table of the rules every format's module follows, each run through the
// built VST 2.4, LV2, CLAP and VST 3 modules by their entry points. The
// output bits must be those of the VST 2.4 module given the same values at
// the same frames. Where a format's own convention for stepped values is why
// it hears another value than VST 2.4 would, the rule names that convention
// and checks that the format's read-back (value, plain value, text) names
// the reading it sounds as.
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "format_drivers.h"
#include "format_render_cases.h"

namespace conformance {
namespace {

const std::vector<Format> kAll = {Format::Vst2, Format::Lv2, Format::Clap, Format::Vst3};
const std::vector<Format> kOthers = {Format::Lv2, Format::Clap, Format::Vst3};
const std::vector<Format> kSaving = {Format::Clap, Format::Vst3};

void expectSameAsVst2(const Rendered& rendered, const Stereo& vst) { expectSameBits(rendered.audio, vst); }

// The render the shared comparison cases take.
std::function<Stereo(const Stereo&, const Values&, const Schedule&, StartValues, bool)> sharedRender(Format format) {
    return [format](const Stereo& input, const Values& start, const Schedule& schedule, StartValues how, bool mono) {
        return render(format, input, start, runOf(schedule, how, mono)).audio;
    };
}

// ---- The comparisons every format has always had.

void everyProgramAtBothRatesAndOddBlocks(Format format) {
    expectEveryProgramAtBothRatesAndOddBlocks(sharedRender(format));
}

void forcedChannelsAsSetBeforeResume(Format format) { expectForcedChannelsAsSetBeforeResume(sharedRender(format)); }

void changesInsideBlocksAsBlocksCutThere(Format format) {
    for (StartValues how : {StartValues::BeforeStart, StartValues::InFirstBlock}) {
        SCOPED_TRACE(how == StartValues::BeforeStart ? "values before the start" : "values in the first block");
        expectChangesInsideBlocksAsBlocksCutThere(sharedRender(format), how);
    }
}

void aChangeAtABlocksStartAsBetweenBlocks(Format format) {
    for (StartValues how : {StartValues::BeforeStart, StartValues::InFirstBlock})
        expectAChangeAtABlocksStartAsBetweenBlocks(sharedRender(format), how);
}

void monoAsAMonoTrack(Format format) { expectMonoAsAMonoTrack(sharedRender(format), format == Format::Vst3); }

// ---- The channel configuration comes from the values at the start.

bool sameChannels(const Stereo& audio, std::size_t from, std::size_t to) {
    return std::equal(audio.left.begin() + from, audio.left.begin() + to, audio.right.begin() + from);
}

// Force and Left at frame 0 of the first block, processing stopped and
// started again, then program 1 (Auto, Stereo) at frame 0 of the next
// block: VST 3 by its program-change parameter, the others by its values.
// The VST 2.4 module gets program 1's values before its resume.
void aProgramAtTheStartOfTheNextBlockAfterARestartDecidesTheChannels(Format format) {
    ASSERT_EQ(programValues(1)[kChanMode], 1.0f);
    ASSERT_EQ(programValues(1)[kChanSelect], 0.0f);
    constexpr std::size_t kRestart = 4096;
    const Stereo input = hotSignal(12000, 43);
    Drive run;
    run.how = StartValues::InFirstBlock;
    run.points = {{0, kChanMode, 0.0}, {0, kChanSelect, 0.5}, {kRestart, kProgramPoint, 1}};
    run.restarts = {kRestart};
    const Stereo expected = renderVst2(input, programValues(0), run).audio;
    ASSERT_TRUE(sameChannels(expected, 0, kRestart)) << "Force Left feeds both outputs until the restart";
    ASSERT_FALSE(sameChannels(expected, kRestart, input.frames())) << "Auto Stereo after it";
    expectSameAsVst2(render(format, input, programValues(0), run), expected);
}

// Force at frame 37 and Left at frame 59 of the first block change the
// sound from their frames, but the channels stay Auto Stereo until the
// next start. The VST 2.4 module gets setParameter between pieces cut there.
void channelChangesInsideTheFirstBlockWaitForTheNextStart(Format format) {
    constexpr std::size_t kRestart = 8192;
    const Stereo input = hotSignal(14000, 47);
    for (StartValues how : {StartValues::BeforeStart, StartValues::InFirstBlock}) {
        Drive run;
        run.how = how;
        run.points = {{37, kChanMode, 0.0}, {59, kChanSelect, 0.5}};
        run.restarts = {kRestart};
        const Stereo expected = renderVst2(input, programValues(0), run).audio;
        ASSERT_FALSE(sameChannels(expected, 0, kRestart)) << "still stereo until the restart";
        ASSERT_TRUE(sameChannels(expected, kRestart, input.frames())) << "Force Left from the restart";
        expectSameAsVst2(render(format, input, programValues(0), run), expected);
    }
}

// ---- Switch and selector values between their readings.

// The reading a format takes a plug-in value v as, k of n readings.
int readingIn(Format format, int index, double v) {
    const int n = dvq::parameterInfo(index).readingCount, top = n - 1;
    switch (format) {
        case Format::Vst2:
        case Format::Lv2:  // the engine's truncation
            if (index == kChanSelect) return std::clamp(static_cast<int>(std::trunc(2.0 * v)), 0, 2);
            return std::trunc(v) == 1.0 ? 1 : 0;
        case Format::Clap:  // CLAP units v * (n - 1), rounded to the nearest whole number
            return static_cast<int>(std::lround(std::clamp(v * top, 0.0, static_cast<double>(top))));
        case Format::Vst3:  // stepCount s = n - 1: min(s, floor(v * (s + 1)))
            return std::min(top, static_cast<int>(std::floor(v * n)));
    }
    return -1;
}

struct Between {
    int index;
    double value;
};
const Between kBetweenReadings[] = {
    {kBoost, 0.5},      {kBoost, 0.7},      {kCompLimit, 0.7},  {kNoiseGate, 0.99},  {kChanSelect, 0.3},
    {kChanSelect, 0.8},
    // Exactly at readings: the same value in every format.
    {kBoost, 0.0},      {kBoost, 1.0},      {kCompLimit, 1.0},  {kNoiseGate, 1.0},   {kStereoLink, 0.0},
    {kChanSelect, 0.0}, {kChanSelect, 0.5}, {kChanSelect, 1.0},
};

// Chan Mode Force, so that Chan Select is heard; the value under test at
// frame 0 of the first block, in the format's own units.
void switchValuesBetweenReadingsSoundAsTheFormatsReading(Format format) {
    const Stereo input = hotSignal(6000, 53);
    Values start = programValues(2);
    start[kChanMode] = 0.0f;
    start[kChanSelect] = 0.0f;
    for (const Between& row : kBetweenReadings) {
        const dvq::ParameterInfo& info = dvq::parameterInfo(row.index);
        const int top = info.readingCount - 1;
        const int k = readingIn(format, row.index, row.value);
        SCOPED_TRACE(std::string(info.name) + " at " + std::to_string(row.value) + ", reading " + info.readings[k]);
        Values heard = start;
        heard[row.index] = dvq::readingValue(info, k);
        Drive reference;
        const Stereo expected = renderVst2(input, heard, reference).audio;
        Drive run;
        const double native = format == Format::Clap ? row.value * top : row.value;
        run.points = {{0, row.index, native, true}};
        if (format == Format::Vst2 || format == Format::Lv2) {
            // Given the value itself, the engine hears its truncated reading.
            expectSameAsVst2(render(format, input, start, run), expected);
            continue;
        }
        expectSameAsVst2(render(format, input, start, run), expected);
        const clap_id id = static_cast<clap_id>(row.index);
        if (format == Format::Clap) {
            ClapHost host;
            ClapInstance instance(clap_test::clapModule(), host, clap_test::kPluginId);
            ASSERT_TRUE(instance.ok()) << instance.error();
            ClapEventList events;
            events.addParamValue(0, id, native);
            instance.flush(events);
            double value = -1.0;
            ASSERT_TRUE(instance.paramValue(id, value));
            EXPECT_EQ(value, static_cast<double>(k)) << "get_value";
            std::string text;
            ASSERT_TRUE(instance.valueText(id, native, text));
            EXPECT_EQ(text, info.readings[k]) << "value_to_text";
        } else {
            vst3_test::Vst3Effect effect;
            Vst3Instance& instance = effect.instance;
            ASSERT_TRUE(instance.ok()) << instance.error();
            EXPECT_EQ(instance.controller->normalizedParamToPlain(id, row.value), static_cast<double>(k)) << "toPlain";
            EXPECT_EQ(instance.valueText(id, row.value), info.readings[k]) << "text";
            ASSERT_EQ(instance.controller->setParamNormalized(id, row.value), vst3::kResultOk);
            EXPECT_EQ(readingIn(Format::Vst3, row.index, instance.controller->getParamNormalized(id)), k)
                << "getParamNormalized names another reading";
        }
    }
}

// ---- Saved states.

constexpr std::size_t kStateBytes = vst3_test::kStateBytes, kValuesAt = vst3_test::kValuesAt;

void putWord(std::string& bytes, std::size_t at, std::uint32_t word) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(word >> (8 * k));
}
void putValue(std::string& bytes, int index, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putWord(bytes, kValuesAt + 4 * static_cast<std::size_t>(index), bits);
}

// The record a format's instance saves after taking these values as a host
// sets them: CLAP's flush, VST 3's points in a block.
std::string savedBy(Format format, const Values& values) {
    std::string bytes;
    if (format == Format::Clap) {
        ClapHost host;
        ClapInstance instance(clap_test::clapModule(), host, clap_test::kPluginId);
        EXPECT_TRUE(instance.ok()) << instance.error();
        clap_test::setValues(instance, values);
        EXPECT_TRUE(instance.saveState(bytes));
    } else {
        vst3_test::Vst3Effect effect;
        Vst3Instance& instance = effect.instance;
        EXPECT_TRUE(instance.ok()) << instance.error();
        EXPECT_TRUE(instance.activate(44100.0, 64));
        Vst3ParameterChanges changes;
        vst3_test::addValues(changes, 0, values);
        std::vector<float> silence(64);
        float* channels[2] = {silence.data(), silence.data()};
        std::vector<float> outLeft(64), outRight(64);
        float* outs[2] = {outLeft.data(), outRight.data()};
        EXPECT_EQ(instance.process(channels, 2, outs, 2, 64, &changes), vst3::kResultOk);
        instance.deactivate();
        EXPECT_TRUE(instance.saveComponentState(bytes));
    }
    EXPECT_EQ(bytes.size(), kStateBytes);
    if (bytes.size() >= 16) {
        EXPECT_EQ(bytes.substr(0, 8), "GmkDVQst");
        EXPECT_EQ(bytes.substr(8, 4), std::string("\2\0\0\0", 4)) << "version 2";
    }
    return bytes;
}

// A record saved by the other saving format loads and gives the bits of
// its values.
void aRecordSavedByTheOtherFormatLoads(Format format) {
    const Format saver = format == Format::Clap ? Format::Vst3 : Format::Clap;
    const Stereo input = hotSignal(8000, 59);
    Values values = programValues(3);
    values[0] = 0.625f, values[1] = 0.3125f;
    Drive run;
    run.state = savedBy(saver, values);
    ASSERT_EQ(run.state.size(), kStateBytes);
    const Rendered loaded = render(format, input, programValues(0), run);
    EXPECT_TRUE(loaded.stateAccepted);
    expectSameAsVst2(loaded, renderVst2(input, values, Drive{}).audio);
}

// A damaged record is refused whole: the next render is the one without it.
void aDamagedRecordIsRefusedWithNothingChanged(Format format) {
    const Stereo input = hotSignal(6000, 61);
    Values saved = programValues(1);
    saved[0] = 0.75f;
    const std::string good = savedBy(format, saved);
    ASSERT_EQ(good.size(), kStateBytes);
    const Values start = programValues(4);
    const Stereo unchanged = renderVst2(input, start, Drive{}).audio;
    const auto damaged = [&](const std::function<void(std::string&)>& damage) {
        std::string bytes = good;
        damage(bytes);
        return bytes;
    };
    const std::pair<const char*, std::string> records[] = {
        {"short", good.substr(0, kStateBytes - 1)},
        {"long", good + std::string(1, '\0')},
        {"empty but for the tag", good.substr(0, 8)},
        {"wrong tag", damaged([](std::string& b) { b[3] = 'x'; })},
        {"version 3", damaged([](std::string& b) { putWord(b, 8, 3); })},
        {"version 1 of the later size", damaged([](std::string& b) { putWord(b, 8, 1); })},
        {"panel size 125 %", damaged([](std::string& b) { putWord(b, vst3_test::kPanelAt, 125); })},
        {"version 0", damaged([](std::string& b) { putWord(b, 8, 0); })},
        {"value NaN", damaged([](std::string& b) { putValue(b, 0, std::numeric_limits<float>::quiet_NaN()); })},
        {"value above 1", damaged([](std::string& b) { putValue(b, 3, 1.5f); })},
        {"value below 0", damaged([](std::string& b) { putValue(b, 7, -0.25f); })},
        {"value infinite", damaged([](std::string& b) { putValue(b, 1, std::numeric_limits<float>::infinity()); })},
        {"name unterminated", damaged([](std::string& b) {
             std::fill(b.begin() + vst3_test::kPanelAt - 24, b.begin() + vst3_test::kPanelAt, 'n');
         })},
    };
    for (const auto& [what, bytes] : records) {
        SCOPED_TRACE(what);
        Drive run;
        run.state = bytes;
        const Rendered rendered = render(format, input, start, run);
        EXPECT_FALSE(rendered.stateAccepted);
        expectSameAsVst2(rendered, unchanged);
    }
    // And the good record itself loads, as does the first version's record
    // of the same values, which has no panel size.
    std::string firstVersion = good.substr(0, vst3_test::kFirstVersionBytes);
    putWord(firstVersion, 8, 1);
    for (const std::string& record : {good, firstVersion}) {
        Drive run;
        run.state = record;
        const Rendered rendered = render(format, input, start, run);
        EXPECT_TRUE(rendered.stateAccepted) << record.size() << " bytes";
        expectSameAsVst2(rendered, renderVst2(input, saved, Drive{}).audio);
    }
}

// CLAP: a value that arrives as a plug-in value from a saved state is taken
// to CLAP units and rounded like any CLAP value: Boost 0.7 reads 1 and
// sounds as Boost On.
void aSavedSwitchValueBetweenReadingsLoadsAsItsNearestReading(Format format) {
    ASSERT_EQ(format, Format::Clap);
    const Stereo input = hotSignal(6000, 67);
    const Values start = programValues(2);
    std::string record = savedBy(Format::Clap, start);
    ASSERT_EQ(record.size(), kStateBytes);
    putValue(record, kBoost, 0.7f);
    Drive run;
    run.state = record;
    Values on = start;
    on[kBoost] = 1.0f;
    const Rendered rendered = render(format, input, start, run);
    EXPECT_TRUE(rendered.stateAccepted);
    expectSameAsVst2(rendered, renderVst2(input, on, Drive{}).audio);

    ClapHost host;
    ClapInstance instance(clap_test::clapModule(), host, clap_test::kPluginId);
    ASSERT_TRUE(instance.ok()) << instance.error();
    ASSERT_TRUE(instance.loadState(record));
    double value = -1.0;
    ASSERT_TRUE(instance.paramValue(static_cast<clap_id>(kBoost), value));
    EXPECT_EQ(value, 1.0);
}

// ---- The host's sample rate is taken as the float VST 2.4 carries.
// At 44100.3 the engine gives the same bits for the double and for
// (float)44100.3, so that rate would not tell them apart; at 44099.9 the
// double and (float)44099.9 = 44099.8984375 give other bits (from frame 10
// in program 3).
void theHostsRateAsAFloat(Format format) {
    constexpr double kRate = 44099.9;
    ASSERT_NE(static_cast<double>(static_cast<float>(kRate)), kRate);
    const Stereo input = hotSignal(12000, 71);
    Drive run;
    run.rate = kRate;
    run.blocks = {333, 512};
    for (int program : {0, 3}) {
        SCOPED_TRACE("program " + std::to_string(program));
        expectSameAsVst2(render(format, input, programValues(program), run),
                         renderVst2(input, programValues(program), run).audio);
    }
}

// ---- The LV2 bundle's description: ports read from its Turtle.

struct Lv2Port {
    int index = -1;
    std::string symbol;
    bool output = false, control = false;
    bool hasMinimum = false, hasMaximum = false;
    double minimum = 0.0, maximum = 0.0;
};

// The text of a bracketed block without its nested blocks.
std::string ownLevel(const std::string& block) {
    std::string own;
    int depth = 0;
    bool quoted = false;
    for (char c : block) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '[') ++depth;
        if (depth == 0) own += c;
        if (!quoted && c == ']') --depth;
    }
    return own;
}

bool numberAfter(const std::string& text, const std::string& key, double& value) {
    const std::size_t at = text.find(key + " ");
    if (at == std::string::npos) return false;
    std::istringstream in(text.substr(at + key.size()));
    return static_cast<bool>(in >> value);
}

// Every port block of the plug-in's description: a small tolerant reading
// of its Turtle, enough for the bundle we write.
std::map<int, Lv2Port> lv2Ports() {
    std::ifstream file(std::string(DVQ_LV2_BUNDLE_DIR) + "/Gmk-5804-DVQ.ttl");
    std::stringstream whole;
    whole << file.rdbuf();
    const std::string text = whole.str();
    std::map<int, Lv2Port> ports;
    std::vector<std::size_t> open;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (quoted) continue;
        if (text[i] == '[') open.push_back(i);
        if (text[i] != ']' || open.empty()) continue;
        const std::string own = ownLevel(text.substr(open.back() + 1, i - open.back() - 1));
        open.pop_back();
        double index = 0.0;
        if (!numberAfter(own, "lv2:index", index)) continue;
        Lv2Port port;
        port.index = static_cast<int>(index);
        const std::size_t s = own.find("lv2:symbol \"");
        if (s != std::string::npos) {
            const std::size_t from = s + 12;
            port.symbol = own.substr(from, own.find('"', from) - from);
        }
        port.output = own.find("lv2:OutputPort") != std::string::npos;
        port.control = own.find("lv2:ControlPort") != std::string::npos;
        port.hasMinimum = numberAfter(own, "lv2:minimum", port.minimum);
        port.hasMaximum = numberAfter(own, "lv2:maximum", port.maximum);
        ports[port.index] = port;
    }
    return ports;
}

// The parameters are ports 4..11 in table order; the meters 12, 13, 14.
void theLv2PortsKeepTheirIndices(Format format) {
    ASSERT_EQ(format, Format::Lv2);
    const std::map<int, Lv2Port> ports = lv2Ports();
    ASSERT_EQ(ports.size(), 15u);
    for (int i = 0; i < kParameters; ++i) {
        SCOPED_TRACE(dvq::parameterInfo(i).symbol);
        ASSERT_TRUE(ports.count(4 + i));
        EXPECT_EQ(ports.at(4 + i).symbol, dvq::parameterInfo(i).symbol);
        EXPECT_TRUE(ports.at(4 + i).control && !ports.at(4 + i).output);
    }
    const char* const meters[] = {"gain_reduction", "output_peak", "clip"};
    for (int m = 0; m < 3; ++m) {
        ASSERT_TRUE(ports.count(12 + m));
        EXPECT_EQ(ports.at(12 + m).symbol, meters[m]);
        EXPECT_TRUE(ports.at(12 + m).control && ports.at(12 + m).output) << meters[m];
    }
}

// Every control output stays inside its declared range over hot signals
// with the strongest settings; a port without a declared maximum has no
// upper bound.
void theLv2MetersStayInsideTheirDeclaredRanges(Format format) {
    ASSERT_EQ(format, Format::Lv2);
    const std::map<int, Lv2Port> ports = lv2Ports();
    Stereo input = hotSignal(44100, 73);
    for (auto* channel : {&input.left, &input.right})
        for (float& s : *channel) s *= 2.0f;
    Values values = programValues(0);
    values[0] = 0.8f, values[1] = 1.0f;
    for (int i : {kCompLimit, kBoost, kStereoLink, kNoiseGate, kChanMode}) values[i] = 1.0f;
    Drive run;
    run.blocks = {64, 333, 1024};
    Lv2MeterReads reads;
    renderLv2(input, values, run, &reads);
    ASSERT_FALSE(reads.empty());
    for (std::uint32_t m = 0; m < kLv2Meters; ++m) {
        ASSERT_TRUE(ports.count(static_cast<int>(kLv2FirstMeter + m)));
        const Lv2Port& port = ports.at(static_cast<int>(kLv2FirstMeter + m));
        SCOPED_TRACE(port.symbol);
        float highest = -INFINITY, lowest = INFINITY;
        for (const auto& read : reads) highest = std::max(highest, read[m]), lowest = std::min(lowest, read[m]);
        EXPECT_FALSE(std::isnan(highest) || std::isnan(lowest));
        if (port.hasMinimum) {
            EXPECT_GE(lowest, port.minimum);
        }
        if (port.hasMaximum) {
            EXPECT_LE(highest, port.maximum);
        }
    }
}

// VST 3: the program change and the meters have ids outside the
// parameters': meters 100, 101, 102, the program change 103.
void theVst3IdsKeepTheirPlaces(Format format) {
    ASSERT_EQ(format, Format::Vst3);
    vst3_test::Vst3Effect effect;
    ASSERT_TRUE(effect.instance.ok()) << effect.instance.error();
    std::vector<vst3::ParamID> table, meters, programs;
    for (const vst3::ParameterInfo& info : effect.instance.parameters()) {
        if (info.flags & vst3::ParameterInfo::kIsProgramChange)
            programs.push_back(info.id);
        else if (info.flags & vst3::ParameterInfo::kIsReadOnly)
            meters.push_back(info.id);
        else
            table.push_back(info.id);
    }
    EXPECT_EQ(table, (std::vector<vst3::ParamID>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(meters, (std::vector<vst3::ParamID>{100, 101, 102}));
    EXPECT_EQ(meters, std::vector<vst3::ParamID>(std::begin(vst3_test::kMeterIds), std::end(vst3_test::kMeterIds)));
    EXPECT_EQ(programs, std::vector<vst3::ParamID>{vst3_test::kProgramParam});
    EXPECT_EQ(vst3_test::kProgramParam, 103u);
}

// ---- Buffers and block lengths.

// Each output channel written over its input channel.
void inPlaceBuffers(Format format) {
    const Stereo input = hotSignal(10000, 79);
    Drive run;
    run.blocks = {333, 512, 7};
    run.points = {{1000, 0, 0.9}, {4000, kBoost, 1.0}, {6000, kCompLimit, 1.0}};
    const Stereo expected = renderVst2(input, programValues(3), run).audio;
    run.buffers = Buffers::InPlace;
    expectSameAsVst2(render(format, input, programValues(3), run), expected);
}

// Blocks of one frame, values changing between them.
void blocksOfOneFrame(Format format) {
    const Stereo input = hotSignal(3000, 83);
    Drive run;
    run.blocks = {1};
    run.points = {{0, 0, 0.7}, {1500, kBoost, 1.0}, {2222, 1, 0.5}};
    expectSameAsVst2(render(format, input, programValues(4), run), renderVst2(input, programValues(4), run).audio);
}

// Blocks longer than the maximum the host announced: VST 2.4 and LV2 cut
// them; CLAP and VST 3 hosts must not send them, but a module that
// processes one gives the bits of an honest host's blocks.
void blocksLongerThanTheAnnouncedMaximum(Format format) {
    const Stereo input = hotSignal(16000, 89);
    Drive honest;
    honest.blocks = {1000, 4096, 7, 300};
    honest.points = {{2500, 0, 0.2}, {9000, kNoiseGate, 1.0}};
    const Stereo expected = renderVst2(input, programValues(2), honest).audio;
    Drive run = honest;
    run.announcedMax = 256;
    expectSameAsVst2(render(format, input, programValues(2), run), expected);
}

// ---- The table.

struct RuleCase {
    const char* name;
    std::vector<Format> formats;
    void (*check)(Format);
};

const RuleCase kRules[] = {
    {"EveryProgramAtBothRatesAndOddBlocks", kOthers, everyProgramAtBothRatesAndOddBlocks},
    {"ForcedChannelsAsSetBeforeResume", kOthers, forcedChannelsAsSetBeforeResume},
    {"ChangesInsideBlocksAsBlocksCutThere", kOthers, changesInsideBlocksAsBlocksCutThere},
    {"AChangeAtABlocksStartAsBetweenBlocks", kOthers, aChangeAtABlocksStartAsBetweenBlocks},
    {"MonoAsAMonoTrack", kSaving, monoAsAMonoTrack},
    {"AProgramAtTheStartOfTheNextBlockAfterARestartDecidesTheChannels", kOthers,
     aProgramAtTheStartOfTheNextBlockAfterARestartDecidesTheChannels},
    {"ChannelChangesInsideTheFirstBlockWaitForTheNextStart", kOthers,
     channelChangesInsideTheFirstBlockWaitForTheNextStart},
    {"SwitchValuesBetweenReadingsSoundAsTheFormatsReading", kAll, switchValuesBetweenReadingsSoundAsTheFormatsReading},
    {"ASavedSwitchValueBetweenReadingsLoadsAsItsNearestReading", {Format::Clap},
     aSavedSwitchValueBetweenReadingsLoadsAsItsNearestReading},
    {"TheHostsRateAsAFloat", kOthers, theHostsRateAsAFloat},
    {"TheLv2MetersStayInsideTheirDeclaredRanges", {Format::Lv2}, theLv2MetersStayInsideTheirDeclaredRanges},
    {"TheLv2PortsKeepTheirIndices", {Format::Lv2}, theLv2PortsKeepTheirIndices},
    {"TheVst3IdsKeepTheirPlaces", {Format::Vst3}, theVst3IdsKeepTheirPlaces},
    {"ARecordSavedByTheOtherFormatLoads", kSaving, aRecordSavedByTheOtherFormatLoads},
    {"ADamagedRecordIsRefusedWithNothingChanged", kSaving, aDamagedRecordIsRefusedWithNothingChanged},
    {"InPlaceBuffers", kAll, inPlaceBuffers},
    {"BlocksOfOneFrame", kOthers, blocksOfOneFrame},
    {"BlocksLongerThanTheAnnouncedMaximum", kAll, blocksLongerThanTheAnnouncedMaximum},
};

struct RuleInFormat {
    const RuleCase* rule;
    Format format;
};

std::vector<RuleInFormat> everyRuleInEachOfItsFormats() {
    std::vector<RuleInFormat> list;
    for (const RuleCase& rule : kRules)
        for (Format format : rule.formats) list.push_back({&rule, format});
    return list;
}

void PrintTo(const RuleInFormat& param, std::ostream* out) { *out << param.rule->name << " in " << formatName(param.format); }

class Conformance : public testing::TestWithParam<RuleInFormat> {};

TEST_P(Conformance, Holds) { GetParam().rule->check(GetParam().format); }

INSTANTIATE_TEST_SUITE_P(Rules, Conformance, testing::ValuesIn(everyRuleInEachOfItsFormats()),
                         [](const testing::TestParamInfo<RuleInFormat>& info) {
                             return std::string(info.param.rule->name) + "_" + formatName(info.param.format);
                         });

}  // namespace
}  // namespace conformance
