// strcpy and stpcpy for processors with SSE2: a string whose terminator
// lies in its first 16 bytes is copied by its words; otherwise one pass
// over the aligned blocks of the source (64 bytes at a time where it can)
// stores each unaligned to its place in the destination until the block
// of the terminator, and then
// the first and the last 16 bytes of the string (ending with the
// terminator) are stored whole, unaligned.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

// Copies src to dst and returns the address of the terminator in dst.
inline __attribute__((always_inline)) char *copyString(char *dst, const char *src)
{
    const char *p;
    unsigned m;
    if (__builtin_expect(!acrossPage(src), 1)) {
        // The 16 bytes from src lie in its page.
        const Block b = load(src);
        if (__builtin_expect((m = zeros(b)) != 0, 1)) {
            copyShort(dst, src, lowest(m) + 1);
            return dst + lowest(m);
        }
        store(dst, b);
        p = blockOf(src) + kBlock;
    } else {
        p = blockOf(src);
        if ((m = zeros(loadAligned(p)) >> (src - p))) {
            copyShort(dst, src, lowest(m) + 1);
            return dst + lowest(m);
        }
        p += kBlock;
    }
    // Single blocks up to a 64-byte boundary, then groups of four (which
    // lie in one page) until the group of the terminator.
    for (;; p += kBlock) {
        if (!(address(p) & 63)) {
            for (;; p += 64) {
                const Block a = loadAligned(p), b = loadAligned(p + 16);
                const Block c = loadAligned(p + 32), d = loadAligned(p + 48);
                if (zeros(smaller(smaller(a, b), smaller(c, d))))
                    break;
                char *to = dst + (p - src);
                store(to, a);
                store(to + 16, b);
                store(to + 32, c);
                store(to + 48, d);
            }
        }
        const Block b = loadAligned(p);
        if ((m = zeros(b)))
            break;
        store(dst + (p - src), b);
    }
    const size_t n = static_cast<size_t>(p - src) + lowest(m);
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
