#include "engine/meter_scale.h"

namespace dvq {
namespace {

// Breakpoints in hundredths of a dB; position 21 * k at breakpoint k.
constexpr int kBreakpoints[] = {0, 100, 200, 300, 500, 700, 1000, 1200, 2400, 4000};
constexpr int kSegments = sizeof(kBreakpoints) / sizeof(kBreakpoints[0]) - 1;
constexpr int kPositionsPerSegment = 21;

int table[MeterScale::kEntries];
int users = 0;
int builds = 0;

}  // namespace

void MeterScale::build() {
    for (int k = 0; k < kSegments; ++k) {
        const int start = kBreakpoints[k];
        const int end = kBreakpoints[k + 1];
        const float slope = static_cast<float>(kPositionsPerSegment) / static_cast<float>(end - start);
        // The running value must be accumulated in double: single precision
        // drifts and lands one position low at six entries.
        double running = kPositionsPerSegment * k;
        for (int j = start; j < end; ++j) {
            table[j] = static_cast<int>(running);
            running += slope;
        }
    }
    ++builds;
}

void MeterScale::acquire() {
    if (users == 0) build();
    ++users;
}

void MeterScale::release() {
    if (users > 0) --users;
}

int MeterScale::meterScaleUsers() { return users; }

int MeterScale::buildCount() { return builds; }

int MeterScale::position(int hundredths) {
    if (hundredths < 0) hundredths = 0;
    if (hundredths >= kEntries) hundredths = kEntries - 1;
    return table[hundredths];
}

}  // namespace dvq
