// wcslen, wmemchr and wmemcmp for processors with SSE2, over 16-byte
// blocks of eight 16-bit units. A string or area at an odd address, whose
// units straddle the blocks, goes unit by unit.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

typedef unsigned short Unit;
typedef short Units __attribute__((vector_size(16), may_alias));

// Two bits per unit: bits 2i and 2i + 1 are set when unit i of a equals
// unit i of b.
inline unsigned equalUnits(Block a, Block b)
{
    return bits(reinterpret_cast<Block>(reinterpret_cast<Units>(a) == reinterpret_cast<Units>(b)));
}

inline Block splatUnit(Unit u)
{
    return reinterpret_cast<Block>(Units{} + static_cast<short>(u));
}

inline bool odd(const void *p)
{
    return address(p) & 1;
}

}  // namespace

SSE2_FORM size_t wcslenSse2(const Unit *s)
{
    if (odd(s)) {
        size_t n = 0;
        while (s[n])
            ++n;
        return n;
    }
    const char *p = blockOf(s);
    const char *start = reinterpret_cast<const char *>(s);
    unsigned m = equalUnits(loadAligned(p), Block{}) >> (start - p);
    if (m)
        return lowest(m) / 2;
    for (p += kBlock;; p += kBlock)
        if ((m = equalUnits(loadAligned(p), Block{})))
            return static_cast<size_t>(p - start + lowest(m)) / 2;
}

SSE2_FORM Unit *wmemchrSse2(const Unit *s, Unit u, size_t n)
{
    if (odd(s) || n >= (~static_cast<size_t>(0) >> 1)) {
        for (size_t i = 0; i < n; ++i)
            if (s[i] == u)
                return const_cast<Unit *>(s + i);
        return nullptr;
    }
    if (!n)
        return nullptr;
    const Block c = splatUnit(u);
    const char *p = blockOf(s);
    const size_t skip = static_cast<size_t>(reinterpret_cast<const char *>(s) - p);
    size_t left = 2 * n + skip;  // bytes from p to the end
    unsigned m = equalUnits(loadAligned(p), c) >> skip << skip;
    for (;;) {
        if (left <= kBlock) {
            m &= (2u << (left - 1)) - 1;
            return m ? reinterpret_cast<Unit *>(const_cast<char *>(p + lowest(m))) : nullptr;
        }
        if (m)
            return reinterpret_cast<Unit *>(const_cast<char *>(p + lowest(m)));
        p += kBlock;
        left -= kBlock;
        m = equalUnits(loadAligned(p), c);
    }
}

SSE2_FORM int wmemcmpSse2(const Unit *a, const Unit *b, size_t n)
{
    size_t i = 0;
    if (!odd(a) && !odd(b) && n < (~static_cast<size_t>(0) >> 4)) {
        // Blocks of eight units, all within the n units.
        for (; i + 8 <= n; i += 8) {
            unsigned m = equal(load(a + i), load(b + i)) ^ 0xFFFF;
            if (m) {
                i += lowest(m) / 2;
                return static_cast<int>(a[i]) - static_cast<int>(b[i]);
            }
        }
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    return 0;
}
