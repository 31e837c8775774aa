// strcpy and stpcpy for processors with SSE2: one pass over the aligned
// blocks of the source, each stored unaligned to its place in the
// destination until the block of the terminator. Then the first and the
// last 16 bytes of the string (ending with the terminator) are stored
// whole, unaligned; a string of under 16 bytes is copied by its words.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

// Copies src to dst and returns the address of the terminator in dst.
char *copyString(char *dst, const char *src)
{
    const char *p = blockOf(src);
    unsigned m = zeros(loadAligned(p)) >> (src - p);
    size_t n;
    if (m) {
        n = lowest(m);
    } else {
        for (p += kBlock;; p += kBlock) {
            Block b = loadAligned(p);
            if ((m = zeros(b)))
                break;
            store(dst + (p - src), b);
        }
        n = static_cast<size_t>(p - src) + lowest(m);
    }
    if (n < kBlock) {
        copyShort(dst, src, n + 1);
    } else {
        store(dst, load(src));
        store(dst + n + 1 - kBlock, load(src + n + 1 - kBlock));
    }
    return dst + n;
}

}  // namespace

SSE2_FORM char *strcpySse2(char *dst, const char *src)
{
    copyString(dst, src);
    return dst;
}

SSE2_FORM char *stpcpySse2(char *dst, const char *src)
{
    return copyString(dst, src);
}
