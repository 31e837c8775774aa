// memchr and __strnlen for processors with SSE2. memchr: up to 64 bytes
// unaligned where the 64 bytes from the start lie in its page; otherwise
// aligned blocks from the one that holds the start up to the one that
// holds the last byte, four at a time while all of them lie within the n
// bytes.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

// The first c in the 64 bytes at p, which hold one.
__attribute__((noinline)) const char *firstIn64(const char *p, int ch)
{
    const Block c = splat(ch);
    unsigned m = equal(loadAligned(p), c) | equal(loadAligned(p + 16), c) << 16;
    if (m)
        return p + lowest(m);
    return p + 32 + lowest(equal(loadAligned(p + 32), c) | equal(loadAligned(p + 48), c) << 16);
}

}  // namespace

SSE2_FORM void *memchrSse2(const void *s, int ch, size_t n)
{
    if (!n)
        return nullptr;
    const Block c = splat(ch);
    if (n <= kBlock && !acrossPage(s)) {
        // The 16 bytes from s lie in its page.
        unsigned m = equal(load(s), c);
        unsigned i = m ? lowest(m) : kBlock;
        return i < n ? const_cast<char *>(static_cast<const char *>(s) + i) : nullptr;
    }
    if (n <= 64 && (address(s) & (kPage - 1)) <= kPage - 64) {
        // The 64 bytes from s lie in its page: 32 of them, then 32.
        const char *q = static_cast<const char *>(s);
        unsigned m = equal(load(q), c) | equal(load(q + 16), c) << 16;
        if (m)
            return lowest(m) < n ? const_cast<char *>(q + lowest(m)) : nullptr;
        if (n <= 32)
            return nullptr;
        m = equal(load(q + 32), c) | equal(load(q + 48), c) << 16;
        return m && 32 + lowest(m) < n ? const_cast<char *>(q + 32 + lowest(m)) : nullptr;
    }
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
    for (size_t groups = left / 64; groups; --groups, p += 64) {
        Block a = same(loadAligned(p), c) | same(loadAligned(p + 16), c);
        Block b = same(loadAligned(p + 32), c) | same(loadAligned(p + 48), c);
        if (bits(a | b))
            return const_cast<char *>(firstIn64(p, ch));
    }
    left &= 63;
    for (; left > kBlock; p += kBlock, left -= kBlock)
        if ((m = equal(loadAligned(p), c)))
            return const_cast<char *>(p + lowest(m));
    if (!left)
        return nullptr;
    m = equal(loadAligned(p), c) & ((2u << (left - 1)) - 1);
    return m ? const_cast<char *>(p + lowest(m)) : nullptr;
}

// __strnlen for processors with SSE2: aligned blocks from the one that
// holds the start, each read only when the string goes on into it within
// the n bytes; 64 bytes at a time once they are 64-byte aligned (the
// blocks of such a group lie in one page).
SSE2_FORM size_t strnlenSse2(const char *s, size_t n)
{
    if (!n)
        return 0;
    const char *p = blockOf(s);
    const size_t skip = static_cast<size_t>(s - p);
    size_t left = n > ~static_cast<size_t>(0) - skip ? ~static_cast<size_t>(0) : n + skip;
    unsigned m = zeros(loadAligned(p)) >> skip << skip;
    for (;;) {
        if (m) {
            const size_t length = static_cast<size_t>(p + lowest(m) - s);
            return length < n ? length : n;
        }
        if (left <= kBlock)
            return n;
        p += kBlock;
        left -= kBlock;
        if (!(address(p) & 63)) {
            for (; left > 64; p += 64, left -= 64) {
                const Block a = loadAligned(p), b = loadAligned(p + 16);
                const Block c = loadAligned(p + 32), d = loadAligned(p + 48);
                if (zeros(smaller(smaller(a, b), smaller(c, d))))
                    break;
            }
        }
        m = zeros(loadAligned(p));
    }
}
