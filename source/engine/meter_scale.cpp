#include "engine/meter_scale.h"

#include <mutex>

namespace dvq {
namespace {

// Breakpoints in hundredths of a dB; position 21 * k at breakpoint k.
constexpr int kBreakpoints[] = {0, 100, 200, 300, 500, 700, 1000, 1200, 2400, 4000};
constexpr int kSegments = sizeof(kBreakpoints) / sizeof(kBreakpoints[0]) - 1;
constexpr int kPositionsPerSegment = 21;

int table[MeterScale::kEntries];
// Instances may be created and deleted on several host threads at once. The
// table is written only while no instance uses it, under this lock; an
// instance reads it only after its own acquire, so it needs none.
std::mutex usersLock;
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
    std::lock_guard<std::mutex> lock(usersLock);
    if (users == 0) build();
    ++users;
}

void MeterScale::release() {
    std::lock_guard<std::mutex> lock(usersLock);
    if (users > 0) --users;
}

int MeterScale::meterScaleUsers() {
    std::lock_guard<std::mutex> lock(usersLock);
    return users;
}

int MeterScale::buildCount() {
    std::lock_guard<std::mutex> lock(usersLock);
    return builds;
}

int MeterScale::position(int hundredths) {
    if (hundredths < 0) hundredths = 0;
    if (hundredths >= kEntries) hundredths = kEntries - 1;
    return table[hundredths];
}

}  // namespace dvq
