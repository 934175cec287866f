#include "formats/vst2/parameter_table.h"

#include <cstring>

#include "plugin/parameters.h"

namespace dvq {

namespace {

struct PaddedNames {
    PaddedNames() {
        for (int i = 0; i < kNumParameters; ++i) {
            const char* name = parameterInfo(i).name;
            std::memset(rows[i], ' ', kParameterNameWidth);
            std::memcpy(rows[i], name, strnlen(name, kParameterNameWidth));
        }
    }
    char rows[kNumParameters][kParameterNameWidth];
};

}  // namespace

const char* parameterTableName(int index) {
    static const PaddedNames names;
    return names.rows[index];
}

const char* parameterLabel(int index) {
    const char* unit = parameterInfo(index).unit;
    return *unit ? unit : " ";  // hosts show an empty label as missing
}

void writeParameterDisplay(int index, float value, char* text) { writeDisplayText(index, value, text); }

}  // namespace dvq
