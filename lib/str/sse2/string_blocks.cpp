// The comparison through a table of ranks (stricmp, strcoll) for
// processors with SSE2. Runs of bytes whose ranks need no table pass 16 at
// a time: equal bytes, and, when the table gives each ASCII letter and its
// other case one rank, letters in their two cases (0x20 apart, 'a' to 'z'
// with the bit set).
// Every other pair goes through the table. Where the 16 bytes of either
// string would run into another page, the pairs go one by one.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

// Bit i is set when byte i of x and y need no table: equal, or (with
// kFoldsCase) a letter in its two cases; never for a 0 byte of x.
template <bool kFoldsCase>
inline unsigned alike(Block x, Block y)
{
    Block same_ = same(x, y);
    if (kFoldsCase) {
        const Block caseBit = splat(0x20), beforeA = splat('a' - 1), afterZ = splat('z' + 1);
        const Block t = x | caseBit;
        // Signed bytes: those from 0x80 up are below 'a'.
        const Block letter = reinterpret_cast<Block>(t > beforeA) & reinterpret_cast<Block>(t < afterZ);
        same_ |= same(x ^ y, caseBit) & letter;
    }
    return bits(same_) & ~zeros(x);
}

// From i on, the first byte that needs the table, or where the next 16
// bytes of either string run into another page.
template <bool kFoldsCase>
__attribute__((noinline)) size_t alikeRun(const unsigned char *a, const unsigned char *b, size_t i)
{
    for (;;) {
        // Whole blocks before either string's next page.
        const size_t toA = kPage - (address(a + i) & (kPage - 1)), toB = kPage - (address(b + i) & (kPage - 1));
        size_t blocks = (toA < toB ? toA : toB) / kBlock;
        if (!blocks)
            return i;
        for (; blocks; --blocks, i += kBlock) {
            const unsigned m = alike<kFoldsCase>(load(a + i), load(b + i));
            if (m != 0xFFFF)
                return i + lowest(~m);
        }
    }
}

// Whether the table gives 'A' to 'Z' the ranks of 'a' to 'z'.
inline bool foldsAsciiCase(const unsigned char *rank)
{
    return equal(load(rank + 'A'), load(rank + 'a')) == 0xFFFF &&
           equal(load(rank + 'A' + 10), load(rank + 'a' + 10)) == 0xFFFF;
}

}  // namespace

SSE2_FORM int compareByRankSse2(const unsigned char *rank, const unsigned char *a, const unsigned char *b)
{
    const bool foldsCase = foldsAsciiCase(rank);
    for (size_t i = 0;;) {
        i = foldsCase ? alikeRun<true>(a, b, i) : alikeRun<false>(a, b, i);
        // The pair at i, then up to the next 16 bytes one by one.
        for (size_t end = i + kBlock; i < end; ++i) {
            const unsigned x = a[i], y = b[i];
            if (x == y) {
                if (!x)
                    return 0;
                continue;
            }
            if (const int d = rank[x] - rank[y])
                return d;
            if (!x || !y)
                return 0;
            ++i;
            break;
        }
    }
}
