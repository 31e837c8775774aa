// strrchr for processors with SSE2: one pass over aligned blocks that
// remembers the last block holding c, up to the block of the terminator.
#include "str/sse2/blocks.h"

using namespace corvx0::sse2;

SSE2_FORM char *strrchrSse2(const char *s, int ch)
{
    const Block c = splat(ch);
    const char *p = blockOf(s);
    const unsigned skip = static_cast<unsigned>(s - p);
    Block b = loadAligned(p);
    unsigned ends = zeros(b) >> skip << skip;
    unsigned hits = equal(b, c) >> skip << skip;
    const char *last = nullptr;
    unsigned lastHits = 0;
    // Two blocks a round once p is 32-byte aligned; both lie in one page.
    while (!ends) {
        if (hits) {
            last = p;
            lastHits = hits;
        }
        p += kBlock;
        if (!(address(p) & 31)) {
            for (;; p += 32) {
                Block x = loadAligned(p), y = loadAligned(p + 16);
                if (zeros(smaller(x, y)) | bits(same(x, c) | same(y, c)))
                    break;
            }
        }
        b = loadAligned(p);
        ends = zeros(b);
        hits = equal(b, c);
    }
    hits &= ends ^ (ends - 1);  // up to and including the terminator
    if (hits)
        return const_cast<char *>(p + highest(hits));
    return last ? const_cast<char *>(last + highest(lastHits)) : nullptr;
}
