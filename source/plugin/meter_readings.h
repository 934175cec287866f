// What the meters show a reader: the levels since the reset it last asked for.
#pragma once

#include <cstdint>

namespace dvq {

struct MeterReadings {
    float minGain = 1.0f;     // smallest gain applied
    float outputPeak = 0.0f;  // largest output magnitude
    // 10 after a block that clipped, 0 after a resume, -1 when neither: the
    // reader fades its clip LED from the last one it saw.
    std::int32_t clipHold = -1;
};

}  // namespace dvq
