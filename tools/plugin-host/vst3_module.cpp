/*
 * Hosts a VST 3 plug-in from loading its binary to running audio blocks through it. The module
 * code finds and loads the library, runs its entry hook and keeps the factory, from which an
 * instance builds the processor and its controller. The small host objects (attribute lists,
 * messages, streams, parameter queues, component handler, plug frame) are what the plug-in calls
 * back into, and several record those calls for later inspection. An instance must be activated
 * before it can process, because activation sizes the buffers that process only points at.
 * Teardown runs in reverse: processing stops, the two sides are disconnected and released, and the
 * module drops its factories before the library goes.
 */
#include "vst3_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <poll.h>
#endif

using namespace vst3;

// ---- Text --------------------------------------------------------------------

std::string vst3Text(const char16* field, std::size_t capacity) {
    std::string text;
    for (std::size_t i = 0; i < capacity && field[i] != 0; ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(field[i]);
        // A high surrogate is joined with its partner only if that partner still lies inside the
        // field. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra increment
        // keeps the low half from being read again as a character of its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < capacity) {
            const std::uint32_t low = static_cast<std::uint16_t>(field[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // The code point's size picks the sequence length, with six payload bits in each
        // continuation byte. U+00E9 takes the second branch and becomes C3 A9, while U+1F600 takes
        // the last and becomes F0 9F 98 80.
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// The lead byte decides how many continuation bytes follow and which of its own bits count. The
// loop has no increment of its own because each character consumes a varying number of bytes.
std::u16string vst3Utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = b;
        int extra = 0;
        if (b >= 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            extra = 1;
        }
        ++i;
        // The size check ends a sequence cut off at the end of the text early instead of reading
        // past it.
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        // Values beyond 16 bits need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
        // bits give D83D and lower ten bits DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16>(0xD800 + (c >> 10));
            out += static_cast<char16>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16>(c);
        }
    }
    return out;
}

// Capacity counts UTF-16 units including the terminator, so at most capacity - 1 units of text
// fit: "hello" into a field of 4 leaves "hel" and a zero. With a capacity of 0 there is no room
// even for the terminator, and the field is left alone.
void vst3CopyText(const std::string& text, char16* field, std::size_t capacity) {
    if (capacity == 0) return;
    const std::u16string wide = vst3Utf16(text);
    const std::size_t n = std::min(wide.size(), capacity - 1);
    std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), field);
    field[n] = 0;
}

// The bounded length matters because a fixed-size field may be filled to its last byte with no
// terminator.
std::string vst3Text8(const char* field, std::size_t capacity) { return std::string(field, strnlen(field, capacity)); }

std::string vst3UidText(const char* id) {
    // The printed form is the four numbers; undo this platform's byte order.
    const auto* b = reinterpret_cast<const unsigned char*>(id);
    std::uint32_t l[4];
#if defined(_WIN32)
    // Here the first number is stored little-endian and the second as two little-endian 16-bit
    // halves, high half first. Bytes 01 02 03 04 05 06 07 08 therefore print as 04030201 06050807.
    // The last two numbers are big-endian.
    l[0] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    l[1] = static_cast<std::uint32_t>(b[4]) << 16 | static_cast<std::uint32_t>(b[5]) << 24 | b[6] | b[7] << 8;
    for (int k = 2; k < 4; ++k)
        l[k] = static_cast<std::uint32_t>(b[4 * k]) << 24 | b[4 * k + 1] << 16 | b[4 * k + 2] << 8 | b[4 * k + 3];
#else
    // On this side all four numbers are big-endian, so the digits follow the byte order in memory:
    // 01 02 03 04 prints as 01020304.
    for (int k = 0; k < 4; ++k)
        l[k] = static_cast<std::uint32_t>(b[4 * k]) << 24 | b[4 * k + 1] << 16 | b[4 * k + 2] << 8 | b[4 * k + 3];
#endif
    // The result is 32 hexadecimal digits plus a terminator, which fits in 40 bytes.
    char text[40];
    std::snprintf(text, sizeof(text), "%08X%08X%08X%08X", static_cast<unsigned>(l[0]), static_cast<unsigned>(l[1]),
                  static_cast<unsigned>(l[2]), static_cast<unsigned>(l[3]));
    return text;
}

// ---- Module ------------------------------------------------------------------

const char* vst3ArchitectureFolder() {
#if defined(_WIN32)
    // The host's own pointer size picks the folder, since a process can load only libraries of its
    // own width.
    return sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
#else
    return sizeof(void*) == 8 ? "x86_64-linux" : "i386-linux";
#endif
}

// Accepts either a bundle directory or a direct path to the binary. Anything that is not a
// directory, including a path that does not exist, comes back unchanged, so the failure shows up
// when the library is loaded.
std::string vst3BinaryPath(const std::string& bundleOrBinary) {
    namespace fs = std::filesystem;
    // Passing an error code selects the overload that reports a file system failure as "not a
    // directory" instead of throwing.
    std::error_code error;
    if (!fs::is_directory(fs::path(bundleOrBinary), error)) return bundleOrBinary;
    // "Name.vst3/", "x/../Name.vst3" and the like name the same bundle.
    fs::path bundle = fs::path(bundleOrBinary).lexically_normal();
    // Normalizing keeps a trailing slash, which leaves the last component empty. Without this step
    // the stem below would be empty too.
    if (!bundle.has_filename()) bundle = bundle.parent_path();
#if defined(_WIN32)
    const char* extension = ".vst3";
#else
    const char* extension = ".so";
#endif
    // On 64-bit Linux, "Synth.vst3/" resolves to "Synth.vst3/Contents/x86_64-linux/Synth.so".
    return (bundle / "Contents" / vst3ArchitectureFolder() / (bundle.stem().string() + extension)).string();
}

Vst3Module::~Vst3Module() { unload(); }

// Any module already held is unloaded first, so one object can be reused for several paths. On
// failure the reason is in lastError and the library has been let go.
bool Vst3Module::load(const std::string& path) {
    unload();
    binary = vst3BinaryPath(path);
    if (!lib.load(binary)) {
        lastError = lib.error();
        return false;
    }
    // The factory symbol is looked up before the entry hook runs, so a library that is no plug-in
    // is rejected without its module code being entered.
    auto getFactory = reinterpret_cast<GetFactoryProc>(lib.symbol(kGetFactoryEntryName));
    if (!getFactory) {
        lastError = binary + " is not a VST 3 module (no GetPluginFactory)";
        lib.unload();
        return false;
    }
#if defined(_WIN32)
    auto enter = reinterpret_cast<InitDllProc>(lib.symbol(kInitDllName));
    // The hook is optional: its absence is remembered in entryHook but does not fail the load.
    // Only a hook that exists and returns false does.
    entryHook = enter != nullptr;
    if (enter && !enter()) {
        lastError = binary + " refused InitDll";
        // The library is dropped directly rather than through unload(), which would call the exit
        // hook of a module whose entry did not succeed.
        lib.unload();
        return false;
    }
#else
    auto enter = reinterpret_cast<ModuleEntryProc>(lib.symbol(kModuleEntryName));
    entryHook = enter != nullptr;
    if (enter && !enter(lib.nativeHandle())) {
        lastError = binary + " refused ModuleEntry";
        // As with InitDll, a refused entry must not be followed by the exit hook, so the member
        // unload() is bypassed.
        lib.unload();
        return false;
    }
#endif
    pluginFactory = getFactory();
    if (!pluginFactory) {
        lastError = binary + " gave no factory";
        // By now any entry hook has succeeded, so the full unload() is used and the exit hook gets
        // its matching call.
        unload();
        return false;
    }
    // The newer factory interfaces are optional and their pointers stay null when the plug-in
    // lacks them. Each successful query adds a reference that unload() gives back.
    void* found = nullptr;
    if (pluginFactory->queryInterface(IPluginFactory2::iid, &found) == kResultOk && found)
        pluginFactory2 = static_cast<IPluginFactory2*>(found);
    found = nullptr;
    if (pluginFactory->queryInterface(IPluginFactory3::iid, &found) == kResultOk && found)
        pluginFactory3 = static_cast<IPluginFactory3*>(found);
    return true;
}

// Can be called repeatedly: null pointers are skipped and the exit hook runs only while a library
// is loaded.
void Vst3Module::unload() {
    // The factories' code lives inside the library, so they have to be released before the exit
    // hook and before the library is unmapped.
    if (pluginFactory3) pluginFactory3->release();
    if (pluginFactory2) pluginFactory2->release();
    if (pluginFactory) pluginFactory->release();
    pluginFactory = nullptr;
    pluginFactory2 = nullptr;
    pluginFactory3 = nullptr;
    if (lib.isLoaded()) {
        // A module without an exit hook counts as having left successfully; otherwise the hook's
        // own answer is kept.
        exitResult = true;
#if defined(_WIN32)
        if (auto leave = reinterpret_cast<ExitDllProc>(lib.symbol(kExitDllName))) exitResult = leave();
#else
        if (auto leave = reinterpret_cast<ModuleExitProc>(lib.symbol(kModuleExitName))) exitResult = leave();
#endif
        lib.unload();
    }
}

// Builds a fresh list from the factory on each call. A class whose basic info cannot be read is
// skipped, so positions in the list may differ from factory indices.
std::vector<Vst3Module::ClassEntry> Vst3Module::classes() const {
    std::vector<ClassEntry> list;
    if (!pluginFactory) return list;
    const int32 count = pluginFactory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassEntry entry;
        PClassInfo info{};
        if (pluginFactory->getClassInfo(i, &info) != kResultOk) continue;
        std::memcpy(entry.cid.bytes, info.cid, sizeof(TUID));
        entry.cardinality = info.cardinality;
        entry.category = vst3Text8(info.category, sizeof(info.category));
        entry.name = vst3Text8(info.name, sizeof(info.name));
        PClassInfo2 info2{};
        // The extended fields come from the second factory version under the same index. If it is
        // missing or refuses, hasInfo2 is not set here and the basic entry is still listed.
        if (pluginFactory2 && pluginFactory2->getClassInfo2(i, &info2) == kResultOk) {
            entry.hasInfo2 = true;
            entry.classFlags = info2.classFlags;
            entry.subCategories = vst3Text8(info2.subCategories, sizeof(info2.subCategories));
            entry.vendor = vst3Text8(info2.vendor, sizeof(info2.vendor));
            entry.version = vst3Text8(info2.version, sizeof(info2.version));
            entry.sdkVersion = vst3Text8(info2.sdkVersion, sizeof(info2.sdkVersion));
        }
        list.push_back(entry);
    }
    return list;
}

// The first class of the category in factory order wins. When none matches, cid is left as the
// caller passed it.
bool Vst3Module::findClass(const char* category, Uid& cid) const {
    for (const ClassEntry& entry : classes())
        if (entry.category == category) {
            cid = entry.cid;
            return true;
        }
    return false;
}

// ---- Messages and the application ------------------------------------------

namespace {
template <class Map, class Value>
tresult put(Map& map, const char* id, Value value) {
    // A null key is refused up front, since building a string from it would be undefined.
    // Exceptions from the insertion become a result code because the caller may be plug-in code
    // behind a binary interface.
    if (!id) return kInvalidArgument;
    try {
        map[id] = std::move(value);
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}
template <class Map>
auto lookup(Map& map, const char* id) -> decltype(&map.begin()->second) {
    // Returns a pointer into the map, or null for both a null key and an unknown one. Using find
    // rather than operator[] keeps a query from creating an entry.
    if (!id) return nullptr;
    auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}
}  // namespace

tresult Vst3AttributeList::setInt(AttrID id, int64 value) { return put(ints, id, value); }
// Each value type has its own map, so an integer and a float stored under the same ID do not
// replace each other. A miss leaves the caller's variable untouched.
tresult Vst3AttributeList::getInt(AttrID id, int64& value) {
    const auto* found = lookup(ints, id);
    if (!found) return kResultFalse;
    value = *found;
    return kResultOk;
}
tresult Vst3AttributeList::setFloat(AttrID id, double value) { return put(floats, id, value); }
tresult Vst3AttributeList::getFloat(AttrID id, double& value) {
    const auto* found = lookup(floats, id);
    if (!found) return kResultFalse;
    value = *found;
    return kResultOk;
}
tresult Vst3AttributeList::setString(AttrID id, const TChar* string) {
    if (!string) return kInvalidArgument;
    return put(strings, id, std::u16string(string));
}
tresult Vst3AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    const auto* found = lookup(strings, id);
    if (!found) return kResultFalse;
    // The size is in bytes while the text is in 16-bit units: 256 bytes hold 128 units, that is
    // 127 of text plus the terminator. A buffer of a single byte gives capacity 0 and is refused.
    // Longer text is cut to fit.
    const std::size_t capacity = sizeInBytes / sizeof(TChar);
    if (!string || capacity == 0) return kInvalidArgument;
    const std::size_t n = std::min(found->size(), capacity - 1);
    std::copy(found->begin(), found->begin() + static_cast<std::ptrdiff_t>(n), string);
    string[n] = 0;
    return kResultOk;
}
tresult Vst3AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    // Null data is accepted only together with a size of zero, which stores an empty block.
    if (!data && sizeInBytes) return kInvalidArgument;
    return put(binaries, id, std::string(static_cast<const char*>(data), sizeInBytes));
}
tresult Vst3AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    const auto* found = lookup(binaries, id);
    if (!found) return kResultFalse;
    // Hands out a pointer to the stored bytes, not a copy. It stays good only while this list
    // lives and the same ID is not set again.
    data = found->data();
    sizeInBytes = static_cast<uint32>(found->size());
    return kResultOk;
}

Vst3Message::Vst3Message() : Vst3HostObject(true), attributes(new Vst3AttributeList) {}
// The message holds one reference to its attribute list for its whole life and gives it up here.
Vst3Message::~Vst3Message() { attributes->release(); }
void Vst3Message::setMessageID(FIDString newId) {
    try {
        // A null ID is stored as an empty one. Exceptions are swallowed because this call has no
        // result to report them with.
        id = newId ? newId : "";
    } catch (...) {
    }
}

tresult Vst3HostApplication::getName(String128 name) {
    if (!name) return kInvalidArgument;
    vst3CopyText("dvq test host", name, 128);
    return kResultOk;
}

// Creates just two kinds of object, and only when the class and the requested interface are the
// same ID. Every other request gets kResultFalse with the output already set to null.
tresult Vst3HostApplication::createInstance(TUID classId, TUID interfaceId, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    try {
        // The new object is cast to the interface before it goes into the void pointer, so the
        // caller receives the address of that interface even if the class has several bases.
        if (sameUid(classId, IMessage::iid) && sameUid(interfaceId, IMessage::iid)) {
            *obj = static_cast<IMessage*>(new Vst3Message);
            ++messagesCreated;
            return kResultOk;
        }
        if (sameUid(classId, IAttributeList::iid) && sameUid(interfaceId, IAttributeList::iid)) {
            *obj = static_cast<IAttributeList*>(new Vst3AttributeList);
            return kResultOk;
        }
    } catch (...) {
        return kOutOfMemory;
    }
    return kResultFalse;
}

// The relay accepts one source at a time; a second connect fails until the first source
// disconnects. The source only identifies the peer, and messages go to the separate target.
tresult Vst3ConnectionRelay::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    if (source) return kResultFalse;
    source = other;
    return kResultOk;
}
tresult Vst3ConnectionRelay::disconnect(IConnectionPoint* other) {
    if (other != source) return kInvalidArgument;
    source = nullptr;
    return kResultOk;
}
tresult Vst3ConnectionRelay::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    // Counted before delivery, so the count includes messages that had no target or that the
    // target refused.
    ++forwarded;
    return target ? target->notify(message) : kResultFalse;
}

// ---- Streams -----------------------------------------------------------------

Vst3MemoryStream::Vst3MemoryStream(std::string data, std::size_t chunkSize)
    : bytes(std::move(data)), chunk(chunkSize ? chunkSize : 1) {}

// Delivers at most chunk bytes per call, which lets a caller exercise a plug-in's handling of
// short reads. With a chunk of 3, asking for 100 bytes of an 8-byte stream yields 3, 3, 2 and then
// 0, each with kResultOk, so the end shows only in the count.
tresult Vst3MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    // A seek may have put the position past the end; that counts as nothing left rather than
    // letting the unsigned subtraction wrap.
    const std::size_t left = position < bytes.size() ? bytes.size() - position : 0;
    const std::size_t n = std::min({static_cast<std::size_t>(numBytes), left, chunk});
    if (n) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult Vst3MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    try {
        // Writing past the end grows the buffer and zero-fills any gap: with 4 bytes stored and
        // the position at 6, writing 2 bytes makes 8, of which bytes 4 and 5 are zero. The chunk
        // limit does not apply to writes.
        if (bytes.size() < position + static_cast<std::size_t>(numBytes)) bytes.resize(position + numBytes);
        if (numBytes) std::memcpy(&bytes[position], buffer, static_cast<std::size_t>(numBytes));
    } catch (...) {
        return kOutOfMemory;
    }
    // The position moves only after the copy succeeded, so a failed allocation leaves it where it
    // was.
    position += static_cast<std::size_t>(numBytes);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult Vst3MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    if (mode == IBStream::kIBSeekCur) base = static_cast<int64>(position);
    else if (mode == IBStream::kIBSeekEnd) base = static_cast<int64>(bytes.size());
    else if (mode != IBStream::kIBSeekSet) return kInvalidArgument;
    const int64 target = base + pos;
    // A target before the start is refused and the position kept, but one past the end is allowed.
    // In a 10-byte stream, seeking -4 from the end gives 6.
    if (target < 0) return kInvalidArgument;
    position = static_cast<std::size_t>(target);
    if (result) *result = target;
    return kResultOk;
}

tresult Vst3MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

// ---- Parameter changes -------------------------------------------------------

tresult Vst3ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= count) return kResultFalse;
    sampleOffset = offsets[index];
    value = values[index];
    return kResultOk;
}

// Keeps the points in strictly rising offset order. With points at 0 and 64, adding another at 64
// replaces the last value, while adding one at 32 is refused.
tresult Vst3ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    if (sampleOffset < 0) return kInvalidArgument;
    // Tested before the capacity, so a full queue still takes a new value at its last offset.
    if (count > 0 && offsets[count - 1] == sampleOffset) {
        values[count - 1] = value;
        index = count - 1;
        return kResultOk;
    }
    if (count > 0 && offsets[count - 1] > sampleOffset) return kInvalidArgument;
    if (count == kCapacity) return kResultFalse;
    offsets[count] = sampleOffset;
    values[count] = value;
    index = count++;
    return kResultOk;
}

IParamValueQueue* Vst3ParameterChanges::getParameterData(int32 index) {
    return index >= 0 && index < used ? &queues[index] : nullptr;
}

// Returns the existing queue for a parameter or takes the next unused slot, so one ID has at most
// one queue. Slots come from a fixed array, and null means it is full.
IParamValueQueue* Vst3ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < used; ++i)
        if (queues[i].getParameterId() == id) {
            index = i;
            return &queues[i];
        }
    if (used == kCapacity) return nullptr;
    // The slot gets its ID before it is counted in, because the search above looks only at queues
    // below used.
    queues[used].reset(id);
    index = used;
    return &queues[used++];
}

// The index serves first for the queue and then for the point, and neither is passed on. If the
// point is refused, a queue just taken for it stays in the list, empty.
bool Vst3ParameterChanges::add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    return queue && queue->addPoint(offset, value, index) == kResultOk;
}

Vst3ParamValueQueue* Vst3ParameterChanges::find(ParamID id) {
    for (int32 i = 0; i < used; ++i)
        if (queues[i].getParameterId() == id) return &queues[i];
    return nullptr;
}

bool Vst3ParameterChanges::lastValue(ParamID id, ParamValue& value) {
    Vst3ParamValueQueue* queue = find(id);
    // A queue can exist without points, and then there is no value to report.
    if (!queue || queue->getPointCount() == 0) return false;
    int32 offset = 0;
    // Points are kept in rising offset order, so the last one is the value in force at the end of
    // the block.
    return queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk;
}

// ---- Component handler -------------------------------------------------------

void Vst3ComponentHandler::note(std::string call) {
    try {
        std::lock_guard<std::mutex> lock(mutex);
        callList.push_back(std::move(call));
    } catch (...) {
    }
}

tresult Vst3ComponentHandler::beginEdit(ParamID id) {
    // The lock is confined to this block because note() takes the same non-recursive mutex;
    // calling it with the lock held would deadlock.
    try {
        std::lock_guard<std::mutex> lock(mutex);
        editList.push_back({Edit::Begin, id, 0.0});
    } catch (...) {
    }
    note("beginEdit " + std::to_string(id));
    return kResultOk;
}
tresult Vst3ComponentHandler::performEdit(ParamID id, ParamValue value) {
    try {
        std::lock_guard<std::mutex> lock(mutex);
        editList.push_back({Edit::Perform, id, value});
    } catch (...) {
    }
    char text[64];
    // Seventeen significant digits let the text be read back to exactly the same double; 0.1 is
    // logged as 0.10000000000000001. The longest line fits well within 64 bytes.
    std::snprintf(text, sizeof(text), "performEdit %u %.17g", static_cast<unsigned>(id), value);
    note(text);
    return kResultOk;
}
tresult Vst3ComponentHandler::endEdit(ParamID id) {
    try {
        std::lock_guard<std::mutex> lock(mutex);
        editList.push_back({Edit::End, id, 0.0});
    } catch (...) {
    }
    note("endEdit " + std::to_string(id));
    return kResultOk;
}
tresult Vst3ComponentHandler::restartComponent(int32 flags) {
    ++restarts;
    // Flags accumulate across calls until clear(): restarts with 1 and then 4 leave 5.
    restartFlags |= flags;
    note("restartComponent " + std::to_string(flags));
    return kResultOk;
}
tresult Vst3ComponentHandler::setDirty(TBool state) {
    note(std::string("setDirty ") + (state ? "1" : "0"));
    return kResultOk;
}
tresult Vst3ComponentHandler::requestOpenEditor(FIDString name) {
    note(std::string("requestOpenEditor ") + (name ? name : ""));
    return kResultOk;
}
tresult Vst3ComponentHandler::startGroupEdit() {
    note("startGroupEdit");
    return kResultOk;
}
tresult Vst3ComponentHandler::finishGroupEdit() {
    note("finishGroupEdit");
    return kResultOk;
}

// Returns a copy made under the lock, so the caller can walk it while the plug-in goes on
// reporting edits.
std::vector<Vst3ComponentHandler::Edit> Vst3ComponentHandler::edits() const {
    std::lock_guard<std::mutex> lock(mutex);
    return editList;
}
std::vector<std::string> Vst3ComponentHandler::calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return callList;
}
void Vst3ComponentHandler::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    editList.clear();
    callList.clear();
    restarts = 0;
    restartFlags = 0;
}

// ---- Frame and run loop ------------------------------------------------------

tresult Vst3PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize) return kInvalidArgument;
    try {
        // The request is recorded before the view is resized, so it is kept even when the view
        // refuses the size.
        resizeRequests.push_back(*newSize);
    } catch (...) {
        return kOutOfMemory;
    }
    // The resize is granted at once, inside the plug-in's own call, and the view's answer becomes
    // the result.
    return view->onSize(newSize);
}

tresult Vst3PlugFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    try {
        descriptors.push_back({handler, fd});
    } catch (...) {
        return kOutOfMemory;
    }
    // The reference is taken only once the entry is stored, so a failed insertion leaves nothing
    // to release. Every entry holds its own reference.
    handler->addRef();
    return kResultOk;
}

// Removes all entries of the handler, whatever their descriptors, and releases one reference for
// each. An unknown handler is reported as an invalid argument.
tresult Vst3PlugFrame::unregisterEventHandler(Linux::IEventHandler* handler) {
    bool found = false;
    for (auto it = descriptors.begin(); it != descriptors.end();) {
        if (it->handler == handler) {
            it->handler->release();
            it = descriptors.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultOk : kInvalidArgument;
}

tresult Vst3PlugFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (!handler || milliseconds == 0) return kInvalidArgument;
    try {
        timers.push_back({handler, milliseconds});
    } catch (...) {
        return kOutOfMemory;
    }
    handler->addRef();
    return kResultOk;
}

tresult Vst3PlugFrame::unregisterTimer(Linux::ITimerHandler* handler) {
    bool found = false;
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->handler == handler) {
            it->handler->release();
            it = timers.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultOk : kInvalidArgument;
}

// Runs one turn of the loop and returns the number of callbacks made. Each registered timer is
// called once per turn whatever its interval, and a timer added during the turn waits for the
// next.
int Vst3PlugFrame::pump(int waitMs) {
    int made = 0;
    // Copies: a handler may unregister itself, or another, while called.
    const std::vector<Timer> due = timers;
    for (const Timer& timer : due) {
        // The copy may list a handler that an earlier callback has unregistered and whose
        // reference is gone, so it is looked up in the live list before being called.
        const bool still = std::any_of(timers.begin(), timers.end(),
                                       [&](const Timer& t) { return t.handler == timer.handler; });
        if (!still) continue;
        timer.handler->onTimer();
        ++made;
    }
#if !defined(_WIN32)
    // Copied after the timers have run, so descriptors they add or remove are taken into account
    // in this turn.
    const std::vector<Descriptor> watched = descriptors;
    std::vector<pollfd> polled;
    for (const Descriptor& d : watched) polled.push_back({d.fd, POLLIN, 0});
    // With nothing to watch, the call returns without waiting. Otherwise poll blocks for up to
    // waitMs milliseconds, or without limit if the value is negative.
    if (!polled.empty() && poll(polled.data(), polled.size(), waitMs) > 0) {
        for (std::size_t i = 0; i < polled.size(); ++i) {
            // Errors and hang-ups are delivered like readable data, so the handler gets to notice
            // that its descriptor has closed.
            if (!(polled[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            const bool still = std::any_of(descriptors.begin(), descriptors.end(),
                                           [&](const Descriptor& d) { return d.handler == watched[i].handler; });
            if (!still) continue;
            watched[i].handler->onFDIsSet(watched[i].fd);
            ++made;
        }
    }
#else
    (void)waitMs;
#endif
    return made;
}

Vst3PlugFrame::~Vst3PlugFrame() {
    // A view that was never removed leaves its handlers here.
    for (const Timer& timer : timers) timer.handler->release();
    for (const Descriptor& d : descriptors) d.handler->release();
}

// ---- Instance ----------------------------------------------------------------

namespace {
template <class Interface>
Interface* ask(FUnknown* object) {
    // A successful query adds a reference, so whoever calls this owns the returned pointer and
    // must release it. Null covers both a missing object and a missing interface.
    if (!object) return nullptr;
    void* found = nullptr;
    if (object->queryInterface(Interface::iid, &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}
}  // namespace

// Builds the processor, then the controller, links them and copies the processor's state across. A
// failed step sets lastError and returns early, leaving a partly built object; the destructor
// copes with that by checking each pointer and flag.
Vst3Instance::Vst3Instance(const Vst3Module& module, Vst3HostApplication& host, const Uid* processorCid,
                           Connection connection) {
    IPluginFactory* factory = module.factory();
    if (!factory) {
        lastError = "no factory";
        return;
    }
    Uid cid{};
    if (processorCid) {
        // An explicit class ID wins; without one, the first audio effect class the factory lists
        // is used.
        cid = *processorCid;
    } else if (!module.findClass(kVstAudioEffectClass, cid)) {
        lastError = "the factory has no audio module class";
        return;
    }
    void* object = nullptr;
    if (factory->createInstance(cid, IComponent::iid, &object) != kResultOk || !object) {
        lastError = "the factory made no IComponent of class " + vst3UidText(cid);
        return;
    }
    component = static_cast<IComponent*>(object);
    if (component->initialize(&host) != kResultOk) {
        lastError = "the processor refused initialize";
        return;
    }
    // Remembered separately from the pointer because the destructor may call terminate only on a
    // component that accepted initialize.
    componentInitialized = true;
    processor = ask<IAudioProcessor>(component);
    if (!processor) {
        lastError = "the processor has no IAudioProcessor";
        return;
    }
    // The controller: the object itself when it is one, else the class it names.
    controller = ask<IEditController>(component);
    if (controller) {
        // The controller is then a second interface of an object already initialized, so
        // controllerInitialized stays false and the object is terminated once, through the
        // component.
        singleObject = true;
    } else {
        TUID controllerCid{};
        if (component->getControllerClassId(controllerCid) != kResultOk) {
            lastError = "the processor names no controller class";
            return;
        }
        object = nullptr;
        if (factory->createInstance(controllerCid, IEditController::iid, &object) != kResultOk || !object) {
            lastError = "the factory made no IEditController of class " + vst3UidText(controllerCid);
            return;
        }
        controller = static_cast<IEditController*>(object);
        if (controller->initialize(&host) != kResultOk) {
            lastError = "the controller refused initialize";
            return;
        }
        controllerInitialized = true;
        connectSides(connection);
    }
    unitInfo = ask<IUnitInfo>(controller);
    // The state is passed over before the handler is set, so the controller has no handler to call
    // while it takes on the processor's values.
    syncController();
    controller->setComponentHandler(&handler);
    inBuses = buses(kInput);
    outBuses = buses(kOutput);
}

// Links the two sides only if both offer a connection point. If just one does, nothing is
// connected, but its reference is kept for the destructor to release.
void Vst3Instance::connectSides(Connection connection) {
    componentPoint = ask<IConnectionPoint>(component);
    controllerPoint = ask<IConnectionPoint>(controller);
    if (!componentPoint || !controllerPoint) return;
    if (connection == Connection::Direct) {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
        return;
    }
    // Each side talks to a relay that forwards to the other side.
    auto* toController = new Vst3ConnectionRelay(controllerPoint);
    auto* toComponent = new Vst3ConnectionRelay(componentPoint);
    // The order matters to the destructor: the first relay was given to the component, the second
    // to the controller.
    relays = {toController, toComponent};
    // Each relay has the speaking side as its source and the other side as its target. A message
    // from the component thus goes to toController, which passes it to controllerPoint.
    toController->connect(componentPoint);
    toComponent->connect(controllerPoint);
    componentPoint->connect(toController);
    controllerPoint->connect(toComponent);
}

Vst3Instance::~Vst3Instance() {
    // Processing has to stop before anything is taken apart. On a partly built instance both state
    // flags are false, so no null pointer is touched.
    deactivate();
    // The handler is a member of this object, so the controller must let go of it before it is
    // destroyed.
    if (controller) controller->setComponentHandler(nullptr);
    if (componentPoint && controllerPoint) {
        // The peer named here has to be the one given at connect time: a relay if there are two,
        // else the other side itself.
        if (relays.size() == 2) {
            componentPoint->disconnect(relays[0]);
            controllerPoint->disconnect(relays[1]);
        } else {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
    }
    if (componentPoint) componentPoint->release();
    if (controllerPoint) controllerPoint->release();
    if (unitInfo) unitInfo->release();
    if (controller) {
        if (controllerInitialized) controller->terminate();
        controller->release();
    }
    // Releasing this interface does not end the object, since the component pointer still holds
    // its own reference for terminate.
    if (processor) processor->release();
    if (component) {
        if (componentInitialized) component->terminate();
        component->release();
    }
    // Relays are deleted last, when neither side's connection point is in use here any more.
    for (Vst3ConnectionRelay* relay : relays) delete relay;
}

std::vector<BusInfo> Vst3Instance::buses(BusDirection direction) const {
    std::vector<BusInfo> list;
    if (!component) return list;
    const int32 count = component->getBusCount(kAudio, direction);
    for (int32 i = 0; i < count; ++i) {
        BusInfo info{};
        if (component->getBusInfo(kAudio, direction, i, info) == kResultOk) list.push_back(info);
    }
    return list;
}

int32 Vst3Instance::eventBusCount(BusDirection direction) const {
    return component ? component->getBusCount(kEvent, direction) : 0;
}

// Changes only the first input and output bus. The others are sent back with their current
// arrangement, because the plug-in takes the layout of all buses in one call. Call activate
// afterwards: process walks the bus lists refreshed here, but its buffers are sized there.
tresult Vst3Instance::arrange(SpeakerArrangement input, SpeakerArrangement output) {
    // Stereo is the starting value for a bus whose arrangement the plug-in does not report.
    std::vector<SpeakerArrangement> ins(inBuses.size(), SpeakerArr::kStereo), outs(outBuses.size(), SpeakerArr::kStereo);
    for (std::size_t i = 0; i < ins.size(); ++i) processor->getBusArrangement(kInput, static_cast<int32>(i), ins[i]);
    for (std::size_t i = 0; i < outs.size(); ++i) processor->getBusArrangement(kOutput, static_cast<int32>(i), outs[i]);
    if (!ins.empty()) ins[0] = input;
    if (!outs.empty()) outs[0] = output;
    const tresult result = processor->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                                         static_cast<int32>(outs.size()));
    // Read again whatever the answer was, as the plug-in may have changed its channel counts.
    inBuses = buses(kInput);
    outBuses = buses(kOutput);
    return result;
}

bool Vst3Instance::activate(double sampleRate, int32 maxBlock, int32 processMode) {
    // The setup and bus changes below belong to the inactive state, so a running instance is
    // stopped first. This also makes a repeated call with new settings work.
    deactivate();
    ProcessSetup setup{processMode, kSample32, maxBlock, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk) {
        lastError = "setupProcessing refused";
        return false;
    }
    inBuses = buses(kInput);
    outBuses = buses(kOutput);
    for (std::size_t i = 0; i < inBuses.size(); ++i) component->activateBus(kAudio, kInput, static_cast<int32>(i), 1);
    for (std::size_t i = 0; i < outBuses.size(); ++i) component->activateBus(kAudio, kOutput, static_cast<int32>(i), 1);
    // Everything process() hands over is made here.
    maxFrames = maxBlock;
    // Scratch holds one block per channel and pointers one array per bus, inputs first and then
    // outputs, in the order process() counts through them. Stereo in, mono side input and stereo
    // out make 3 arrays and 5 blocks, and the first output channel uses block 3.
    scratch.clear();
    pointers.clear();
    inBuffers.assign(inBuses.size(), AudioBusBuffers{});
    outBuffers.assign(outBuses.size(), AudioBusBuffers{});
    for (const std::vector<BusInfo>* list : {&inBuses, &outBuses})
        for (const BusInfo& bus : *list) {
            // At least one entry is made, so that even a bus without channels has an array to
            // point to.
            pointers.emplace_back(static_cast<std::size_t>(std::max(bus.channelCount, 1)), nullptr);
            for (int32 c = 0; c < bus.channelCount; ++c) scratch.emplace_back(static_cast<std::size_t>(maxBlock), 0.0f);
        }
    if (component->setActive(1) != kResultOk) {
        lastError = "setActive refused";
        return false;
    }
    // Set before processing starts, so that deactivate() below can undo setActive if the start is
    // refused.
    isActive = true;
    const tresult started = processor->setProcessing(1);
    // Some effects answer kNotImplemented and process anyway.
    if (started != kResultOk && started != kNotImplemented) {
        lastError = "setProcessing refused";
        deactivate();
        return false;
    }
    isProcessing = true;
    position = 0;
    context = ProcessContext{};
    context.sampleRate = sampleRate;
    return true;
}

// Undoes activate() in reverse order, processing first. The flags make it harmless to call twice
// or after an activation that stopped halfway.
void Vst3Instance::deactivate() {
    if (isProcessing) processor->setProcessing(0);
    isProcessing = false;
    if (isActive) component->setActive(0);
    isActive = false;
}

tresult Vst3Instance::process(float* const* mainIn, int32 inChannels, float* const* mainOut, int32 outChannels,
                              int32 frames, Vst3ParameterChanges* changes, Vst3ParameterChanges* outputChanges,
                              uint64 inputSilence) {
    // The scratch blocks hold maxFrames samples, so a longer block would overrun them. Zero frames
    // is allowed and still delivers the parameter changes.
    if (!isActive || frames < 0 || frames > maxFrames) return kInvalidArgument;
    // Both counters run on across the two calls of fill, which is why inputs must be filled before
    // outputs: that is the order in which activate() laid out the arrays.
    std::size_t bus = 0, channel = 0;
    auto fill = [&](const std::vector<BusInfo>& list, std::vector<AudioBusBuffers>& buffers, float* const* main,
                    int32 mainChannels, bool input) {
        for (std::size_t b = 0; b < list.size(); ++b, ++bus) {
            const int32 count = list[b].channelCount;
            for (int32 c = 0; c < count; ++c, ++channel) {
                // Only the first bus uses the caller's channels, and the modulo repeats them when
                // the bus has more: a mono source feeds both channels of a stereo input. Other
                // buses, and null channels, fall back to scratch.
                float* given = b == 0 && main && mainChannels > 0 ? main[c % mainChannels] : nullptr;
                if (!given) {
                    given = scratch[channel].data();
                    // Input scratch is cleared each time because an effect may have written into
                    // it during an earlier block. Output scratch merely catches sound nobody asked
                    // for.
                    if (input) std::fill(scratch[channel].begin(), scratch[channel].begin() + frames, 0.0f);
                }
                pointers[bus][static_cast<std::size_t>(c)] = given;
            }
            buffers[b].numChannels = count;
            buffers[b].silenceFlags = input && b == 0 ? inputSilence : 0;
            // Side inputs carry silence, so every channel's bit is set: two channels give (1 << 2)
            // - 1 = 3. From 64 channels on the shift would be undefined, so all bits are set
            // directly.
            if (input && b > 0) buffers[b].silenceFlags = count >= 64 ? ~uint64{0} : (uint64{1} << count) - 1;
            buffers[b].channelBuffers32 = pointers[bus].data();
        }
    };
    fill(inBuses, inBuffers, mainIn, inChannels, true);
    fill(outBuses, outBuffers, mainOut, outChannels, false);
    // The effect gets an empty list rather than a null pointer when the caller has no changes.
    if (!changes) {
        noChanges.clear();
        changes = &noChanges;
    }
    // Hosts always give a list for the effect's output changes; some effects rely on it.
    if (!outputChanges && offerOutputChanges) outputChanges = &discardedOutput;
    // Emptied first, so that after the call it holds only what this block reported.
    if (outputChanges) outputChanges->clear();
    context.projectTimeSamples = position;
    context.continousTimeSamples = position;
    // The data is built in a member, so what was handed to the effect can still be examined after
    // the call.
    ProcessData& data = lastProcessData;
    data = ProcessData{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = static_cast<int32>(inBuffers.size());
    data.numOutputs = static_cast<int32>(outBuffers.size());
    data.inputs = inBuffers.empty() ? nullptr : inBuffers.data();
    data.outputs = outBuffers.empty() ? nullptr : outBuffers.data();
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outputChanges;
    data.processContext = &context;
    const tresult result = processor->process(data);
    // Time advances even when the effect reports an error, keeping the sample position in step
    // with the blocks sent.
    position += frames;
    // The output flags went in as zero, so a bit set here was put there by the effect.
    lastOutputSilence = outBuffers.empty() ? 0 : outBuffers[0].silenceFlags;
    return result;
}

std::vector<ParameterInfo> Vst3Instance::parameters() const {
    std::vector<ParameterInfo> list;
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk) list.push_back(info);
    }
    return list;
}

// Empty text means the controller refused the conversion, or that it gave an empty string itself.
std::string Vst3Instance::valueText(ParamID id, ParamValue value) const {
    String128 text{};
    if (controller->getParamStringByValue(id, value, text) != kResultOk) return std::string();
    return vst3Text(text, 128);
}

bool Vst3Instance::textValue(ParamID id, const std::string& text, ParamValue& value) const {
    String128 wide{};
    // Text beyond 127 UTF-16 units is cut to fit the fixed field before the controller parses it.
    vst3CopyText(text, wide, 128);
    return controller->getParamValueByString(id, wide, value) == kResultOk;
}

bool Vst3Instance::saveComponentState(std::string& bytes) const {
    Vst3MemoryStream stream;
    const bool saved = component->getState(&stream) == kResultOk;
    // Whatever was written is handed over even on failure, so the return value has to be checked
    // before the bytes are used.
    bytes = stream.bytes;
    return saved;
}

// Restores the processor and then, for a separate controller, shows it the same bytes so both
// sides agree. The result is the processor's alone. A small chunk makes both of them read in short
// pieces.
tresult Vst3Instance::loadComponentState(const std::string& bytes, std::size_t chunk) const {
    Vst3MemoryStream stream(bytes, chunk);
    const tresult result = component->setState(&stream);
    if (result == kResultOk && !singleObject) {
        // A second stream is needed because the processor has moved the first one's position by
        // reading it.
        Vst3MemoryStream again(bytes, chunk);
        controller->setComponentState(&again);
    }
    return result;
}

bool Vst3Instance::saveControllerState(std::string& bytes) const {
    Vst3MemoryStream stream;
    const bool saved = controller->getState(&stream) == kResultOk;
    bytes = stream.bytes;
    return saved;
}

tresult Vst3Instance::loadControllerState(const std::string& bytes, std::size_t chunk) const {
    Vst3MemoryStream stream(bytes, chunk);
    return controller->setState(&stream);
}

// Copies the processor's current state to a separate controller; a single object already shares it
// and needs nothing.
tresult Vst3Instance::syncController() const {
    if (singleObject) return kResultOk;
    Vst3MemoryStream stream;
    if (component->getState(&stream) != kResultOk) return kResultFalse;
    // Saving left the position at the end of the data, so without the rewind the controller would
    // read nothing.
    stream.position = 0;
    return controller->setComponentState(&stream);
}
