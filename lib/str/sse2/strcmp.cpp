// strcmp and strncmp for processors with SSE2.
//
// The first 16 bytes are compared unaligned when neither string's block
// runs into the next page. Then a's blocks are aligned and b's are not:
// b's block is loaded as it stands unless it would run into b's next page,
// where its bytes are compared one by one up to a's next block (once in
// 4 KiB of b); two blocks a round where a's lie in one 32-byte line. Each
// round stops at the first difference or terminator.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

constexpr size_t kNoLimit = ~static_cast<size_t>(0);

// The bits of m below limit (limit may exceed 31).
inline unsigned below(unsigned m, size_t limit)
{
    return limit >= 32 ? m : m & ((1u << limit) - 1);
}

// Compares the bytes at a[i], b[i] for i from `from` below `to`; sets
// *done and returns the result at a difference, a terminator or the limit.
inline int compareBytes(const unsigned char *a, const unsigned char *b, size_t from, size_t to, size_t limit,
                        bool *done)
{
    for (size_t i = from; i < to; ++i) {
        if (i >= limit || a[i] != b[i] || !a[i]) {
            *done = true;
            return i >= limit ? 0 : a[i] - b[i];
        }
    }
    *done = false;
    return 0;
}

// At most `limit` bytes (kNoLimit for strcmp); limit > 0.
int compare(const char *sa, const char *sb, size_t limit)
{
    const auto *a = reinterpret_cast<const unsigned char *>(sa);
    const auto *b = reinterpret_cast<const unsigned char *>(sb);
    // i: how far the strings are known to agree; a + i is a block start.
    size_t i = kBlock - (address(a) & (kBlock - 1));
    bool done;
    if (!acrossPage(a) && !acrossPage(b)) {
        unsigned m = below(differOrEnd(load(a), load(b)), limit);
        if (m)
            return byteDifference(a, b, lowest(m));
        if (limit <= kBlock)
            return 0;
    } else {
        int r = compareBytes(a, b, 0, i, limit, &done);
        if (done)
            return r;
    }
    for (;; i += kBlock) {
        if (limit <= i)
            return 0;
        if (!(address(a + i) & 31) && (address(b + i) & (kPage - 1)) <= kPage - 32) {
            // Two blocks: a's pair lies in one page, and so do b's 32 bytes.
            unsigned m = differOrEnd(loadAligned(a + i), load(b + i)) |
                         differOrEnd(loadAligned(a + i + 16), load(b + i + 16)) << 16;
            if (m) {
                m = below(m, limit - i);
                return m ? byteDifference(a, b, i + lowest(m)) : 0;
            }
            i += kBlock;
            continue;
        }
        if (acrossPage(b + i)) {
            int r = compareBytes(a, b, i, i + kBlock, limit, &done);
            if (done)
                return r;
            continue;
        }
        unsigned m = differOrEnd(loadAligned(a + i), load(b + i));
        if (m) {
            m = below(m, limit - i);
            return m ? byteDifference(a, b, i + lowest(m)) : 0;
        }
    }
}

}  // namespace

SSE2_FORM int strcmpSse2(const char *a, const char *b)
{
    return compare(a, b, kNoLimit);
}

SSE2_FORM int strncmpSse2(const char *a, const char *b, size_t n)
{
    return n ? compare(a, b, n) : 0;
}
