// strchr and __strchrnul for processors with SSE2: one pass over aligned
// blocks that stops at the first c or the terminator, four blocks at a
// time once they are 64-byte aligned.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

// 0 where a byte of b is c or 0.
inline Block stops(Block b, Block c)
{
    return smaller(b ^ c, b);
}

// The first c or terminator from s.
const char *firstOfOrEnd(const char *s, int ch)
{
    const Block c = splat(ch);
    const char *p = blockOf(s);
    unsigned m = zeros(stops(loadAligned(p), c)) >> (s - p);
    if (m)
        return s + lowest(m);
    for (p += kBlock; address(p) & 63; p += kBlock)
        if ((m = zeros(stops(loadAligned(p), c))))
            return p + lowest(m);
    Block a, b, d, e;
    for (;; p += 64) {
        a = stops(loadAligned(p), c);
        b = stops(loadAligned(p + 16), c);
        d = stops(loadAligned(p + 32), c);
        e = stops(loadAligned(p + 48), c);
        if (zeros(smaller(smaller(a, b), smaller(d, e))))
            break;
    }
    if ((m = zeros(a) | zeros(b) << 16))
        return p + lowest(m);
    return p + 32 + lowest(zeros(d) | zeros(e) << 16);
}

}  // namespace

SSE2_FORM char *strchrSse2(const char *s, int c)
{
    const char *p = firstOfOrEnd(s, c);
    return *p == static_cast<char>(c) ? const_cast<char *>(p) : nullptr;
}

SSE2_FORM char *strchrnulSse2(const char *s, int c)
{
    return const_cast<char *>(firstOfOrEnd(s, c));
}
