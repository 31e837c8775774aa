// strcmp and strncmp for processors with SSE2.
//
// The first 16 bytes are compared unaligned when neither string's block
// runs into the next page. Then a's blocks are aligned and b's are not:
// b's block is loaded as it stands unless it would run into b's next page,
// where its bytes are compared one by one up to a's next block (once in
// 4 KiB of b): the blocks up to that point run without a page test. Each
// block stops the comparison at its first difference or terminator.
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
    for (;;) {
        if (limit <= i)
            return 0;
        // Whole blocks of b before its next page, and within the limit.
        size_t run = (kPage - (address(b + i) & (kPage - 1))) / kBlock;
        if (!run) {
            int r = compareBytes(a, b, i, i + kBlock, limit, &done);
            if (done)
                return r;
            i += kBlock;
            continue;
        }
        const size_t toLimit = (limit - i - 1) / kBlock + 1;  // blocks holding bytes below the limit
        if (toLimit < run)
            run = toLimit;
        for (; run; --run, i += kBlock) {
            unsigned m = differOrEnd(loadAligned(a + i), load(b + i));
            if (m) {
                m = below(m, limit - i);
                return m ? byteDifference(a, b, i + lowest(m)) : 0;
            }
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
