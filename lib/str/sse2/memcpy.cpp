// memcpy and memset for processors with SSE2, for areas below the sizes
// where the string moves and stores catch up (the entry points take those
// themselves): unaligned blocks, 64 bytes at a time, the last 16 bytes
// overlapping; under 16 bytes by words. A copy loads each block before it
// stores it and the blocks after it, so it still runs forwards.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

SSE2_FORM void *memcpySse2(void *dst, const void *src, size_t n)
{
    auto *d = static_cast<char *>(dst);
    const auto *s = static_cast<const char *>(src);
    if (n < kBlock) {
        copyShort(d, s, n);
        return dst;
    }
    const Block last = load(s + n - kBlock);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const Block a = load(s + i), b = load(s + i + 16), c = load(s + i + 32), e = load(s + i + 48);
        store(d + i, a);
        store(d + i + 16, b);
        store(d + i + 32, c);
        store(d + i + 48, e);
    }
    for (; i + kBlock < n; i += kBlock)
        store(d + i, load(s + i));
    store(d + n - kBlock, last);
    return dst;
}

SSE2_FORM void *memsetSse2(void *area, int c, size_t n)
{
    auto *d = static_cast<char *>(area);
    if (n < kBlock) {
        const uint32_t w = static_cast<unsigned char>(c) * 0x01010101u;
        if (n >= 4) {
            for (size_t i = 0; i + 4 < n; i += 4)
                __builtin_memcpy(d + i, &w, 4);
            __builtin_memcpy(d + n - 4, &w, 4);
        } else {
            for (size_t i = 0; i < n; ++i)
                d[i] = static_cast<char>(c);
        }
        return area;
    }
    const Block v = splat(c);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        store(d + i, v);
        store(d + i + 16, v);
        store(d + i + 32, v);
        store(d + i + 48, v);
    }
    for (; i + kBlock < n; i += kBlock)
        store(d + i, v);
    store(d + n - kBlock, v);
    return area;
}
