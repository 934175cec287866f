// Every call the host makes into our objects runs under round-to-nearest
// and lets no exception through, answering as a refusal would.
#pragma once

#include "engine/arithmetic_guard.h"

namespace dvq {

template <typename Result, typename Call>
Result vst3Guarded(Result refusal, Call call) {
    const IeeeArithmeticScope arithmetic;
    try {
        return call();
    } catch (...) {
        return refusal;
    }
}

}  // namespace dvq
