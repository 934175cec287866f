// Process-wide table from an attenuation in hundredths of a decibel (0 to
// 39.99 dB) to a meter position 0..188. Built by the first live instance of
// the process; instances are created and destroyed one at a time, so the
// count needs no lock.
#pragma once

#include <cstdint>

namespace dvq {

class MeterScale {
public:
    static constexpr int kEntries = 4000;
    static constexpr int kLastPosition = 188;

    // Called once per instance at construction and destruction.
    static void acquire();
    static void release();

    // Number of live instances in the process (meterScaleUsers).
    static int meterScaleUsers();
    // How many times the table has been built since the library was loaded.
    static int buildCount();

    // Position for hundredths of a dB below full scale, index clamped to the table.
    static int position(int hundredths);

private:
    static void build();
};

// Holds the table for a reader that has no engine of its own (a UI in a
// process of its own, a controller apart from its processor).
class MeterScaleUse {
public:
    MeterScaleUse() { MeterScale::acquire(); }
    ~MeterScaleUse() { MeterScale::release(); }
    MeterScaleUse(const MeterScaleUse&) = delete;
    MeterScaleUse& operator=(const MeterScaleUse&) = delete;
};

}  // namespace dvq
