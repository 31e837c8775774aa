// Shifts of big integers.
#include "conv/bigint.h"

int _bi_shl_b(_bi_bigint *dst, int words, const _bi_bigint *src, int shift)
{
    _BI_ASSERT(shift >= 0);
    if (src->n == 0) {
        dst->n = 0;
        return 0;
    }
    const int cWords = shift >> 5, cBits = shift & 31;
    // The bits pushed out of the top word. Shifting 2^29 by 35 gives cWords 1, cBits 3 and top 1,
    // so three words: 0, 0, 1. A cBits of 0 is handled apart because a shift by 32 is undefined.
    const unsigned top = cBits ? src->v[src->n - 1] >> (32 - cBits) : 0;
    const int n = src->n + cWords + (top ? 1 : 0);
    if (n > words)
        return 1;
    // From the top down, so that dst may be src.
    if (top)
        dst->v[n - 1] = top;
    for (int i = src->n - 1; i >= 0; --i) {
        unsigned lower = cBits && i > 0 ? src->v[i - 1] >> (32 - cBits) : 0;
        dst->v[i + cWords] = (cBits ? src->v[i] << cBits : src->v[i]) | lower;
    }
    // Cleared last, since these words may still hold the source when dst is src.
    for (int i = 0; i < cWords; ++i)
        dst->v[i] = 0;
    dst->n = n;
    return 0;
}

int _bi_shl_w(_bi_bigint *dst, int words, unsigned w, int shift)
{
    unsigned u = w;
    _bi_bigint src = {w ? 1 : 0, &u};
    return _bi_shl_b(dst, words, &src, shift);
}

// Rounds down: the bits shifted out are lost, and a caller that needs them must test them first.
int _bi_shr_b(_bi_bigint *dst, int words, const _bi_bigint *src, int shift)
{
    _BI_ASSERT(shift >= 0);
    const int cWords = shift >> 5, cBits = shift & 31;
    if (cWords >= src->n) {
        dst->n = 0;
        return 0;
    }
    const int n = src->n - cWords;
    // One word more than the capacity is accepted when the shift empties the top word; the loop
    // then skips storing that word.
    if (n > words + 1 || (n > words && (src->v[src->n - 1] >> cBits) != 0))
        return 1;
    // From the bottom up, so that dst may be src.
    for (int i = 0; i < n; ++i) {
        unsigned upper = cBits && i + cWords + 1 < src->n ? src->v[i + cWords + 1] << (32 - cBits) : 0;
        unsigned word = (cBits ? src->v[i + cWords] >> cBits : src->v[i + cWords]) | upper;
        if (i < words)
            dst->v[i] = word;
    }
    dst->n = n <= words ? n : words;
    // The top word may have become 0.
    corvx0::bi::normalize(dst);
    return 0;
}
