#include "formats/vst2/parameter_table.h"

#include <cmath>
#include <cstring>

#include "formats/vst2/audio_effect.h"

namespace dvq {

const char ParameterTable[] =
    "Reduction             01"
    "Gain                  01"
    "Comp/Limit            30"
    "Boost                 20"
    "Stereo link           20"
    "Noise gate            20"
    "Chan Mode             40"
    "Chan Select           50";
static_assert(sizeof(ParameterTable) == 8 * kParameterRowWidth + 1, "eight rows of 24 characters");

namespace {

const char* row(int index) { return ParameterTable + index * kParameterRowWidth; }

void writeText(char* text, const char* value) { std::memcpy(text, value, std::strlen(value) + 1); }

// A switch reading: the value truncated toward zero. Kept as a float so that
// huge or non-finite values compare unequal to every reading instead of
// overflowing an integer conversion.
float reading(float value) { return std::trunc(value); }

}  // namespace

const char* parameterTableName(int index) { return row(index); }

int parameterDisplayKind(int index) { return row(index)[kParameterNameWidth] - '0'; }

int parameterLabelKind(int index) { return row(index)[kParameterNameWidth + 1] - '0'; }

void writeParameterDisplay(int displayKind, float value, char* text) {
    switch (displayKind) {
        case 0:  // percentage
            if (value == 1.0f)
                writeText(text, "100");
            else
                AudioEffect::float2string(value * 100.0f, text, 4);
            break;
        case 2:  // on/off switch
            if (reading(value) == 0.0f) writeText(text, "Off");
            if (reading(value) == 1.0f) writeText(text, "On");
            break;
        case 3:  // compressor or limiter
            writeText(text, reading(value) == 1.0f ? "Limit" : "Comp");
            break;
        case 4:  // channel mode
            if (reading(value) == 0.0f) writeText(text, "Force");
            if (reading(value) == 1.0f) writeText(text, "Auto");
            break;
        case 5: {  // channel select
            const float select = reading(2.0f * value);
            if (select == 0.0f) writeText(text, "Stereo");
            if (select == 1.0f) writeText(text, "Left");
            if (select == 2.0f) writeText(text, "Right");
            break;
        }
        default:
            break;
    }
}

const char* parameterLabel(int labelKind) { return labelKind == 1 ? "%" : " "; }

}  // namespace dvq
