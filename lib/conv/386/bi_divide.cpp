// Division of big integers: long division with a normalised divisor, by
// one word, by powers of two, and the one-word quotients of the digit
// loops.
#include "conv/bigint.h"

using corvx0::bi::normalize;

// Divides big integers held as 32-bit words, least significant first, with n words in use.
// _bi_div_rem_bb shifts the divisor until its top bit is set, then for each quotient word, from
// the highest down, estimates it from the leading words, subtracts that multiple and adds the
// divisor back once if the result went below zero. The other routines cover one-word and
// power-of-two divisors and quotients known to fit in one word. The dividend is usually
// overwritten by the remainder.
unsigned _bi_div_estimate(const _bi_bigint *num, const _bi_bigint *den, int j)
{
    const int n = den->n;
    const unsigned dhi = den->v[n - 1];
    _BI_ASSERT(dhi >= 1u << (_BI_WORDSIZE - 1));
    _BI_ASSERT(n >= 2);
    auto word = [&](int i) { return i < num->n ? num->v[i] : 0u; };
    const unsigned long long top = static_cast<unsigned long long>(word(j + n)) << 32 | word(j + n - 1);
    unsigned long long qhat = top / dhi;
    unsigned long long rhat = top % dhi;
    // Lowers the estimate while the divisor's second word shows it to be too high; what is left is
    // at most one too high. Once rhat outgrows 32 bits the test can no longer hold, and rhat << 32
    // would overflow.
    while (qhat >> 32 || qhat * den->v[n - 2] > (rhat << 32 | word(j + n - 2))) {
        --qhat;
        rhat += dhi;
        if (rhat >> 32)
            break;
    }
    return static_cast<unsigned>(qhat);
}

// Subtracts q * den, shifted up by j words, from num in place. Returns nonzero when the result
// went below zero; num then holds the wrapped value, which _bi_div_add_back repairs.
int _bi_div_subtract(_bi_bigint *num, const _bi_bigint *den, unsigned q, int j)
{
    const int n = den->n;
    _BI_ASSERT(j + n <= num->n);
    unsigned long long carry = 0;
    long long borrow = 0;
    for (int i = 0; i < n; ++i) {
        unsigned long long p = static_cast<unsigned long long>(q) * den->v[i] + carry;
        carry = p >> 32;
        long long t = static_cast<long long>(num->v[i + j]) - static_cast<long long>(p & 0xffffffffu) - borrow;
        num->v[i + j] = static_cast<unsigned>(t);
        borrow = t < 0;
    }
    if (j + n < num->n) {
        long long t = static_cast<long long>(num->v[j + n]) - static_cast<long long>(carry) - borrow;
        num->v[j + n] = static_cast<unsigned>(t);
        return t < 0;
    }
    // With no word above to absorb them, a leftover carry or borrow means the result is negative.
    return carry != 0 || borrow != 0;
}

void _bi_div_add_back(_bi_bigint *num, const _bi_bigint *den, int j)
{
    unsigned long long carry = 0;
    for (int i = 0; i < den->n; ++i) {
        carry += static_cast<unsigned long long>(num->v[i + j]) + den->v[i];
        num->v[i + j] = static_cast<unsigned>(carry);
        carry >>= 32;
    }
    // This carry cancels the borrow left by the subtraction, so the wrap-around of the top word is
    // intended.
    if (j + den->n < num->n)
        num->v[j + den->n] += static_cast<unsigned>(carry);
}

int _bi_div_rem_bw(_bi_bigint *quot, int words, unsigned *rem, const _bi_bigint *num, unsigned w)
{
    if (w == 0)
        return 1;
    if (num->n > words && num->v[num->n - 1] >= w)
        return 1;
    // r stays below w, so each t / w fits in 32 bits. Dividing 2^32 + 5 by 10: the upper word
    // gives 0 and r = 1, the lower gives 429496730 and r = 1.
    unsigned long long r = 0;
    for (int i = num->n - 1; i >= 0; --i) {
        unsigned long long t = r << 32 | num->v[i];
        if (i < words)
            quot->v[i] = static_cast<unsigned>(t / w);
        r = t % w;
    }
    quot->n = num->n <= words ? num->n : words;
    normalize(quot);
    *rem = static_cast<unsigned>(r);
    return 0;
}

int _bi_div_rem_bb(_bi_bigint *num_rem, int num_rem_words, _bi_bigint *quot, int quot_words, const _bi_bigint *den)
{
    _BI_ASSERT(den->n != 0);
    // A smaller dividend is already the remainder, so num_rem stays as it is.
    if (_bi_cmp_bb(num_rem, den) < 0) {
        quot->n = 0;
        return 0;
    }
    // _bi_div_estimate needs at least two divisor words.
    if (den->n == 1) {
        unsigned r;
        if (_bi_div_rem_bw(quot, quot_words, &r, num_rem, den->v[0]))
            return 1;
        return _bi_set_w(num_rem, num_rem_words, r);
    }
    // The quotient has at most m + 1 words. One more than quot_words is let through, since the top
    // one may turn out to be 0; fTop catches it when it is not.
    const int m = num_rem->n - den->n;
    if (m + 1 > quot_words + 1)
        return 1;
    // Normalise: the divisor's top bit set, the numerator shifted alike
    // into one more word.
    const int sh = __builtin_clz(den->v[den->n - 1]);
    // den is const, so its shifted form goes into a stack copy.
    unsigned *pauDen = static_cast<unsigned *>(__builtin_alloca(sizeof(unsigned) * den->n));
    _bi_bigint d = {0, pauDen};
    _bi_shl_b(&d, den->n, den, sh);
    if (num_rem->n + 1 > num_rem_words)
        return 1;
    _bi_shl_b(num_rem, num_rem_words, num_rem, sh);
    // One word more than the original dividend, zeroed if the shift did not reach it, because the
    // first step with j = m works on word m + den->n.
    const int nWords = m + den->n + 1;
    for (int i = num_rem->n; i < nWords; ++i)
        num_rem->v[i] = 0;
    num_rem->n = nWords;
    bool fTop = false;
    for (int j = m; j >= 0; --j) {
        unsigned q = _bi_div_estimate(num_rem, &d, j);
        if (q && _bi_div_subtract(num_rem, &d, q, j)) {
            // One correction is enough, as the estimate is at most one too high.
            --q;
            _bi_div_add_back(num_rem, &d, j);
        }
        if (j < quot_words)
            quot->v[j] = q;
        else if (q)
            fTop = true;
    }
    if (fTop)
        return 1;
    quot->n = m + 1 <= quot_words ? m + 1 : quot_words;
    normalize(quot);
    normalize(num_rem);
    // The remainder back to its own scale.
    return _bi_shr_b(num_rem, num_rem_words, num_rem, sh);
}

int _bi_div_rem_pow2(_bi_bigint *num_rem, _bi_bigint *quot, int quot_words, int shift)
{
    _BI_ASSERT(shift >= 0);
    // The quotient has to be taken first, because the masking below destroys the upper bits.
    if (_bi_shr_b(quot, quot_words, num_rem, shift))
        return 1;
    const int cWords = shift >> 5, cBits = shift & 31;
    if (cWords < num_rem->n) {
        num_rem->n = cWords + 1;
        // Keeps the low shift bits: for shift 37 that is word 0 and the low 5 bits of word 1. For
        // a multiple of 32 the word becomes 0 and normalize drops it.
        num_rem->v[cWords] &= cBits ? (1u << cBits) - 1 : 0;
        normalize(num_rem);
    }
    return 0;
}

unsigned _bi_wdiv_rem_pow2(_bi_bigint *num, int shift)
{
    _BI_ASSERT(shift >= 1);
    // The quotient fits in a word.
    _BI_ASSERT(_bi_fls(num) <= shift + _BI_WORDSIZE);
    unsigned u = 0;
    _bi_bigint q = {0, &u};
    _bi_div_rem_pow2(num, &q, 1, shift);
    return q.n ? u : 0;
}

// Computes dst -= src * w, or returns 1 with the value of dst unchanged when the result would be
// negative.
int _bi_sub_mul_bw(_bi_bigint *dst, const _bi_bigint *src, unsigned w)
{
    if (src->n > dst->n && w)
        return 1;
    unsigned long long carry = 0;
    long long borrow = 0;
    for (int i = 0; i < dst->n; ++i) {
        unsigned long long p = (i < src->n ? static_cast<unsigned long long>(src->v[i]) * w : 0) + carry;
        carry = p >> 32;
        long long t = static_cast<long long>(dst->v[i]) - static_cast<long long>(p & 0xffffffffu) - borrow;
        dst->v[i] = static_cast<unsigned>(t);
        borrow = t < 0;
    }
    if (carry || borrow) {
        // Below zero: put the product back and refuse.
        unsigned long long c = 0;
        // Adding the same product modulo 2^(32 * n) exactly undoes the subtraction, so the carry
        // out of the top word can be dropped.
        for (int i = 0; i < dst->n; ++i) {
            c += static_cast<unsigned long long>(dst->v[i]) + (i < src->n ? static_cast<unsigned long long>(src->v[i]) * w : 0);
            dst->v[i] = static_cast<unsigned>(c);
            c >>= 32;
        }
        normalize(dst);
        return 1;
    }
    normalize(dst);
    return 0;
}

unsigned _bi_hdiv_rem_b(_bi_bigint *num, const _bi_bigint *den)
{
    _BI_ASSERT(den->n != 0);
    _BI_ASSERT(num->n <= den->n + 1);
    // An estimate from the top 32 bits of the divisor and the bits of the
    // numerator above them, at most a few units low, then whole steps.
    const int dBits = _bi_fls(den);
    // Positions outside the number read as 0, so a divisor shorter than 32 bits is in effect
    // shifted up, and the numerator with it.
    auto bitsAt = [](const _bi_bigint *b, int lo, int count) {
        unsigned long long r = 0;
        for (int i = count - 1; i >= 0; --i) {
            int bit = lo + i;
            r <<= 1;
            if (bit >= 0 && (bit >> 5) < b->n && (b->v[bit >> 5] >> (bit & 31) & 1))
                r |= 1;
        }
        return r;
    };
    const int lo = dBits - 32;
    const unsigned long long dTop = bitsAt(den, lo, 32);
    const unsigned long long nTop = bitsAt(num, lo, 64);
    // Dividing by dTop + 1 allows for the divisor bits cut off, so the estimate errs low. For 30 /
    // 10 it gives 2, leaving 10, and the loop below makes the last step to 3.
    unsigned long long est = nTop / (dTop + 1);
    if (est >> 32)
        est = 0xffffffffu;
    unsigned q = static_cast<unsigned>(est);
    if (q)
        _BI_ASSERT(!_bi_sub_mul_bw(num, den, q));
    while (_bi_cmp_bb(num, den) >= 0) {
        _bi_sub_mul_bw(num, den, 1);
        ++q;
    }
    return q;
}
