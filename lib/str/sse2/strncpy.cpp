// strncpy and __stpncpy for processors with SSE2: up to 16 bytes by words
// after one block gives the length; otherwise the length within n, then the copy of the characters
// and the NUL padding by memcpy and memset, which take their own SSE2
// forms or string moves by size.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

SSE2_FORM size_t strnlenSse2(const char *s, size_t n);
// The library's own memcpy and memset (hidden names of their entry points).
extern "C" __attribute__((visibility("hidden"))) void *memcpy(void *, const void *, size_t);
extern "C" __attribute__((visibility("hidden"))) void *memset(void *, int, size_t);

namespace {

// Returns the address of the first NUL written, or dst + n.
inline char *copyPadded(char *dst, const char *src, size_t n)
{
    if (n <= kBlock && !acrossPage(src)) {
        // The 16 bytes from src lie in its page: the length from them, the
        // characters and the NULs by words.
        const unsigned ends = zeros(load(src));
        const size_t len = ends && lowest(ends) < n ? lowest(ends) : n;
        copyShort(dst, src, len);
        zeroShort(dst + len, n - len);
        return dst + len;
    }
    const size_t len = strnlenSse2(src, n);
    memcpy(dst, src, len);
    memset(dst + len, 0, n - len);
    return dst + len;
}

}  // namespace

SSE2_FORM char *strncpySse2(char *dst, const char *src, size_t n)
{
    copyPadded(dst, src, n);
    return dst;
}

SSE2_FORM char *stpncpySse2(char *dst, const char *src, size_t n)
{
    return copyPadded(dst, src, n);
}
