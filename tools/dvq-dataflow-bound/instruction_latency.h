// The latencies of the instructions the gain recursion is made of, measured
// on the machine the tool runs on.
#pragma once

namespace dvq {

// Nanoseconds from an instruction's operands to its result, each measured by
// a long chain of that instruction alone, every one waiting for the one before.
struct InstructionLatencies {
    double add = 0.0;             // addsd, subsd
    double mul = 0.0;             // mulsd
    double div = 0.0;             // divsd
    double sqrt = 0.0;            // sqrtsd
    double minMax = 0.0;          // minsd, maxsd
    double abs = 0.0;             // andpd with the sign bit cleared
    double floatRoundTrip = 0.0;  // cvtsd2ss then cvtss2sd: a double rounded to float and back
    double cycle = 0.0;           // one clock cycle, as a dependent integer add takes
};

// Best of several runs of each chain, timed by the steady clock; takes
// about a quarter of a second.
InstructionLatencies measureInstructionLatencies();

}  // namespace dvq
