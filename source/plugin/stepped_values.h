// How each format's hosts read a switch or selector, and so what its value
// means. The engine truncates (only 1 is On; "Chan Select" is the whole part
// of twice its value), and VST 2.4 and LV2 hosts have always seen exactly
// that. CLAP's stepped values are whole numbers, and VST 3 hosts take a
// normalized value to step min(stepCount, floor(value * (stepCount + 1))):
// there every value is taken to its reading's exact 0..1 value before the
// engine sees it, so that what the host reads and what it hears agree, and
// a value at a reading gives the same bits in every format.
#pragma once

namespace dvq {

enum class SteppedValues {
    Truncated,     // VST 2.4 and LV2: the value as given; the engine truncates
    WholeNumbers,  // CLAP: reading i is the whole number i; others round to the nearest
    Vst3Steps,     // VST 3: step min(n, floor(value * (n + 1))) of n steps
};

// The number of steps of a switch or selector (readings - 1), 0 for a
// continuous parameter.
int stepCount(int parameter);

// The reading a 0..1 value shows under a convention (its step, 0..stepCount);
// a continuous parameter has none (-1), nor has a value that is no number.
int steppedReading(int parameter, float value, SteppedValues convention);

// The value the engine gets for a value that arrives under a convention:
// a stepped parameter's reading's exact value under WholeNumbers and
// Vst3Steps, the value itself otherwise (and always for NaN, which the
// caller refuses).
float conformedValue(int parameter, float value, SteppedValues convention);

}  // namespace dvq
