// strlen for processors with SSE2: aligned blocks from the one that holds
// the start, four at a time once they are 64-byte aligned (four blocks of
// one 64-byte group lie in one page).
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

SSE2_FORM size_t strlenSse2(const char *s)
{
    const char *p = blockOf(s);
    unsigned m = zeros(loadAligned(p)) >> (s - p);
    if (m)
        return lowest(m);
    for (p += kBlock; address(p) & 63; p += kBlock)
        if ((m = zeros(loadAligned(p))))
            return static_cast<size_t>(p - s) + lowest(m);
    Block a, b, c, d;
    for (;; p += 64) {
        a = loadAligned(p);
        b = loadAligned(p + 16);
        c = loadAligned(p + 32);
        d = loadAligned(p + 48);
        if (zeros(smaller(smaller(a, b), smaller(c, d))))
            break;
    }
    if ((m = zeros(a) | zeros(b) << 16))
        return static_cast<size_t>(p - s) + lowest(m);
    m = zeros(c) | zeros(d) << 16;
    return static_cast<size_t>(p - s) + 32 + lowest(m);
}
