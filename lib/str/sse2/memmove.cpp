// The backward copy of memmove (and bcopy) for processors with SSE2, for a
// source below an overlapping destination. Every block is loaded before
// any store could overwrite it: the first and the last 16 bytes at the
// start, then from the top down 64 bytes at a time (four loads, then four
// stores at aligned places of the destination); the first and last blocks
// are stored at the end. Under 16 bytes everything is loaded first.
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
    while (top - bottom >= 64) {
        top -= 64;
        Block b3 = load(top + 48 - delta), b2 = load(top + 32 - delta);
        Block b1 = load(top + 16 - delta), b0 = load(top - delta);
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
