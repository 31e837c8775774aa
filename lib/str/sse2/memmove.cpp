// The backward copy of memmove (and bcopy) for processors with SSE2, for a
// source below an overlapping destination. Every block is loaded before
// any store could overwrite it: the first and the last 16 bytes at the
// start, then from the top down 128 bytes at a time (eight loads, then
// eight stores at aligned places of the destination); the first and last
// blocks are stored at the end. Under 16 bytes everything is loaded first.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

SSE2_FORM void *memmoveDownSse2(void *dst, const void *src, size_t n)
{
    auto *d = static_cast<char *>(dst);
    const auto *s = static_cast<const char *>(src);
    if (n <= kBlock) {
        if (n == kBlock)
            store(d, load(s));
        else
            copyShort(d, s, n);
        return dst;
    }
    const Block first = load(s), last = load(s + n - kBlock);
    const size_t delta = static_cast<size_t>(d - s);
    // The aligned blocks of the destination, from the top down; the bytes
    // above and below them are left to `last` and `first`.
    char *top = reinterpret_cast<char *>(address(d + n) & ~(kBlock - 1));
    char *const bottom = d;
    while (top - bottom >= 128) {
        top -= 128;
        const char *from = top - delta;
        Block b7 = load(from + 112), b6 = load(from + 96), b5 = load(from + 80), b4 = load(from + 64);
        Block b3 = load(from + 48), b2 = load(from + 32), b1 = load(from + 16), b0 = load(from);
        storeAligned(top + 112, b7);
        storeAligned(top + 96, b6);
        storeAligned(top + 80, b5);
        storeAligned(top + 64, b4);
        storeAligned(top + 48, b3);
        storeAligned(top + 32, b2);
        storeAligned(top + 16, b1);
        storeAligned(top, b0);
    }
    while (top - bottom >= static_cast<ptrdiff_t>(kBlock)) {
        top -= kBlock;
        storeAligned(top, load(top - delta));
    }
    store(d + n - kBlock, last);
    store(d, first);
    return dst;
}
