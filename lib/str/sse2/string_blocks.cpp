// The skips of the locale-aware comparisons for processors with SSE2: how
// far two strings run alike, 16 bytes at a time; where the next 16 bytes
// of either string would run into another page, byte by byte up to the
// next 16.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

namespace {

inline bool bothInPage(const unsigned char *a, const unsigned char *b)
{
    return !acrossPage(a) && !acrossPage(b);
}

inline bool equalByte(unsigned x, unsigned y)
{
    return x == y && x;
}

inline bool alikeButForCaseByte(unsigned x, unsigned y)
{
    return x && (x == y || ((x ^ y) == 0x20 && (x | 0x20) - 'a' < 26));
}

inline bool equalBlock(Block x, Block y)
{
    return !differOrEnd(x, y);
}

inline bool alikeButForCaseBlock(Block x, Block y)
{
    const Block caseBit = splat(0x20), beforeA = splat('a' - 1), afterZ = splat('z' + 1);
    const Block t = x | caseBit;
    // Signed bytes: those from 0x80 up are below 'a'.
    const Block letter = reinterpret_cast<Block>(t > beforeA) & reinterpret_cast<Block>(t < afterZ);
    const Block alike = same(x, y) | (same(x ^ y, caseBit) & letter);
    return (bits(alike) & ~zeros(x)) == 0xFFFF;
}

// The bytes at the start of a and b that hold no terminator and are alike.
template <bool (*kBlockAlike)(Block, Block), bool (*kByteAlike)(unsigned, unsigned)>
size_t alikeBytes(const unsigned char *a, const unsigned char *b)
{
    size_t i = 0;
    for (;;) {
        if (bothInPage(a + i, b + i)) {
            if (!kBlockAlike(load(a + i), load(b + i)))
                return i;
            i += kBlock;
            continue;
        }
        for (size_t end = i + kBlock; i < end; ++i)
            if (!kByteAlike(a[i], b[i]))
                return i;
    }
}

}  // namespace

SSE2_FORM size_t equalBlocksSse2(const unsigned char *a, const unsigned char *b)
{
    return alikeBytes<equalBlock, equalByte>(a, b);
}

SSE2_FORM size_t alikeButForCaseBlocksSse2(const unsigned char *a, const unsigned char *b)
{
    return alikeBytes<alikeButForCaseBlock, alikeButForCaseByte>(a, b);
}
