// Setting big integers: a copy, one word, an x87 significand.
#include "conv/bigint.h"

// With dst equal to src only the capacity check remains.
int _bi_set_b(_bi_bigint *dst, int words, const _bi_bigint *src)
{
    if (src->n > words)
        return 1;
    if (dst != src) {
        for (int i = 0; i < src->n; ++i)
            dst->v[i] = src->v[i];
        dst->n = src->n;
    }
    return 0;
}

int _bi_set_w(_bi_bigint *dst, int words, unsigned w)
{
    // Zero needs no storage, so it succeeds even with a capacity of 0.
    if (w == 0) {
        dst->n = 0;
        return 0;
    }
    if (words < 1)
        return 1;
    dst->v[0] = w;
    dst->n = 1;
    return 0;
}

int _bi_set_d(_bi_bigint *dst, int words, unsigned lo, unsigned hi)
{
    // The highest non-zero half sets the length: hi = 1, lo = 0 gives two words, the lower one 0.
    int n = hi ? 2 : lo ? 1 : 0;
    if (n > words)
        return 1;
    if (n > 0)
        dst->v[0] = lo;
    if (n > 1)
        dst->v[1] = hi;
    dst->n = n;
    return 0;
}
