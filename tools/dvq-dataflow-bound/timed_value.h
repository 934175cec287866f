// A double that carries the time its value is ready, for replaying the gain
// recursion as a dataflow graph: every result is ready one instruction
// latency after the later of its operands.
#pragma once

#include <algorithm>
#include <cmath>

#include "instruction_latency.h"

namespace dvq {

// What the operators below charge; set by whoever replays a recursion
// (the tool is single-threaded).
inline InstructionLatencies timedLatencies;

// Constants and input samples are ready at time 0 (the implicit conversion
// makes any plain double one). A choice between values is an ordinary C++
// conditional on .value: a perfectly predicted branch, free, whose result
// is the chosen value with its own ready time.
struct Timed {
    Timed(double value = 0.0) : value(value) {}
    static Timed result(double value, double ready) {
        Timed t(value);
        t.ready = ready;
        t.computed = true;
        return t;
    }
    double value;
    double ready = 0.0;     // nanoseconds from the start of the signal
    bool computed = false;  // false for a constant or an input sample
    bool rounded = false;   // the result of a rounding to float
};

inline double later(const Timed& a, const Timed& b) { return std::max(a.ready, b.ready); }

inline Timed operator+(const Timed& a, const Timed& b) {
    return Timed::result(a.value + b.value, later(a, b) + timedLatencies.add);
}
inline Timed operator-(const Timed& a, const Timed& b) {
    return Timed::result(a.value - b.value, later(a, b) + timedLatencies.add);
}
inline Timed operator*(const Timed& a, const Timed& b) {
    return Timed::result(a.value * b.value, later(a, b) + timedLatencies.mul);
}
inline Timed operator/(const Timed& a, const Timed& b) {
    return Timed::result(a.value / b.value, later(a, b) + timedLatencies.div);
}
inline Timed squareRoot(const Timed& x) { return Timed::result(std::sqrt(x.value), x.ready + timedLatencies.sqrt); }
inline Timed magnitude(const Timed& x) { return Timed::result(std::fabs(x.value), x.ready + timedLatencies.abs); }

// A value stored as float and read back as a double. A constant or an input
// sample is known before the recursion starts and costs nothing to round; a
// value rounded already is a float, which rounds to itself.
inline Timed roundedToFloat(const Timed& x) {
    if (!x.computed) return static_cast<double>(static_cast<float>(x.value));
    if (x.rounded) return x;
    Timed t = Timed::result(static_cast<double>(static_cast<float>(x.value)), x.ready + timedLatencies.floatRoundTrip);
    t.rounded = true;
    return t;
}

// b < a ? b : a, the recursion's own minimum: a choice.
inline Timed lesser(const Timed& a, const Timed& b) { return b.value < a.value ? b : a; }

}  // namespace dvq
