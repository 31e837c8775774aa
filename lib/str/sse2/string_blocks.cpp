// The comparison through a table of ranks (stricmp, strcoll) for
// processors with SSE2. Runs of bytes whose ranks need no table pass 16 at
// a time: equal bytes, and, once a pair of different bytes has ranked
// alike and the table gives each ASCII letter and its other case one rank,
// letters in their two cases (0x20 apart, 'a' to 'z' with the bit set).
// Every other pair goes through the table. Where the 16 bytes of either
// string would run into another page, the pairs go one by one.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

// Bit i is set when byte i of x and y need no table: equal, or (with
// foldsCase) a letter in its two cases; never for a 0 byte of x.
inline unsigned alike(Block x, Block y, bool foldsCase)
{
    Block same_ = same(x, y);
    if (foldsCase) {
        const Block caseBit = splat(0x20), beforeA = splat('a' - 1), afterZ = splat('z' + 1);
        const Block t = x | caseBit;
        // Signed bytes: those from 0x80 up are below 'a'.
        const Block letter = reinterpret_cast<Block>(t > beforeA) & reinterpret_cast<Block>(t < afterZ);
        same_ |= same(x ^ y, caseBit) & letter;
    }
    return bits(same_) & ~zeros(x);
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
    bool foldsCase = false, checked = false;
    for (size_t i = 0;;) {
        if (!acrossPage(a + i) && !acrossPage(b + i)) {
            const unsigned m = alike(load(a + i), load(b + i), foldsCase);
            if (m == 0xFFFF) {
                i += kBlock;
                continue;
            }
            i += lowest(~m);
        }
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
            if (!checked) {
                foldsCase = foldsAsciiCase(rank);
                checked = true;
            }
            ++i;
            break;
        }
    }
}
