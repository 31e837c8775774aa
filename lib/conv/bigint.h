// The big integers of the older converter: n words of v, least significant
// first, in storage of the caller's. Every operation that writes takes the
// capacity of its destination in words and gives 1 instead of writing past
// it, 0 on success. A violated precondition ends the program.
#pragma once

#include <sys/cdefs.h>

#define _BI_WORDSIZE 32

typedef struct _bi_bigint {
    int n;              // words in use; 0 is the value 0, the top word is never 0
    unsigned *v;
} _bi_bigint;

extern "C" {
__LIBC_EXPORT int _bi_set_b(_bi_bigint *dst, int words, const _bi_bigint *src);
__LIBC_EXPORT int _bi_set_w(_bi_bigint *dst, int words, unsigned w);
__LIBC_EXPORT int _bi_set_d(_bi_bigint *dst, int words, unsigned lo, unsigned hi);
__LIBC_EXPORT int _bi_add_bb(_bi_bigint *dst, int words, const _bi_bigint *src1, const _bi_bigint *src2);
// The product may not share storage with an operand.
__LIBC_EXPORT int _bi_mul_bb(_bi_bigint *dst, int words, const _bi_bigint *src1, const _bi_bigint *src2);
__LIBC_EXPORT int _bi_mul_bw(_bi_bigint *dst, int words, const _bi_bigint *src, unsigned w);
__LIBC_EXPORT int _bi_shl_b(_bi_bigint *dst, int words, const _bi_bigint *src, int shift);
__LIBC_EXPORT int _bi_shl_w(_bi_bigint *dst, int words, unsigned w, int shift);
__LIBC_EXPORT int _bi_shr_b(_bi_bigint *dst, int words, const _bi_bigint *src, int shift);
__LIBC_EXPORT int _bi_cmp_bb(const _bi_bigint *src1, const _bi_bigint *src2);
__LIBC_EXPORT int _bi_cmp_pow2(const _bi_bigint *src1, int shift2);
__LIBC_EXPORT int _bi_fls(const _bi_bigint *src);
// 5^exp * 2^shift * factor (a null factor counts as 1); exp from 0 to 5039.
__LIBC_EXPORT int _bi_pow5(_bi_bigint *dst, int words, int exp, int shift, const _bi_bigint *factor);
__LIBC_EXPORT int _bi_div_rem_bb(_bi_bigint *num_rem, int num_rem_words, _bi_bigint *quot, int quot_words,
                                 const _bi_bigint *den);
__LIBC_EXPORT int _bi_div_rem_bw(_bi_bigint *quot, int words, unsigned *rem, const _bi_bigint *num, unsigned w);
__LIBC_EXPORT int _bi_div_rem_pow2(_bi_bigint *num_rem, _bi_bigint *quot, int quot_words, int shift);
__LIBC_EXPORT unsigned _bi_hdiv_rem_b(_bi_bigint *num, const _bi_bigint *den);
__LIBC_EXPORT unsigned _bi_wdiv_rem_pow2(_bi_bigint *num, int shift);
__LIBC_EXPORT int _bi_sub_mul_bw(_bi_bigint *dst, const _bi_bigint *src, unsigned w);
// The steps of the long division, over a divisor whose top word has its
// top bit set: the quotient word at word j of the numerator from its top
// words, the numerator less q * den * 2^(32j) (1 when that went below
// zero), and den * 2^(32j) added back.
__LIBC_EXPORT unsigned _bi_div_estimate(const _bi_bigint *num, const _bi_bigint *den, int j);
__LIBC_EXPORT int _bi_div_subtract(_bi_bigint *num, const _bi_bigint *den, unsigned q, int j);
__LIBC_EXPORT void _bi_div_add_back(_bi_bigint *num, const _bi_bigint *den, int j);

__LIBC_EXPORT char *__legacy_dtoa(char *buf, int *exp, long double x, int ndigits, int fmt, int dig);
__LIBC_EXPORT const char *__legacy_atod(void *result, const char *s, int min_exp, int max_exp, int bias,
                                        int mant_dig, int decimal_dig, int max_10_exp, int min_den_10_exp);
__LIBC_EXPORT int __remove_zeros(char *digits, int keep);
}

// A failed precondition of the package: the text names it.
#define _BI_ASSERT(e) ((e) ? (void)0 : _assert(#e, __FILE__, __LINE__))
extern "C" __LIBC_EXPORT __attribute__((__noreturn__)) void _assert(const char *, const char *, unsigned);

namespace corvx0::bi {

inline void normalize(_bi_bigint *b)
{
    while (b->n > 0 && b->v[b->n - 1] == 0)
        --b->n;
}

}  // namespace corvx0::bi
