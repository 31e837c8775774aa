// Powers of five from the tables made at build time: 5^exp is
// 5^(560i) * 5^(14j) * 5^r for exp = 560i + 14j + r, up to 5^5039.
#include "conv/bigint.h"

#include "conv_pow5.inc"

namespace {

constexpr int kMaxExp = 8 * 560 + 39 * 14 + 13;

_bi_bigint tableEntry(const unsigned *pauWords, const unsigned short *pausStart, int i)
{
    return {pausStart[i + 1] - pausStart[i], const_cast<unsigned *>(pauWords + pausStart[i])};
}

// dst = dst * b through the scratch area, which holds words words.
int multiplyBy(_bi_bigint *dst, int words, const _bi_bigint *b, unsigned *pauScratch)
{
    _bi_bigint t = {0, pauScratch};
    if (_bi_mul_bb(&t, words, dst, b))
        return 1;
    return _bi_set_b(dst, words, &t);
}

}  // namespace

int _bi_pow5(_bi_bigint *dst, int words, int exp, int shift, const _bi_bigint *factor)
{
    _BI_ASSERT(exp >= 0);
    _BI_ASSERT(shift >= 0);
    if (exp > kMaxExp)
        return 1;
    if (factor && factor->n == 0) {
        dst->n = 0;
        return 0;
    }
    unsigned *pauScratch = static_cast<unsigned *>(__builtin_alloca(sizeof(unsigned) * (words > 0 ? words : 1)));
    const int i = exp / 560, j = exp % 560 / 14, r = exp % 14;
    if (_bi_set_w(dst, words, kaPow5Small[r]))
        return 1;
    _bi_bigint medium = tableEntry(kaPow5MediumWords, kaPow5MediumStart, j);
    if (j && multiplyBy(dst, words, &medium, pauScratch))
        return 1;
    if (i) {
        _bi_bigint large = tableEntry(kaPow5LargeWords, kaPow5LargeStart, i - 1);
        if (multiplyBy(dst, words, &large, pauScratch))
            return 1;
    }
    if (factor && multiplyBy(dst, words, factor, pauScratch))
        return 1;
    return shift ? _bi_shl_b(dst, words, dst, shift) : 0;
}
