// The search that strlen and strchr share: the first byte of a string at
// which a test of 16-byte blocks finds a stop (the terminator, or c).
#ifndef LIB_STR_SSE2_FIRST_STOP_H
#define LIB_STR_SSE2_FIRST_STOP_H

#include "str/sse2/blocks.h"

namespace corvx0::sse2 {

// The first stop in the 64-byte groups from p on (p is 64-byte aligned).
template <class Stops>
inline const char *firstStopInGroups(const char *p, Stops stops)
{
    Block a, b, c, d;
    unsigned m;
    for (;; p += 64) {
        a = stops(loadAligned(p));
        b = stops(loadAligned(p + 16));
        c = stops(loadAligned(p + 32));
        d = stops(loadAligned(p + 48));
        if (zeros(smaller(smaller(a, b), smaller(c, d))))
            break;
    }
    if ((m = zeros(a) | zeros(b) << 16))
        return p + lowest(m);
    return p + 32 + lowest(zeros(c) | zeros(d) << 16);
}

// The first stop from s, where stops(b) has a 0 byte at each stop of the
// block b. When the 64 bytes from s lie in its page, they are tested
// unaligned, 32 at a time; otherwise the aligned block that
// holds s comes first, then the rest of its 64-byte group in one test.
// Then whole 64-byte groups follow, whose blocks lie in one page.
template <class Stops>
inline const char *firstStop(const char *s, Stops stops)
{
    const char *g = reinterpret_cast<const char *>(address(s) & ~uintptr_t(63));
    unsigned m;
    if ((address(s) & (kPage - 1)) <= kPage - 64) {
        // The 64 bytes from s lie in its page: 32 of them, then 32.
        if ((m = zeros(stops(load(s))) | zeros(stops(load(s + 16))) << 16))
            return s + lowest(m);
        if ((m = zeros(stops(load(s + 32))) | zeros(stops(load(s + 48))) << 16))
            return s + 32 + lowest(m);
        return firstStopInGroups(g + 64, stops);
    }
    const char *p = blockOf(s);
    if ((m = zeros(stops(loadAligned(p))) >> (s - p)))
        return s + lowest(m);
    const unsigned from = static_cast<unsigned>(p - g) + kBlock;  // 16, 32, 48 or 64
    if (from < 64) {
        unsigned low = zeros(stops(loadAligned(g))) | zeros(stops(loadAligned(g + 16))) << 16;
        unsigned high = zeros(stops(loadAligned(g + 32))) | zeros(stops(loadAligned(g + 48))) << 16;
        if (from >= 32) {
            low = 0;
            high &= ~0u << (from - 32);
        } else {
            low &= ~0u << from;
        }
        if (low)
            return g + lowest(low);
        if (high)
            return g + 32 + lowest(high);
    }
    return firstStopInGroups(g + 64, stops);
}

}  // namespace corvx0::sse2

#endif
