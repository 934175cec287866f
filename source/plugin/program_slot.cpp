#include "plugin/program_slot.h"

#include <cstring>

namespace dvq {

ProgramSlot::ProgramSlot() { rename("-- error --"); }

void ProgramSlot::rename(const char* newName) {
    std::size_t length = strnlen(newName, kProgramNameCapacity - 1);
    std::memcpy(name, newName, length);
    name[length] = 0;
}

}  // namespace dvq
