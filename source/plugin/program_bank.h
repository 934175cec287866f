// The program bank's factory contents every new instance starts with, and
// the names as programs hold and hosts list them.
#pragma once

#include <string>

#include "plugin/parameters.h"

namespace dvq {

constexpr int kNumPrograms = 10;
constexpr int kProgramNameCapacity = 24;  // 23 characters and the terminator
constexpr int kFactoryNameWidth = 23;     // space-filled; the spaces are part of the name

// Ten names of 23 characters each, back to back without terminators.
extern const char FactoryProgramNames[];

// A factory program's name as a program record holds it: the 23 characters,
// filling spaces included, and the terminator.
void copyFactoryProgramName(int program, char (&name)[kProgramNameCapacity]);
// A program's name as a host lists it: without the spaces that fill it.
std::string listedProgramName(const char* name);
std::string listedFactoryProgramName(int program);
// A row of normalized values per program, columns in parameter order. The
// programs were written with the first state version's parameters; any
// parameter added later starts at its default in every program.
extern const float (&FactoryPresets)[kNumPrograms][kNumParameters];

}  // namespace dvq
