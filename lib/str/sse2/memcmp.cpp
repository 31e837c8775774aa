// memcmp for processors with SSE2. Areas of 16 to 64 bytes: up to four
// overlapping blocks unaligned, tested at once. Longer ones: the first
// block unaligned, then a's blocks aligned (four at a time) against b's
// unaligned, and the last 16 bytes unaligned. Every load lies within the
// n bytes. Shorter areas go by 32-bit words, the last one overlapping.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

inline int wordDifference(const char *a, const char *b, size_t i)
{
    uint32_t x = word(a + i) ^ word(b + i);
    return x ? byteDifference(a, b, i + lowest(x) / 8) : 0;
}

int compareShort(const char *a, const char *b, size_t n)
{
    if (n >= 4) {
        int r;
        for (size_t i = 0; i + 4 < n; i += 4)
            if ((r = wordDifference(a, b, i)))
                return r;
        return wordDifference(a, b, n - 4);
    }
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return byteDifference(a, b, i);
    return 0;
}

// The first difference in the 16 bytes at a + i, b + i, or 0.
inline int blockDifference(const char *a, const char *b, size_t i, Block x, Block y)
{
    unsigned m = equal(x, y) ^ 0xFFFF;
    return m ? byteDifference(a, b, i + lowest(m)) : 0;
}

}  // namespace

SSE2_FORM int memcmpSse2(const void *pa, const void *pb, size_t n)
{
    const auto *a = static_cast<const char *>(pa);
    const auto *b = static_cast<const char *>(pb);
    if (n < kBlock)
        return compareShort(a, b, n);
    int r;
    if (n <= 64) {
        // Blocks at 0, 16, n - 32 and n - 16 (those that lie within the n
        // bytes) tested at once; the first difference lies in the first
        // of them, by its start, that has one.
        const Block x0 = load(a), y0 = load(b), x3 = load(a + n - 16), y3 = load(b + n - 16);
        if (n <= 32) {
            if ((equal(x0, y0) & equal(x3, y3)) == 0xFFFF)
                return 0;
            return (r = blockDifference(a, b, 0, x0, y0)) ? r : blockDifference(a, b, n - 16, x3, y3);
        }
        const Block x1 = load(a + 16), y1 = load(b + 16), x2 = load(a + n - 32), y2 = load(b + n - 32);
        if (bits(same(x0, y0) & same(x1, y1) & same(x2, y2) & same(x3, y3)) == 0xFFFF)
            return 0;
        if ((r = blockDifference(a, b, 0, x0, y0)))
            return r;
        if (n - 32 < 16 && (r = blockDifference(a, b, n - 32, x2, y2)))
            return r;
        if ((r = blockDifference(a, b, 16, x1, y1)) || (r = blockDifference(a, b, n - 32, x2, y2)))
            return r;
        return blockDifference(a, b, n - 16, x3, y3);
    }
    if ((r = blockDifference(a, b, 0, load(a), load(b))))
        return r;
    size_t i = kBlock - (address(a) & (kBlock - 1));
    for (; i + 64 <= n; i += 64) {
        Block x0 = loadAligned(a + i), x1 = loadAligned(a + i + 16);
        Block x2 = loadAligned(a + i + 32), x3 = loadAligned(a + i + 48);
        Block y0 = load(b + i), y1 = load(b + i + 16), y2 = load(b + i + 32), y3 = load(b + i + 48);
        if (bits(same(x0, y0) & same(x1, y1) & same(x2, y2) & same(x3, y3)) != 0xFFFF) {
            if ((r = blockDifference(a, b, i, x0, y0)) || (r = blockDifference(a, b, i + 16, x1, y1)) ||
                (r = blockDifference(a, b, i + 32, x2, y2)))
                return r;
            return blockDifference(a, b, i + 48, x3, y3);
        }
    }
    for (; i + kBlock <= n; i += kBlock)
        if ((r = blockDifference(a, b, i, loadAligned(a + i), load(b + i))))
            return r;
    return i < n ? blockDifference(a, b, n - kBlock, load(a + n - kBlock), load(b + n - kBlock)) : 0;
}
