// The VST 3 module as a host sees it through its exports: the factory and
// its two classes, the processor's buses, arrangements and sample sizes,
// the controller's parameters, texts and program list, both sides' state
// (and the refusal of bad state), latency, tail, meters and silence flags.
#include "vst3_fixture.h"

namespace vst3_test {
namespace {

std::string programName(int program) { return vst2_reference::programName(program); }

class Vst3ModuleTest : public ::testing::Test {
protected:
    Vst3Effect effect;
    Vst3Instance& instance = effect.instance;
    void SetUp() override { ASSERT_TRUE(instance.ok()) << instance.error(); }
};

// ---- Factory -----------------------------------------------------------------

TEST(Vst3Factory, TheModuleLoadsFromItsBundleAndFromItsBinary) {
    for (const char* path : {DVQ_VST3_MODULE_PATH, DVQ_VST3_BINARY_PATH}) {
        SCOPED_TRACE(path);
        Vst3Module module;
        ASSERT_TRUE(module.load(path)) << module.error();
        EXPECT_TRUE(module.hadEntryHook()) << "the entry hook is exported";
        EXPECT_NE(module.factory2(), nullptr);
        EXPECT_NE(module.factory3(), nullptr);
        module.unload();
        EXPECT_TRUE(module.lastExitResult());
    }
}

TEST(Vst3Factory, FactoryInfoAndBothClasses) {
    const Vst3Module& module = vst3Module();
    PFactoryInfo info{};
    ASSERT_EQ(module.factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(vst3Text8(info.vendor, sizeof(info.vendor)), "Gmk");
    EXPECT_EQ(info.flags & PFactoryInfo::kUnicode, PFactoryInfo::kUnicode);
    const std::vector<Vst3Module::ClassEntry> classes = module.classes();
    ASSERT_EQ(classes.size(), 2u);
    const struct {
        const Uid& cid;
        const char* category;
    } expected[] = {{kProcessorCid, kVstAudioEffectClass}, {kControllerCid, kVstComponentControllerClass}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.category);
        const auto found = std::find_if(classes.begin(), classes.end(),
                                        [&](const Vst3Module::ClassEntry& c) { return sameUid(c.cid, e.cid); });
        ASSERT_NE(found, classes.end()) << vst3UidText(e.cid);
        EXPECT_EQ(found->category, e.category);
        EXPECT_EQ(found->name, "Gmk-5804-DVQ");
        EXPECT_EQ(found->cardinality, PClassInfo::kManyInstances);
        EXPECT_TRUE(found->hasInfo2);
    }
    const auto processor = std::find_if(classes.begin(), classes.end(), [](const Vst3Module::ClassEntry& c) {
        return sameUid(c.cid, kProcessorCid);
    });
    EXPECT_EQ(processor->subCategories, "Fx|Dynamics");
    EXPECT_EQ(processor->vendor, "Gmk");
    EXPECT_EQ(processor->version, "1.0.0");
    // The wide names say the same.
    for (int32 i = 0; i < 2; ++i) {
        PClassInfoW wide{};
        ASSERT_EQ(module.factory3()->getClassInfoUnicode(i, &wide), kResultOk);
        EXPECT_EQ(vst3Text(wide.name, PClassInfo::kNameSize), "Gmk-5804-DVQ");
    }
    PClassInfo none{};
    EXPECT_NE(module.factory()->getClassInfo(2, &none), kResultOk);
    EXPECT_NE(module.factory()->getClassInfo(-1, &none), kResultOk);
}

TEST(Vst3Factory, EachClassAnswersItsInterfacesAndNoOther) {
    const Vst3Module& module = vst3Module();
    const struct {
        const Uid& cid;
        std::vector<Uid> answers, refuses;
    } cases[] = {
        {kProcessorCid,
         {IComponent::iid, IAudioProcessor::iid, IProcessContextRequirements::iid, IConnectionPoint::iid,
          IPluginBase::iid, FUnknown::iid},
         {IEditController::iid, IUnitInfo::iid, IBStream::iid}},
        {kControllerCid,
         {IEditController::iid, IUnitInfo::iid, IConnectionPoint::iid, IPluginBase::iid, FUnknown::iid},
         {IComponent::iid, IAudioProcessor::iid, IProcessContextRequirements::iid, IBStream::iid}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vst3UidText(c.cid));
        for (const Uid& iid : c.answers) {
            void* object = nullptr;
            ASSERT_EQ(module.factory()->createInstance(c.cid, iid, &object), kResultOk) << vst3UidText(iid);
            ASSERT_NE(object, nullptr);
            static_cast<FUnknown*>(object)->release();
        }
        for (const Uid& iid : c.refuses) {
            void* object = reinterpret_cast<void*>(1);
            EXPECT_NE(module.factory()->createInstance(c.cid, iid, &object), kResultOk) << vst3UidText(iid);
            EXPECT_EQ(object, nullptr);
        }
    }
    void* object = reinterpret_cast<void*>(1);
    const Uid unknown = inlineUid(1, 2, 3, 4);
    EXPECT_NE(module.factory()->createInstance(unknown, FUnknown::iid, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
}

TEST(Vst3Factory, BothSidesWorkThroughARelayedConnection) {
    Vst3Effect relayed(Vst3Instance::Connection::Relayed);
    ASSERT_TRUE(relayed.instance.ok()) << relayed.instance.error();
    EXPECT_FALSE(relayed.instance.singleObject);
    TUID controller{};
    ASSERT_EQ(relayed.instance.component->getControllerClassId(controller), kResultOk);
    EXPECT_TRUE(sameUid(controller, kControllerCid));
}

// ---- Buses, arrangements, sample sizes ---------------------------------------

TEST_F(Vst3ModuleTest, OneStereoMainBusEachWayAndNoEventBuses) {
    for (BusDirection direction : {kInput, kOutput}) {
        const std::vector<BusInfo> list = instance.buses(direction);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].channelCount, 2);
        EXPECT_EQ(list[0].busType, kMain);
        EXPECT_EQ(list[0].flags & BusInfo::kDefaultActive, BusInfo::kDefaultActive);
        EXPECT_EQ(vst3Text(list[0].name, 128), direction == kInput ? "Input" : "Output");
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(instance.processor->getBusArrangement(direction, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, SpeakerArr::kStereo);
        EXPECT_EQ(instance.eventBusCount(direction), 0);
    }
}

TEST_F(Vst3ModuleTest, StereoAndMonoArrangementsAreAcceptedOthersRefusedAndNothingChanged) {
    constexpr SpeakerArrangement k51 = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs;
    const struct {
        const char* name;
        std::vector<SpeakerArrangement> ins, outs;
        bool accepted;
    } cases[] = {
        {"mono", {SpeakerArr::kMono}, {SpeakerArr::kMono}, true},
        {"stereo", {SpeakerArr::kStereo}, {SpeakerArr::kStereo}, true},
        {"mono in, stereo out", {SpeakerArr::kMono}, {SpeakerArr::kStereo}, false},
        {"stereo in, mono out", {SpeakerArr::kStereo}, {SpeakerArr::kMono}, false},
        {"left alone", {kSpeakerL}, {kSpeakerL}, false},
        {"5.1", {k51}, {k51}, false},
        {"empty", {SpeakerArr::kEmpty}, {SpeakerArr::kEmpty}, false},
        {"no buses", {}, {}, false},
        {"two inputs", {SpeakerArr::kStereo, SpeakerArr::kStereo}, {SpeakerArr::kStereo}, false},
        {"mono again", {SpeakerArr::kMono}, {SpeakerArr::kMono}, true},
        {"stereo in, 5.1 out", {SpeakerArr::kStereo}, {k51}, false},
    };
    SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
        const tresult result = instance.processor->setBusArrangements(
            ins.empty() ? nullptr : ins.data(), static_cast<int32>(ins.size()), outs.empty() ? nullptr : outs.data(),
            static_cast<int32>(outs.size()));
        EXPECT_EQ(result, c.accepted ? kResultOk : kResultFalse);
        if (c.accepted) {
            in = c.ins[0];
            out = c.outs[0];
        }
        SpeakerArrangement nowIn = 0, nowOut = 0;
        ASSERT_EQ(instance.processor->getBusArrangement(kInput, 0, nowIn), kResultOk);
        ASSERT_EQ(instance.processor->getBusArrangement(kOutput, 0, nowOut), kResultOk);
        EXPECT_EQ(nowIn, in);
        EXPECT_EQ(nowOut, out);
        const std::vector<BusInfo> inBus = instance.buses(kInput), outBus = instance.buses(kOutput);
        ASSERT_EQ(inBus.size(), 1u);
        ASSERT_EQ(outBus.size(), 1u);
        EXPECT_EQ(inBus[0].channelCount, SpeakerArr::getChannelCount(in));
        EXPECT_EQ(outBus[0].channelCount, SpeakerArr::getChannelCount(out));
    }
}

TEST_F(Vst3ModuleTest, ThirtyTwoBitSamplesOnly) {
    EXPECT_EQ(instance.processor->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(instance.processor->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup{kRealtime, kSample64, 512, 44100.0};
    EXPECT_NE(instance.processor->setupProcessing(setup), kResultOk);
    setup.symbolicSampleSize = kSample32;
    EXPECT_EQ(instance.processor->setupProcessing(setup), kResultOk);
}

TEST_F(Vst3ModuleTest, NoLatencyNoTail) {
    EXPECT_EQ(instance.processor->getLatencySamples(), 0u);
    EXPECT_EQ(instance.processor->getTailSamples(), 0u);
    ASSERT_TRUE(instance.activate(96000.0, 256));
    EXPECT_EQ(instance.processor->getLatencySamples(), 0u);
    EXPECT_EQ(instance.processor->getTailSamples(), 0u);
}

// ---- Parameters --------------------------------------------------------------

TEST_F(Vst3ModuleTest, ParameterInfosFollowThePlugInsTable) {
    const std::vector<ParameterInfo> list = instance.parameters();
    ASSERT_EQ(list.size(), 12u);
    for (int i = 0; i < kParameters; ++i) {
        SCOPED_TRACE(i);
        const dvq::ParameterInfo& table = dvq::parameterInfo(i);
        const ParameterInfo& p = list[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.id, static_cast<ParamID>(i));
        EXPECT_EQ(vst3Text(p.title, 128), table.name);
        const bool continuous = table.kind == dvq::ParameterKind::Continuous;
        EXPECT_EQ(p.stepCount, continuous ? 0 : table.readingCount - 1);
        EXPECT_EQ(p.defaultNormalizedValue, normalized(dvq::FactoryPresets[0][i]));
        EXPECT_EQ(p.unitId, kRootUnitId);
        EXPECT_TRUE(p.flags & ParameterInfo::kCanAutomate);
        EXPECT_FALSE(p.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden | ParameterInfo::kIsProgramChange));
        EXPECT_EQ((p.flags & ParameterInfo::kIsList) != 0, table.kind == dvq::ParameterKind::Enumeration);
        EXPECT_EQ(instance.controller->getParamNormalized(p.id), p.defaultNormalizedValue);
    }
    const ParameterInfo& program = list[8];
    EXPECT_EQ(program.id, kProgramParam);
    EXPECT_EQ(program.stepCount, dvq::kNumPrograms - 1);
    EXPECT_TRUE(program.flags & ParameterInfo::kIsProgramChange);
    EXPECT_TRUE(program.flags & ParameterInfo::kIsList);
    for (std::size_t k = 0; k < 3; ++k) {
        const ParameterInfo& meter = list[9 + k];
        SCOPED_TRACE(meter.id);
        EXPECT_EQ(meter.id, kMeterIds[k]);
        EXPECT_TRUE(meter.flags & ParameterInfo::kIsReadOnly);
        EXPECT_TRUE(meter.flags & ParameterInfo::kIsHidden);
        EXPECT_FALSE(meter.flags & ParameterInfo::kCanAutomate);
    }
    ParameterInfo none{};
    EXPECT_NE(instance.controller->getParameterInfo(12, none), kResultOk);
    EXPECT_NE(instance.controller->getParameterInfo(-1, none), kResultOk);
}

// Each reading's text and back; continuous values' texts as the plug-in
// writes them, and those texts read back to the value's own text.
TEST_F(Vst3ModuleTest, TextsGoBothWaysAsThePlugInWritesAndReadsThem) {
    for (int i = 0; i < kParameters; ++i) {
        const dvq::ParameterInfo& table = dvq::parameterInfo(i);
        SCOPED_TRACE(table.name);
        std::vector<float> values;
        if (table.kind == dvq::ParameterKind::Continuous) values = {0.0f, 0.125f, 0.5f, 0.77f, 1.0f};
        else
            for (int r = 0; r < table.readingCount; ++r) values.push_back(dvq::readingValue(table, r));
        for (float value : values) {
            char expected[64] = {};
            dvq::writeDisplayText(i, value, expected);
            const std::string text = instance.valueText(static_cast<ParamID>(i), normalized(value));
            EXPECT_EQ(text, expected) << value;
            ParamValue back = -1.0;
            ASSERT_TRUE(instance.textValue(static_cast<ParamID>(i), text, back)) << text;
            float parsed = -1.0f;
            ASSERT_TRUE(dvq::parseDisplayText(i, text.c_str(), parsed));
            EXPECT_EQ(back, normalized(parsed)) << text;
            if (table.kind != dvq::ParameterKind::Continuous) {
                EXPECT_EQ(back, normalized(value)) << text;
                const int reading = static_cast<int>(std::lround(value * static_cast<float>(table.readingCount - 1)));
                EXPECT_EQ(instance.controller->normalizedParamToPlain(static_cast<ParamID>(i), normalized(value)),
                          static_cast<double>(reading));
            } else {
                EXPECT_EQ(instance.controller->normalizedParamToPlain(static_cast<ParamID>(i), normalized(value)),
                          normalized(value));
            }
        }
        ParamValue untouched = 0.25;
        EXPECT_FALSE(instance.textValue(static_cast<ParamID>(i), "no such reading", untouched));
    }
    for (int p = 0; p < dvq::kNumPrograms; ++p) {
        EXPECT_EQ(instance.valueText(kProgramParam, p / 9.0), programName(p));
        EXPECT_EQ(instance.controller->normalizedParamToPlain(kProgramParam, p / 9.0), static_cast<double>(p));
    }
    ParamValue value = 0;
    EXPECT_FALSE(instance.textValue(999, "1", value)) << "an unknown id";
}

// The program parameter set on the controller loads that program's values
// there, as the processor does in process().
TEST_F(Vst3ModuleTest, TheProgramParameterLoadsAProgramsValues) {
    for (int p : {4, 0, 9, 2}) {
        SCOPED_TRACE(p);
        ASSERT_EQ(instance.controller->setParamNormalized(kProgramParam, p / 9.0), kResultOk);
        EXPECT_EQ(normalizedValues(instance), asNormalized(programValues(p)));
        EXPECT_NEAR(instance.controller->getParamNormalized(kProgramParam), p / 9.0, 1e-12);
    }
}

TEST_F(Vst3ModuleTest, ProgramListAndNames) {
    ASSERT_NE(instance.unitInfo, nullptr);
    ASSERT_EQ(instance.unitInfo->getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(instance.unitInfo->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(vst3Text(unit.name, 128), "Root");
    EXPECT_EQ(unit.programListId, 1);
    ASSERT_EQ(instance.unitInfo->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(instance.unitInfo->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 1);
    EXPECT_EQ(vst3Text(list.name, 128), "Factory programs");
    EXPECT_EQ(list.programCount, dvq::kNumPrograms);
    for (int p = 0; p < dvq::kNumPrograms; ++p) {
        String128 name{};
        ASSERT_EQ(instance.unitInfo->getProgramName(1, p, name), kResultOk);
        EXPECT_EQ(vst3Text(name, 128), programName(p));
    }
    String128 name{};
    EXPECT_NE(instance.unitInfo->getProgramName(1, dvq::kNumPrograms, name), kResultOk);
    EXPECT_NE(instance.unitInfo->getProgramName(1, -1, name), kResultOk);
    EXPECT_NE(instance.unitInfo->getProgramName(2, 0, name), kResultOk);
    EXPECT_NE(instance.unitInfo->getProgramListInfo(1, list), kResultOk);
}

// ---- State -------------------------------------------------------------------

// The processor's state, set on another instance, gives its controller the
// same values through setComponentState; its own state then reads the same.
TEST_F(Vst3ModuleTest, ProcessorStateRoundTripsAndReachesTheController) {
    Values values = programValues(3);
    values[0] = 0.3125f;
    values[kChanSelect] = 1.0f;
    const std::string bytes = stateWith(values);
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(chunk);
        Vst3Effect other;
        ASSERT_TRUE(other.instance.ok());
        ASSERT_EQ(other.instance.loadComponentState(bytes, chunk), kResultOk);
        EXPECT_EQ(normalizedValues(other.instance), asNormalized(values)) << "the controller has the values";
        std::string again;
        ASSERT_TRUE(other.instance.saveComponentState(again));
        EXPECT_EQ(again, bytes);
        // A controller given the state directly says the same.
        Vst3MemoryStream stream(bytes, chunk);
        EXPECT_EQ(instance.controller->setComponentState(&stream), kResultOk);
        EXPECT_EQ(normalizedValues(instance), asNormalized(values));
    }
}

// The controller's own record: its tag, version 2 and the panel size the
// user chose (0 follows the host), little-endian words; version 1, without
// the size, loads as following the host.
std::string controllerRecord(std::uint32_t version, std::uint32_t percent) {
    std::string bytes = "GmkDVQed";
    for (std::uint32_t word : {version, percent})
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>(word >> (8 * k));
    return version == 1 ? bytes.substr(0, 12) : bytes;
}

TEST_F(Vst3ModuleTest, ControllerStateRoundTrips) {
    std::string bytes;
    ASSERT_TRUE(instance.saveControllerState(bytes));
    EXPECT_EQ(bytes, controllerRecord(2, 0));
    for (std::uint32_t percent : {100u, 150u, 200u, 300u, 0u}) {
        for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
            EXPECT_EQ(instance.loadControllerState(controllerRecord(2, percent), chunk), kResultOk) << percent;
            ASSERT_TRUE(instance.saveControllerState(bytes));
            EXPECT_EQ(bytes, controllerRecord(2, percent));
        }
    }
    ASSERT_EQ(instance.loadControllerState(controllerRecord(2, 150)), kResultOk);
    EXPECT_EQ(instance.loadControllerState(controllerRecord(1, 0)), kResultOk);
    ASSERT_TRUE(instance.saveControllerState(bytes));
    EXPECT_EQ(bytes, controllerRecord(2, 0)) << "a version 1 record follows the host";
}

// The processor's record carries its instance's panel word; the controller,
// whose own record keeps the user's choice, leaves it aside.
TEST_F(Vst3ModuleTest, TheProcessorsPanelWordStaysWithTheProcessor) {
    ASSERT_EQ(instance.loadControllerState(controllerRecord(2, 200)), kResultOk);
    std::string processor = stateWith(programValues(1));
    processor[kPanelAt] = static_cast<char>(150);
    ASSERT_EQ(instance.loadComponentState(processor), kResultOk);
    std::string bytes;
    ASSERT_TRUE(instance.saveComponentState(bytes));
    EXPECT_EQ(bytes, processor) << "the processor's instance holds 150";
    ASSERT_TRUE(instance.saveControllerState(bytes));
    EXPECT_EQ(bytes, controllerRecord(2, 200));
}

TEST_F(Vst3ModuleTest, BadStateIsRefusedOnBothSidesAndChangesNothing) {
    Values values = programValues(2);
    values[1] = 0.625f;
    const std::string good = stateWith(values);
    ASSERT_EQ(instance.loadComponentState(good), kResultOk);
    auto changed = [&](std::size_t at, char byte) {
        std::string bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    auto withValue = [&](int index, float value) {
        std::string bytes = good;
        std::memcpy(&bytes[kValuesAt + 4 * static_cast<std::size_t>(index)], &value, 4);  // little-endian targets
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short by one", good.substr(0, good.size() - 1)},
        {"the tag alone", good.substr(0, 8)},
        {"long by one", good + std::string(1, '\0')},
        {"two states", good + good},
        {"flipped tag", changed(0, 'g')},
        {"version 3", changed(kVersionAt, 3)},
        {"version 1 of the later size", changed(kVersionAt, 1)},
        {"panel size 250 %", changed(kPanelAt, static_cast<char>(250))},
        {"version 0", changed(kVersionAt, 0)},
        {"program 10", changed(kProgramAt, 10)},
        {"program -1", changed(kProgramAt + 3, static_cast<char>(0xFF))},
        {"value above 1", withValue(0, 1.5f)},
        {"value below 0", withValue(4, -0.25f)},
        {"NaN value", withValue(kChanSelect, std::nanf(""))},
        {"name without terminator", [&] {
             std::string bytes = good;
             for (std::size_t k = 0; k < 24; ++k) bytes[kNamesAt + k] = 'x';
             return bytes;
         }()},
        {"controller's record", [&] {
             std::string bytes;
             EXPECT_TRUE(instance.saveControllerState(bytes));
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk : {SIZE_MAX, std::size_t{5}}) {
            Vst3MemoryStream processorStream(c.bytes, chunk), controllerStream(c.bytes, chunk);
            EXPECT_EQ(instance.component->setState(&processorStream), kResultFalse);
            EXPECT_EQ(instance.controller->setComponentState(&controllerStream), kResultFalse);
            std::string now;
            ASSERT_TRUE(instance.saveComponentState(now));
            EXPECT_EQ(now, good) << "the processor kept its state";
            EXPECT_EQ(normalizedValues(instance), asNormalized(values)) << "the controller kept its values";
        }
    }
    // The controller's own record, damaged.
    std::string editor;
    ASSERT_TRUE(instance.saveControllerState(editor));
    ASSERT_EQ(instance.loadControllerState(controllerRecord(2, 150)), kResultOk);
    ASSERT_TRUE(instance.saveControllerState(editor));
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"empty", ""},
        {"short by one", editor.substr(0, 15)},
        {"long by one", editor + "x"},
        {"flipped tag", "GmkDVQeD" + editor.substr(8)},
        {"version 2 without its size", editor.substr(0, 12)},
        {"version 1 with a size", controllerRecord(1, 0) + std::string(4, '\0')},
        {"version 0", controllerRecord(0, 0)},
        {"version 3", controllerRecord(3, 0)},
        {"panel size 250 %", controllerRecord(2, 250)},
        {"panel size -100 %", controllerRecord(2, static_cast<std::uint32_t>(-100))},
        {"the processor's record", good},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(instance.loadControllerState(c.bytes), kResultFalse) << c.name;
        std::string now;
        ASSERT_TRUE(instance.saveControllerState(now));
        EXPECT_EQ(now, editor);
    }
}

// ---- Processing --------------------------------------------------------------

// Meters as output changes, one point at offset 0 each block when the host
// gives a list; none asked when it gives none.
TEST_F(Vst3ModuleTest, MetersArriveAsOutputChangesEachBlock) {
    ASSERT_TRUE(instance.activate(44100.0, 512));
    const Stereo input = hotSignal(512 * 4, 3);
    std::vector<float> left(512), right(512);
    Vst3ParameterChanges meters;
    for (int block = 0; block < 4; ++block) {
        float* ins[2] = {const_cast<float*>(&input.left[512 * block]), const_cast<float*>(&input.right[512 * block])};
        float* outs[2] = {left.data(), right.data()};
        ASSERT_EQ(instance.process(ins, 2, outs, 2, 512, nullptr, &meters), kResultOk);
        for (ParamID id : kMeterIds) {
            SCOPED_TRACE(id);
            Vst3ParamValueQueue* queue = meters.find(id);
            ASSERT_NE(queue, nullptr);
            ASSERT_EQ(queue->getPointCount(), 1);
            int32 offset = -1;
            ParamValue value = -1;
            ASSERT_EQ(queue->getPoint(0, offset, value), kResultOk);
            EXPECT_EQ(offset, 0);
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
        }
    }
    instance.offerOutputChanges = false;
    float* ins[2] = {const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data())};
    float* outs[2] = {left.data(), right.data()};
    EXPECT_EQ(instance.process(ins, 2, outs, 2, 512), kResultOk) << "no output list";
    EXPECT_EQ(instance.lastProcessData.outputParameterChanges, nullptr);
}

TEST_F(Vst3ModuleTest, SilentInputGivesSilentOutputFlaggedSo) {
    ASSERT_TRUE(instance.activate(44100.0, 256));
    std::vector<float> zeros(256, 0.0f), left(256, 1.0f), right(256, 1.0f);
    float* ins[2] = {zeros.data(), zeros.data()};
    float* outs[2] = {left.data(), right.data()};
    ASSERT_EQ(instance.process(ins, 2, outs, 2, 256, nullptr, nullptr, 3), kResultOk);
    EXPECT_EQ(instance.outputSilenceFlags(), 3u);
    EXPECT_EQ(left, zeros);
    EXPECT_EQ(right, zeros);
    const Stereo input = hotSignal(256, 9);
    float* loud[2] = {const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data())};
    ASSERT_EQ(instance.process(loud, 2, outs, 2, 256), kResultOk);
    EXPECT_EQ(instance.outputSilenceFlags(), 0u);
}

TEST_F(Vst3ModuleTest, ZeroFramesAndRepeatedActivationAreHarmless) {
    for (double rate : {44100.0, 96000.0, 44100.0}) {
        ASSERT_TRUE(instance.activate(rate, 64));
        float* none[2] = {nullptr, nullptr};
        EXPECT_EQ(instance.process(none, 2, none, 2, 0), kResultOk);
        instance.deactivate();
    }
}

// A point on the program-change parameter loads that factory program's
// values at its offset: the VST 2.4 module gets each value set between two
// blocks cut there. Inside a block, at a block's start, and twice in a block.
TEST(Vst3Render, TheProgramChangeParameterLoadsAProgramAtItsOffset) {
    const Stereo input = hotSignal(20000, 29);
    struct Jump {
        std::size_t frame;
        int program;
    };
    const std::vector<std::vector<Jump>> cases = {
        {{3001, 4}}, {{4096, 1}}, {{700, 3}, {900, 0}}, {{1, 2}, {12345, 4}, {19999, 1}}};
    for (const std::vector<Jump>& jumps : cases) {
        SCOPED_TRACE("first jump at " + std::to_string(jumps[0].frame) + " to " + std::to_string(jumps[0].program));
        Schedule vst;
        vst.blocks = {512, 333};
        for (const Jump& jump : jumps)
            for (int i = 0; i < kParameters; ++i) vst.changes.push_back({jump.frame, i, programValues(jump.program)[i]});
        const Stereo expected = renderVst(input, programValues(0), vst);
        // The same jumps as points on the program parameter; its normalized
        // value is program / 9, cut back to the program's index.
        Vst3Effect effect;
        Vst3Instance& instance = effect.instance;
        ASSERT_TRUE(instance.ok()) << instance.error();
        Stereo output{std::vector<float>(input.frames()), std::vector<float>(input.frames())};
        ASSERT_TRUE(instance.activate(vst.rate, static_cast<int32>(vst.maxBlock())));
        Vst3ParameterChanges changes;
        std::size_t next = 0;
        for (std::size_t done = 0, b = 0; done < input.frames(); ++b) {
            const std::size_t end = std::min(input.frames(), done + vst.blocks[b % vst.blocks.size()]);
            changes.clear();
            if (b == 0) addValues(changes, 0, programValues(0));
            for (; next < jumps.size() && jumps[next].frame < end; ++next)
                ASSERT_TRUE(changes.add(kProgramParam, static_cast<int32>(jumps[next].frame - done),
                                        jumps[next].program / 9.0));
            float* ins[2] = {const_cast<float*>(&input.left[done]), const_cast<float*>(&input.right[done])};
            float* outs[2] = {&output.left[done], &output.right[done]};
            ASSERT_EQ(instance.process(ins, 2, outs, 2, static_cast<int32>(end - done), &changes), kResultOk);
            done = end;
        }
        instance.deactivate();
        expectSameBits(output, expected);
    }
}

}  // namespace
}  // namespace vst3_test
