// memchr for processors with SSE2: aligned blocks from the one that holds
// the start up to the one that holds the last byte, four at a time while
// all of them lie within the n bytes.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

SSE2_FORM void *memchrSse2(const void *s, int ch, size_t n)
{
    if (!n)
        return nullptr;
    const Block c = splat(ch);
    const char *p = blockOf(s);
    const size_t skip = static_cast<size_t>(static_cast<const char *>(s) - p);
    // Bytes from p to the end; an area that would run past the top of the
    // address space ends there.
    size_t left = n > ~static_cast<size_t>(0) - skip ? ~static_cast<size_t>(0) : n + skip;
    unsigned m = equal(loadAligned(p), c) >> skip << skip;
    if (left <= kBlock) {
        m &= (2u << (left - 1)) - 1;
        return m ? const_cast<char *>(p + lowest(m)) : nullptr;
    }
    if (m)
        return const_cast<char *>(p + lowest(m));
    p += kBlock;
    left -= kBlock;
    for (; left >= 64; p += 64, left -= 64) {
        Block a = same(loadAligned(p), c), b = same(loadAligned(p + 16), c);
        Block d = same(loadAligned(p + 32), c), e = same(loadAligned(p + 48), c);
        if (bits(a | b | d | e)) {
            if ((m = bits(a) | bits(b) << 16))
                return const_cast<char *>(p + lowest(m));
            return const_cast<char *>(p + 32 + lowest(bits(d) | bits(e) << 16));
        }
    }
    for (; left > kBlock; p += kBlock, left -= kBlock)
        if ((m = equal(loadAligned(p), c)))
            return const_cast<char *>(p + lowest(m));
    if (!left)
        return nullptr;
    m = equal(loadAligned(p), c) & ((2u << (left - 1)) - 1);
    return m ? const_cast<char *>(p + lowest(m)) : nullptr;
}
