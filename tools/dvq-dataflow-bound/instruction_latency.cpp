#include "instruction_latency.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the latency chains are x86 SSE2 assembly"
#endif

namespace dvq {
namespace {

// Each chain is inline assembly, so that the instruction timed is exactly
// the one named, on one register, every instance waiting for the one before.
// A loop pass runs 100 instructions; the loop's own counter runs beside the
// chain and does not lengthen it.
constexpr long kPasses = 20000;
constexpr double kPerPass = 100.0;
constexpr int kRuns = 9;

// Additions and subtractions of 1 alternate, so the value stays small.
void addChain(long passes) {
    double x = 1.0;
    const double y = 1.0;
    for (long i = 0; i < passes; ++i)
        asm volatile(".rept 50\n\taddsd %1, %0\n\tsubsd %1, %0\n\t.endr" : "+x"(x) : "x"(y));
}

// 1.5 and 2/3 alternate, so the value stays near 1 with a full mantissa.
void mulChain(long passes) {
    double x = 1.1;
    const double up = 1.5, down = 2.0 / 3.0;
    for (long i = 0; i < passes; ++i)
        asm volatile(".rept 50\n\tmulsd %1, %0\n\tmulsd %2, %0\n\t.endr" : "+x"(x) : "x"(up), "x"(down));
}

void divChain(long passes) {
    double x = 1.1;
    const double up = 2.0 / 3.0, down = 1.5;
    for (long i = 0; i < passes; ++i)
        asm volatile(".rept 50\n\tdivsd %1, %0\n\tdivsd %2, %0\n\t.endr" : "+x"(x) : "x"(up), "x"(down));
}

// x = sqrt(x) alone would settle at 1, which a processor may take a short
// way; x = 2.3 * sqrt(x) settles at 5.29, a value without that shortcut.
// Timed as pairs, less a multiply's latency.
void sqrtChain(long passes) {
    double x = 5.29;
    const double factor = 2.3;
    for (long i = 0; i < passes; ++i)
        asm volatile(".rept 50\n\tsqrtsd %0, %0\n\tmulsd %1, %0\n\t.endr" : "+x"(x) : "x"(factor));
}

void minMaxChain(long passes) {
    double x = 1.1;
    const double high = 2.0, low = 0.5;
    for (long i = 0; i < passes; ++i)
        asm volatile(".rept 50\n\tminsd %1, %0\n\tmaxsd %2, %0\n\t.endr" : "+x"(x) : "x"(high), "x"(low));
}

void absChain(long passes) {
    double x = -1.1;
    const std::uint64_t bits = 0x7fffffffffffffffu;
    double mask;
    std::memcpy(&mask, &bits, sizeof mask);
    for (long i = 0; i < passes; ++i) asm volatile(".rept 100\n\tandpd %1, %0\n\t.endr" : "+x"(x) : "x"(mask));
}

// Timed as pairs: one pair is one round trip.
void roundTripChain(long passes) {
    double x = 1.1;
    for (long i = 0; i < passes; ++i)
        asm volatile(".rept 50\n\tcvtsd2ss %0, %0\n\tcvtss2sd %0, %0\n\t.endr" : "+x"(x));
}

// An integer add takes one cycle on every x86 processor.
void cycleChain(long passes) {
    long x = 0;
    const long y = 1;
    for (long i = 0; i < passes; ++i) asm volatile(".rept 100\n\tadd %1, %0\n\t.endr" : "+r"(x) : "r"(y));
}

// Nanoseconds per instruction of the fastest run: interruptions only ever
// make a run slower.
double nanosecondsPerInstruction(void (*chain)(long)) {
    using Clock = std::chrono::steady_clock;
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        chain(kPasses);
        const Clock::time_point end = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count());
    }
    return best / (kPasses * kPerPass);
}

}  // namespace

InstructionLatencies measureInstructionLatencies() {
    nanosecondsPerInstruction(divChain);  // brings the clock up to speed first
    InstructionLatencies latency;
    latency.cycle = nanosecondsPerInstruction(cycleChain);
    latency.add = nanosecondsPerInstruction(addChain);
    latency.mul = nanosecondsPerInstruction(mulChain);
    latency.div = nanosecondsPerInstruction(divChain);
    latency.sqrt = 2.0 * nanosecondsPerInstruction(sqrtChain) - latency.mul;
    latency.minMax = nanosecondsPerInstruction(minMaxChain);
    latency.abs = nanosecondsPerInstruction(absChain);
    latency.floatRoundTrip = 2.0 * nanosecondsPerInstruction(roundTripChain);
    return latency;
}

}  // namespace dvq
