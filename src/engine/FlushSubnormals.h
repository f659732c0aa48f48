// While it lives, the processor flushes subnormal numbers to zero, as
// results (FTZ) and as operands (DAZ), then the caller's mode returns. With
// "Harsh" near 1 the stepped wave lets filter and smoothing states settle
// into subnormals, which cost the processor many cycles each; flushed, they
// change only values below 1e-38 and what such values feed.
#pragma once

#include <xmmintrin.h>

namespace quorvel {

class FlushSubnormals {
public:
    FlushSubnormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
    ~FlushSubnormals() { _mm_setcsr(saved); }
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved;
};

}  // namespace quorvel
