// Sums and products of big integers.
#include "conv/bigint.h"

// Adds from the low word up with src1 swapped to be the longer operand. Each word of both operands
// is read before the same word of dst is written, and dst->n is set last, so dst may be either
// operand.
int _bi_add_bb(_bi_bigint *dst, int words, const _bi_bigint *src1, const _bi_bigint *src2)
{
    if (src1->n < src2->n) {
        const _bi_bigint *t = src1;
        src1 = src2;
        src2 = t;
    }
    const int n1 = src1->n, n2 = src2->n;
    if (n1 > words)
        return 1;
    unsigned long long carry = 0;
    for (int i = 0; i < n1; ++i) {
        carry += static_cast<unsigned long long>(src1->v[i]) + (i < n2 ? src2->v[i] : 0);
        dst->v[i] = static_cast<unsigned>(carry);
        carry >>= 32;
    }
    int n = n1;
    if (carry) {
        if (n >= words)
            return 1;
        // The carry here can only be 1: two full words plus a carry of 1 make 2^33 - 1.
        dst->v[n++] = 1;
    }
    dst->n = n;
    return 0;
}

// Works from the low word up, so dst may be src.
int _bi_mul_bw(_bi_bigint *dst, int words, const _bi_bigint *src, unsigned w)
{
    // A zero product is stored as no words at all, which keeps the top word non-zero.
    if (w == 0 || src->n == 0) {
        dst->n = 0;
        return 0;
    }
    if (src->n > words)
        return 1;
    unsigned long long carry = 0;
    for (int i = 0; i < src->n; ++i) {
        carry += static_cast<unsigned long long>(src->v[i]) * w;
        dst->v[i] = static_cast<unsigned>(carry);
        carry >>= 32;
    }
    int n = src->n;
    if (carry) {
        if (n >= words)
            return 1;
        dst->v[n++] = static_cast<unsigned>(carry);
    }
    dst->n = n;
    return 0;
}

// Schoolbook multiplication, one row for each word of src2. The rows accumulate in dst while both
// operands are still being read, hence the assertion.
int _bi_mul_bb(_bi_bigint *dst, int words, const _bi_bigint *src1, const _bi_bigint *src2)
{
    _BI_ASSERT(dst != src1 && dst != src2);
    if (src1->n == 0 || src2->n == 0) {
        dst->n = 0;
        return 0;
    }
    int n = src1->n + src2->n;
    // A product has n or n - 1 words, so a capacity of n - 1 may still be enough; the carry of the
    // last row decides.
    if (n - 1 > words)
        return 1;
    const int cClear = n <= words ? n : words;
    for (int i = 0; i < cClear; ++i)
        dst->v[i] = 0;
    for (int j = 0; j < src2->n; ++j) {
        unsigned long long carry = 0;
        const unsigned long long y = src2->v[j];
        for (int i = 0; i < src1->n; ++i) {
            // The largest possible sum, (2^32 - 1)^2 + 2 * (2^32 - 1), is exactly 2^64 - 1, so
            // this cannot overflow.
            carry += src1->v[i] * y + dst->v[i + j];
            dst->v[i + j] = static_cast<unsigned>(carry);
            carry >>= 32;
        }
        if (j + src1->n < words)
            dst->v[j + src1->n] = static_cast<unsigned>(carry);
        else if (carry)
            return 1;
    }
    if (n > words)
        n = words;
    dst->n = n;
    corvx0::bi::normalize(dst);
    return 0;
}
