// Comparisons and the bit length of big integers.
#include "conv/bigint.h"

// Because top words are never 0, the number with more words is the greater; equal lengths are
// decided by the highest word that differs.
int _bi_cmp_bb(const _bi_bigint *src1, const _bi_bigint *src2)
{
    if (src1->n != src2->n)
        return src1->n < src2->n ? -1 : 1;
    for (int i = src1->n - 1; i >= 0; --i) {
        if (src1->v[i] != src2->v[i])
            return src1->v[i] < src2->v[i] ? -1 : 1;
    }
    return 0;
}

int _bi_fls(const _bi_bigint *src)
{
    if (src->n == 0)
        return 0;
    return 32 * src->n - __builtin_clz(src->v[src->n - 1]);
}

int _bi_cmp_pow2(const _bi_bigint *src1, int shift2)
{
    // 2^shift2 has shift2 + 1 bits.
    const int bits = _bi_fls(src1);
    // Equal bit lengths also guarantee that iWord is the top word of src1, so the read below stays
    // in range.
    if (bits != shift2 + 1)
        return bits < shift2 + 1 ? -1 : 1;
    const int iWord = shift2 >> 5;
    if (src1->v[iWord] != 1u << (shift2 & 31))
        return 1;
    for (int i = 0; i < iWord; ++i) {
        if (src1->v[i])
            return 1;
    }
    return 0;
}
