// strrchr for processors with SSE2: one pass that remembers the last
// 64-byte group holding c up to the group of the terminator, where c is
// then sought; when it is not there, in the remembered group. The first
// 16 and then 64 bytes from s are tested unaligned when they lie in its
// page, or else the aligned group that holds s; the other groups are
// aligned, and the blocks of each lie in one page.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

// Bit i is set when byte i of a group is 0 (ends) or c (hits).
struct Group {
    uint64_t ends, hits;
};

inline uint64_t join(unsigned low, unsigned high)
{
    return low | static_cast<uint64_t>(high) << 32;
}

inline Group group(Block a, Block b, Block d, Block e, Block c)
{
    return {join(zeros(a) | zeros(b) << 16, zeros(d) | zeros(e) << 16),
            join(equal(a, c) | equal(b, c) << 16, equal(d, c) | equal(e, c) << 16)};
}

inline Group alignedGroup(const char *p, Block c)
{
    return group(loadAligned(p), loadAligned(p + 16), loadAligned(p + 32), loadAligned(p + 48), c);
}

inline unsigned highest64(uint64_t m)
{
    return m >> 32 ? 32 + highest(static_cast<unsigned>(m >> 32)) : highest(static_cast<unsigned>(m));
}

// The hits up to and including the first end.
inline uint64_t hitsToEnd(Group m)
{
    return m.hits & (m.ends ^ (m.ends - 1));
}

}  // namespace

SSE2_FORM char *strrchrSse2(const char *s, int ch)
{
    const Block c = splat(ch);
    const char *g = reinterpret_cast<const char *>(address(s) & ~uintptr_t(63));
    Group first;
    if ((address(s) & (kPage - 1)) <= kPage - 64) {
        const Block b = load(s);
        if (const unsigned ends = zeros(b)) {
            const unsigned hits = equal(b, c) & (ends ^ (ends - 1));
            return hits ? const_cast<char *>(s + highest(hits)) : nullptr;
        }
        first = group(b, load(s + 16), load(s + 32), load(s + 48), c);
    } else {
        first = alignedGroup(g, c);
        const unsigned skip = static_cast<unsigned>(s - g);
        first.ends = first.ends >> skip << skip;
        first.hits = first.hits >> skip << skip;
        s = g;  // the base of first's bits
    }
    if (first.ends) {
        const uint64_t hits = hitsToEnd(first);
        return hits ? const_cast<char *>(s + highest64(hits)) : nullptr;
    }
    // The last aligned group before the terminator's that holds c.
    const char *last = nullptr;
    const char *p = g + 64;
    for (;; p += 64) {
        const Block a = loadAligned(p), b = loadAligned(p + 16);
        const Block d = loadAligned(p + 32), e = loadAligned(p + 48);
        if (zeros(smaller(smaller(a, b), smaller(d, e))))
            break;
        if (bits(same(a, c) | same(b, c) | same(d, c) | same(e, c)))
            last = p;
    }
    if (const uint64_t hits = hitsToEnd(alignedGroup(p, c)))
        return const_cast<char *>(p + highest64(hits));
    if (last)
        return const_cast<char *>(last + highest64(alignedGroup(last, c).hits));
    return first.hits ? const_cast<char *>(s + highest64(first.hits)) : nullptr;
}
