// One program as an instance keeps it: its values, which the host and the
// editor may edit from their own threads, and its name.
#pragma once

#include "engine/relaxed_word.h"
#include "plugin/program_bank.h"

namespace dvq {

struct ProgramSlot {
    ProgramSlot();

    // Stores name, cut to 23 characters so the record is never overrun.
    void rename(const char* newName);

    // Edited by whichever thread sets a parameter: the host's or the editor's.
    SharedFloat values[kNumParameters];
    char name[kProgramNameCapacity];
};

}  // namespace dvq
