// The program bank: one record per program and the factory contents every
// new instance starts with.
#pragma once

#include <string>

#include "engine/engine_records.h"
#include "engine/relaxed_word.h"

namespace dvq {

constexpr int kNumPrograms = 10;
constexpr int kProgramNameCapacity = 24;  // 23 characters and the terminator
constexpr int kFactoryNameWidth = 23;     // space-filled; the spaces are part of the name

struct ProgramSlot {
    ProgramSlot();

    // Stores name, cut to 23 characters so the record is never overrun.
    void rename(const char* newName);

    // Edited by whichever thread sets a parameter: the host's or the editor's.
    SharedFloat values[kNumParameters];
    char name[kProgramNameCapacity];
};

// Ten names of 23 characters each, back to back without terminators.
extern const char FactoryProgramNames[];

// A factory program's name as a program record holds it: the 23 characters,
// filling spaces included, and the terminator.
void copyFactoryProgramName(int program, char (&name)[kProgramNameCapacity]);
// A program's name as a host lists it: without the spaces that fill it.
std::string listedProgramName(const char* name);
std::string listedFactoryProgramName(int program);
// Ten rows of eight normalized values, columns in parameter order.
extern const float FactoryPresets[kNumPrograms][kNumParameters];

}  // namespace dvq
