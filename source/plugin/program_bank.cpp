#include "plugin/program_bank.h"

#include <cstring>

namespace dvq {

const char FactoryProgramNames[] =
    "default                "
    "Peaks Delight          "
    "Firm Control           "
    "Hard n Dry             "
    "Push it                "
    "empty 1                "
    "empty 2                "
    "empty 3                "
    "empty 4                "
    "empty 5                ";
static_assert(sizeof(FactoryProgramNames) == kNumPrograms * kFactoryNameWidth + 1, "ten names of 23 characters");

namespace {

constexpr int kWrittenColumns = parametersInVersion(1);

// Reduction, Gain, Comp/Limit, Boost, Stereo link, Noise gate, Chan Mode, Chan Select
constexpr float kWrittenPrograms[kNumPrograms][kWrittenColumns] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.42f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.465f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.5775f, 0.1925f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {0.5775f, 0.225f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
};

struct ProgramRows {
    float values[kNumPrograms][kNumParameters];
};

constexpr ProgramRows withDefaults() {
    ProgramRows rows{};
    for (int p = 0; p < kNumPrograms; ++p)
        for (int i = 0; i < kNumParameters; ++i)
            rows.values[p][i] = i < kWrittenColumns ? kWrittenPrograms[p][i] : parameterInfo(i).defaultValue;
    return rows;
}

constexpr ProgramRows kFactoryRows = withDefaults();

}  // namespace

const float (&FactoryPresets)[kNumPrograms][kNumParameters] = kFactoryRows.values;

void copyFactoryProgramName(int program, char (&name)[kProgramNameCapacity]) {
    std::memcpy(name, FactoryProgramNames + program * kFactoryNameWidth, kFactoryNameWidth);
    name[kFactoryNameWidth] = '\0';
}

std::string listedProgramName(const char* name) {
    std::string s(name);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string listedFactoryProgramName(int program) {
    char name[kProgramNameCapacity];
    copyFactoryProgramName(program, name);
    return listedProgramName(name);
}

}  // namespace dvq
