// Our VST 3 host on known-good peers (Debian's zam-plugins bundles, where
// installed), so that a fault the module tests find is the module's and not
// the host's; and the host objects of our own on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vst3_module.h"

namespace {

using namespace vst3;

// Looks in one fixed system folder and keeps the order of the names. An empty result is a normal
// outcome, which the peer fixture turns into a skip.
std::vector<std::string> peerBundles() {
    std::vector<std::string> found;
    for (const char* name : {"ZamComp", "ZamCompX2", "ZaMaximX2"}) {
        const std::string path = std::string("/usr/lib/vst3/") + name + ".vst3";
        std::error_code error;
        // The error_code overload reports a path that can't be examined as false instead of
        // throwing.
        if (std::filesystem::is_directory(path, error)) found.push_back(path);
    }
    return found;
}

// Reads, writes and seeks share one position. The write leaves it at 6, so the test must seek back
// before it can read: from 2, a request for 8 bytes finds only the 4 that remain.
TEST(Vst3HostObjects, MemoryStreamReadsWritesAndSeeksAsAFileDoes) {
    Vst3MemoryStream stream;
    char text[] = "abcdef";
    int32 n = -1;
    ASSERT_EQ(stream.write(text, 6, &n), kResultOk);
    EXPECT_EQ(n, 6);
    int64 at = -1;
    ASSERT_EQ(stream.seek(2, IBStream::kIBSeekSet, &at), kResultOk);
    EXPECT_EQ(at, 2);
    // Zeroed so that the four bytes read end in a terminator for the string comparison.
    char back[8] = {};
    ASSERT_EQ(stream.read(back, 8, &n), kResultOk);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(back, "cdef");
    // The end shows in the count, not in the result code: a read there still succeeds, and a
    // caller that loops must stop on 0.
    ASSERT_EQ(stream.read(back, 8, &n), kResultOk);
    EXPECT_EQ(n, 0) << "reading at the end gives nothing";
    EXPECT_EQ(stream.seek(-1, IBStream::kIBSeekSet, &at), kInvalidArgument);
    // An offset from the end is added to the length: 6 - 1 = 5.
    ASSERT_EQ(stream.seek(-1, IBStream::kIBSeekEnd, &at), kResultOk);
    EXPECT_EQ(at, 5);
    ASSERT_EQ(stream.tell(&at), kResultOk);
    EXPECT_EQ(at, 5);
    // A short read is not the end here: 10 bytes are held, 8 asked for and 3 given, so a reader
    // has to loop until it gets 0.
    Vst3MemoryStream chunked(std::string("0123456789"), 3);
    ASSERT_EQ(chunked.read(back, 8, &n), kResultOk);
    EXPECT_EQ(n, 3) << "a chunked stream hands out at most its chunk";
}

TEST(Vst3HostObjects, ParameterChangesKeepOneQueuePerIdAndPointsInOrder) {
    Vst3ParameterChanges changes;
    int32 index = -1;
    IParamValueQueue* a = changes.addParameterData(3, index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes.addParameterData(3, index), a);
    // The pointer a is used again after this second queue is added, so a queue must keep its
    // address when the list grows.
    IParamValueQueue* b = changes.addParameterData(5, index);
    EXPECT_EQ(b, changes.getParameterData(1));
    EXPECT_EQ(changes.getParameterCount(), 2);
    ASSERT_EQ(a->addPoint(0, 0.25, index), kResultOk);
    ASSERT_EQ(a->addPoint(10, 0.5, index), kResultOk);
    // The same offset again overwrites slot 1, so 0.5 becomes 0.75 and the count stays 2. The
    // earlier offset 4 is then refused and leaves both points as they were.
    ASSERT_EQ(a->addPoint(10, 0.75, index), kResultOk);
    EXPECT_EQ(index, 1) << "a point at an offset already held replaces it";
    EXPECT_EQ(a->addPoint(4, 0.1, index), kInvalidArgument) << "points go in offset order";
    EXPECT_EQ(a->getPointCount(), 2);
    int32 offset = -1;
    ParamValue value = -1;
    ASSERT_EQ(a->getPoint(1, offset, value), kResultOk);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(value, 0.75);
    EXPECT_EQ(a->getPoint(2, offset, value), kResultFalse);
    // The offsets rise by one from 0, so no point replaces another and each takes a slot of its
    // own until the queue is full.
    for (int i = 0; i < Vst3ParamValueQueue::kCapacity; ++i) changes.add(9, i, 0.0);
    EXPECT_FALSE(changes.add(9, 1000, 0.0)) << "a full queue says so";
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    EXPECT_EQ(changes.getParameterData(0), nullptr);
}

TEST(Vst3HostObjects, TheApplicationMakesMessagesThatCarryTheirAttributes) {
    Vst3HostApplication host;
    String128 name{};
    ASSERT_EQ(host.getName(name), kResultOk);
    EXPECT_FALSE(vst3Text(name, 128).empty());
    void* object = nullptr;
    // A TUID is a plain 16-byte array and can't be assigned, so the ids are copied in.
    TUID message, attributes;
    std::memcpy(message, IMessage::iid.bytes, 16);
    std::memcpy(attributes, IAttributeList::iid.bytes, 16);
    // The first id names the class to make and the second the interface wanted; for a message they
    // are the same.
    ASSERT_EQ(host.createInstance(message, message, &object), kResultOk);
    auto* m = static_cast<IMessage*>(object);
    m->setMessageID("hello");
    EXPECT_STREQ(m->getMessageID(), "hello");
    IAttributeList* list = m->getAttributes();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->setInt("n", -5), kResultOk);
    EXPECT_EQ(list->setBinary("b", "xyz", 3), kResultOk);
    const std::u16string wide = vst3Utf16("Grüße");
    EXPECT_EQ(list->setString("s", wide.c_str()), kResultOk);
    int64 n = 0;
    EXPECT_EQ(list->getInt("n", n), kResultOk);
    EXPECT_EQ(n, -5);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(list->getBinary("b", data, size), kResultOk);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "xyz");
    TChar back[4];
    // The size is in bytes, not characters: 8 bytes hold four UTF-16 units, which leaves three for
    // text and one for the terminator.
    ASSERT_EQ(list->getString("s", back, sizeof(back)), kResultOk);
    EXPECT_EQ(vst3Text(back, 4), "Grü") << "cut to the bytes given, terminated";
    double f = 0;
    // The value was stored as an integer, and asking for it as a float fails rather than converts.
    EXPECT_EQ(list->getFloat("n", f), kResultFalse);
    // A count of 0 shows the caller held the only reference. The list and the data got from the
    // message are not used after this.
    EXPECT_EQ(m->release(), 0u);
    EXPECT_EQ(host.createInstance(attributes, message, &object), kResultFalse);
}

TEST(Vst3HostObjects, TextsGoBothWays) {
    char16 field[8];
    // Eight units hold seven characters and the terminator, so the text is cut after the 4.
    vst3CopyText("Ratio 4:1 and more", field, 8);
    EXPECT_EQ(vst3Text(field, 8), "Ratio 4");
    EXPECT_EQ(vst3Text(vst3Utf16("dB µs €").c_str(), 64), "dB µs €");
    const Uid id = inlineUid(0x01234567, 0x89ABCDEF, 0x00112233, 0x44556677);
    EXPECT_EQ(vst3UidText(id), "0123456789ABCDEF0011223344556677");
}

TEST(Vst3HostObjects, ABundleNamesItsBinaryForThisPlatform) {
    const std::string expected = std::string("/x/Name.vst3/Contents/") + vst3ArchitectureFolder() +
#if defined(_WIN32)
                                 "/Name.vst3";
#else
                                 "/Name.so";
#endif
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dvq-vst3-host-test" / "Name.vst3";
    // The folder has to exist, because a path that is no bundle folder comes back unchanged, as
    // the last check shows. No binary is put in it, so the path is formed without one.
    std::filesystem::create_directories(folder);
    const std::string got = vst3BinaryPath(folder.string());
    // Only the tails are compared, since the temporary folder differs between machines. Dropping
    // the two characters "/x" from the expected path leaves the part from "/Name.vst3" on.
    EXPECT_EQ(got.substr(got.size() - expected.size() + 2), expected.substr(2));
    EXPECT_EQ(vst3BinaryPath(folder.string() + "/"), got) << "a trailing separator names the same bundle";
    EXPECT_EQ(vst3BinaryPath("/no/such/file.so"), "/no/such/file.so");
    std::filesystem::remove_all(folder.parent_path());
}

class Vst3HostOnPeers : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests may count on at least
    // one bundle.
    void SetUp() override {
        bundles = peerBundles();
        if (bundles.empty()) GTEST_SKIP() << "no zam-plugins VST 3 bundles installed";
    }
    std::vector<std::string> bundles;
};

TEST_F(Vst3HostOnPeers, LoadsEachBundleAndListsItsClasses) {
    for (const std::string& bundle : bundles) {
        SCOPED_TRACE(bundle);
        Vst3Module module;
        ASSERT_TRUE(module.load(bundle)) << module.error();
        EXPECT_TRUE(module.hadEntryHook());
        PFactoryInfo info{};
        ASSERT_EQ(module.factory()->getFactoryInfo(&info), kResultOk);
        EXPECT_FALSE(vst3Text8(info.vendor, sizeof(info.vendor)).empty());
        Uid cid{};
        EXPECT_TRUE(module.findClass(kVstAudioEffectClass, cid));
        // The exit result is read only after the unload, and the factory pointer must not be used
        // past this point.
        module.unload();
        EXPECT_TRUE(module.lastExitResult());
    }
}

// Each peer processes audio through our buffers and parameter changes, and
// its state goes out and back in; the same input and state give the same
// output in a second instance.
TEST_F(Vst3HostOnPeers, ProcessesAudioAndRoundTripsItsState) {
    for (const std::string& bundle : bundles) {
        for (auto connection : {Vst3Instance::Connection::Direct, Vst3Instance::Connection::Relayed}) {
            SCOPED_TRACE(bundle + (connection == Vst3Instance::Connection::Direct ? " direct" : " relayed"));
            // Declared before the host and the instances, so it is destroyed after them and the
            // peer's code stays loaded while they are torn down.
            Vst3Module module;
            ASSERT_TRUE(module.load(bundle)) << module.error();
            Vst3HostApplication host;
            // 4096 frames are exactly eight blocks of 512, so no block runs past the end of the
            // buffers.
            std::vector<float> left(4096), right(4096);
            for (std::size_t i = 0; i < left.size(); ++i) {
                left[i] = 0.9f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
                right[i] = 0.5f * left[i];
            }
            auto render = [&](Vst3Instance& instance, std::vector<float>& outLeft, std::vector<float>& outRight) {
                ASSERT_TRUE(instance.activate(48000.0, 512)) << instance.error();
                for (std::size_t at = 0; at < left.size(); at += 512) {
                    float* ins[2] = {&left[at], &right[at]};
                    float* outs[2] = {&outLeft[at], &outRight[at]};
                    // The input count follows the peer's first bus: none gives 0, a mono bus takes
                    // the left channel alone, and more than two are capped at the two pointers
                    // there are.
                    const int channels = instance.buses(kInput).empty() ? 0 : instance.buses(kInput)[0].channelCount;
                    ASSERT_EQ(instance.process(ins, std::min(channels, 2), outs, 2, 512), kResultOk);
                }
                instance.deactivate();
            };
            std::string state;
            std::vector<float> a(left.size()), b(left.size()), c(left.size()), d(left.size());
            {
                // The inner scope ends this instance before the second is made, so only the saved
                // state and the rendered output pass on.
                Vst3Instance instance(module, host, nullptr, connection);
                ASSERT_TRUE(instance.ok()) << instance.error();
                const std::vector<ParameterInfo> params = instance.parameters();
                ASSERT_FALSE(params.empty());
                // A parameter moved, through the controller and the processor alike.
                const ParameterInfo& first = params[0];
                // Either choice lies at least 0.3 from the default, for example 0.5 goes to 0.8
                // and 0.7 to 0.2, so the state holds a value that a fresh instance would not have.
                const ParamValue moved = first.defaultNormalizedValue > 0.5 ? 0.2 : 0.8;
                instance.controller->setParamNormalized(first.id, moved);
                // Some peers keep their values in steps.
                EXPECT_NEAR(instance.controller->getParamNormalized(first.id), moved, 1e-3);
                EXPECT_FALSE(instance.valueText(first.id, moved).empty());
                ASSERT_TRUE(instance.activate(48000.0, 512));
                Vst3ParameterChanges changes;
                // Setting the controller doesn't hand the value to the processor here; it travels
                // as a point at offset 0 of one processed block, which must run before the state
                // is saved.
                changes.add(first.id, 0, moved);
                float* ins[2] = {left.data(), right.data()};
                float* outs[2] = {a.data(), b.data()};
                ASSERT_EQ(instance.process(ins, 2, outs, 2, 512, &changes), kResultOk);
                instance.deactivate();
                ASSERT_TRUE(instance.saveComponentState(state));
                EXPECT_FALSE(state.empty());
                // Renders from the start of the input and overwrites the block left in a and b.
                // The activation inside has to clear what that block left in the peer, or the
                // second instance could not match.
                render(instance, a, b);
            }
            Vst3Instance again(module, host, nullptr, connection);
            ASSERT_TRUE(again.ok()) << again.error();
            ASSERT_EQ(again.loadComponentState(state), kResultOk);
            render(again, c, d);
            // Vector equality allows no tolerance: every sample has to be equal.
            EXPECT_EQ(a, c);
            EXPECT_EQ(b, d);
            // Two silent renders would also compare equal, so the left output must hold some
            // signal.
            double energy = 0;
            for (float s : a) energy += static_cast<double>(s) * s;
            EXPECT_GT(energy, 0.0) << "the peer gave sound";
        }
    }
}

}  // namespace
