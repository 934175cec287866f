// What every object of ours that the host holds shares: a reference count
// the host's addRef and release drive, and the answer to queryInterface for
// the interfaces an object lists.
#pragma once

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "formats/vst3/vst3_abi.h"

namespace dvq {

// Points *object at the interface whose id is asked for, out of those given
// as (id, pointer) pairs, and counts the reference; kNoInterface otherwise.
template <typename Object>
vst3::tresult answerInterface(Object* self, const vst3::TUID iid, void** object,
                              std::initializer_list<std::pair<vst3::Uid, void*>> interfaces) {
    if (!object) return vst3::kInvalidArgument;
    for (const auto& [id, pointer] : interfaces)
        if (vst3::sameUid(iid, id)) {
            *object = pointer;
            self->addRef();
            return vst3::kResultOk;
        }
    *object = nullptr;
    return vst3::kNoInterface;
}

class ReferenceCount {
public:
    vst3::uint32 add() { return count.fetch_add(1) + 1; }
    // The count left; the caller deletes the object at zero.
    vst3::uint32 drop() { return count.fetch_sub(1) - 1; }

private:
    std::atomic<vst3::uint32> count{1};
};

// Reads a whole stream into buffer, up to capacity bytes; the bytes read.
inline vst3::int32 readStream(vst3::IBStream& stream, void* buffer, vst3::int32 capacity) {
    vst3::int32 total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (total < capacity) {
        vst3::int32 read = 0;
        if (stream.read(bytes + total, capacity - total, &read) != vst3::kResultOk || read <= 0) break;
        total += read;
    }
    return total;
}

inline bool writeStream(vst3::IBStream& stream, const void* buffer, vst3::int32 size) {
    vst3::int32 total = 0;
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(buffer));
    while (total < size) {
        vst3::int32 written = 0;
        if (stream.write(bytes + total, size - total, &written) != vst3::kResultOk || written <= 0) return false;
        total += written;
    }
    return true;
}

}  // namespace dvq
