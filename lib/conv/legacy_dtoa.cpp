// __legacy_dtoa: the decimal digits of a finite, non-negative x87 value,
// exactly rounded (half to even), in exponent style (fmt 0: ndigits after
// the first), fixed style (fmt 1: ndigits after the point) or automatic
// style (fmt 2 and 3: ndigits in all), at most 21. The buffer (23 bytes)
// starts with a slot for a carry; 21 digit characters follow it. The value
// is d1.d2d3... * 10^*exp.
//
// Up to 21 digits come first from a 128-bit product with a power of ten
// when its error cannot change them; otherwise, and with the exact paths
// forced, from the ratio of two big integers on the stack.
#include <stdlib.h>

#include "bsd/gdtoa/conversion_paths.h"
#include "bsd/gdtoa/wide_product.h"
#include "conv/bigint.h"

namespace {

constexpr int kcMaxDigits = 21;
constexpr int kcWords = 512;

using corvx0::conv::U128;

struct X87 {
    unsigned long long m;
    int be;     // the value is m * 2^be
};

X87 split(long double x)
{
    unsigned char ab[10];
    __builtin_memcpy(ab, &x, 10);
    X87 v;
    __builtin_memcpy(&v.m, ab, 8);
    int iExp = (ab[8] | ab[9] << 8) & 0x7fff;
    v.be = (iExp ? iExp : 1) - 16446;
    return v;
}

void check(int ov)
{
    _BI_ASSERT(!ov);
}

// The floor of log10 of the value, estimated from its bit length: exact or
// one low.
int estimateExponent(const X87 &v)
{
    int bits = 64 - __builtin_clzll(v.m);
    return corvx0::conv::floorLog10Pow2(bits - 1 + v.be);
}

// The number of digits asked for by a style.
int digitCount(int ndigits, int fmt, int k)
{
    int q;
    switch (fmt) {
    case 0: q = ndigits + 1; break;
    case 1: q = ndigits + k + 1; break;
    case 2:
    case 3: q = ndigits; break;
    default: abort();
    }
    return q > kcMaxDigits ? kcMaxDigits : q;
}

// Adds one to the q digits after the carry slot; true when the carry
// reached the slot.
bool roundUp(char *buf, int q)
{
    for (int i = q; i >= 1; --i) {
        if (buf[i] != '9') {
            ++buf[i];
            return false;
        }
        buf[i] = '0';
    }
    buf[0] = '1';
    return true;
}

// The exact digits: value / 10^k as num / den, one quotient digit at a
// time.
void exactDigits(const X87 &v, int ndigits, int fmt, char *buf, int *pk, int *pq, bool *pfCarry)
{
    unsigned auNum[kcWords], auDen[kcWords];
    unsigned auM[2] = {static_cast<unsigned>(v.m), static_cast<unsigned>(v.m >> 32)};
    _bi_bigint m = {0, auM}, num = {0, auNum}, den = {0, auDen};
    check(_bi_set_d(&m, 2, auM[0], auM[1]));
    int k = estimateExponent(v);
    // value / 10^k = m * 2^be / (5^k * 2^k)
    auto setUp = [&](int kk) {
        const int bePlus = v.be > 0 ? v.be : 0, beMinus = v.be < 0 ? -v.be : 0;
        if (kk >= 0) {
            check(_bi_shl_b(&num, kcWords, &m, bePlus));
            check(_bi_pow5(&den, kcWords, kk, kk + beMinus, nullptr));
        } else {
            // 10^-k = 5^-k * 2^-k, all in the numerator.
            check(_bi_pow5(&num, kcWords, -kk, bePlus - kk, &m));
            check(_bi_shl_w(&den, kcWords, 1, beMinus));
        }
    };
    setUp(k);
    // The estimate may be one low: the first digit must be below 10.
    unsigned auTen[kcWords];
    _bi_bigint ten = {0, auTen};
    check(_bi_mul_bw(&ten, kcWords, &den, 10));
    if (_bi_cmp_bb(&num, &ten) >= 0) {
        ++k;
        setUp(k);
    }
    const int q = digitCount(ndigits, fmt, k);
    const bool fPow2 = _bi_cmp_pow2(&den, _bi_fls(&den) - 1) == 0;
    const int iDenShift = _bi_fls(&den) - 1;
    buf[0] = '0';
    *pfCarry = false;
    if (q <= 0) {
        // Nothing at or above the first printed place: "1" there when the
        // value rounds up to it (q = 0), else zero.
        int iDigit = static_cast<int>(_bi_hdiv_rem_b(&num, &den));
        bool fUp = q == 0 && (iDigit > 5 || (iDigit == 5 && num.n != 0));
        for (int i = 1; i <= kcMaxDigits; ++i)
            buf[i] = '0';
        buf[kcMaxDigits + 1] = '\0';
        if (fUp) {
            buf[1] = '1';
            ++k;
        }
        *pk = k;
        *pq = q;
        return;
    }
    for (int i = 1; i <= q; ++i) {
        unsigned d = fPow2 ? _bi_wdiv_rem_pow2(&num, iDenShift) : _bi_hdiv_rem_b(&num, &den);
        buf[i] = static_cast<char>('0' + d);
        if (i < q)
            check(_bi_mul_bw(&num, kcWords, &num, 10));
    }
    // Twice the rest against the divisor: above rounds up, equal to even.
    check(_bi_shl_b(&num, kcWords, &num, 1));
    int c = _bi_cmp_bb(&num, &den);
    if (c > 0 || (c == 0 && ((buf[q] - '0') & 1)))
        *pfCarry = roundUp(buf, q);
    for (int i = q + 1; i <= kcMaxDigits; ++i)
        buf[i] = '0';
    buf[kcMaxDigits + 1] = '\0';
    *pk = k;
    *pq = q;
}

// (hi * 2^32 + lo) / d for hi below d: one division instruction.
unsigned divideWord(unsigned hi, unsigned lo, unsigned d, unsigned *pr)
{
    unsigned q;
    __asm__("divl %4" : "=a"(q), "=d"(*pr) : "0"(lo), "1"(hi), "rm"(d));
    return q;
}

// The digits of a number below 10^21 held in 128 bits, q of them.
void writeDigits(U128 n, char *pch, int q)
{
    // Nine digits at a time from the bottom.
    for (int iEnd = q; iEnd > 0; iEnd -= 9) {
        unsigned r = 0;
        unsigned long long parts[4] = {n.hi >> 32, n.hi & 0xffffffffu, n.lo >> 32, n.lo & 0xffffffffu};
        for (int i = 0; i < 4; ++i)
            parts[i] = divideWord(r, static_cast<unsigned>(parts[i]), 1000000000u, &r);
        n.hi = parts[0] << 32 | parts[1];
        n.lo = parts[2] << 32 | parts[3];
        unsigned chunk = r;
        for (int i = iEnd - 1; i >= 0 && i >= iEnd - 9; --i) {
            pch[i] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
}

bool lessU128(const U128 &a, const U128 &b)
{
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

// 10^n in 128 bits, n up to 21.
const U128 &pow10U128(int n)
{
    static constexpr struct Table {
        U128 a[kcMaxDigits + 1];
        constexpr Table() : a()
        {
            a[0] = {0, 1};
            for (int i = 1; i <= kcMaxDigits; ++i) {
                // Times ten as eight plus two.
                U128 p = a[i - 1];
                U128 p8 = {p.hi << 3 | p.lo >> 61, p.lo << 3}, p2 = {p.hi << 1 | p.lo >> 63, p.lo << 1};
                a[i] = {p8.hi + p2.hi + (p8.lo + p2.lo < p8.lo ? 1 : 0), p8.lo + p2.lo};
            }
        }
    } s_table;
    return s_table.a[n];
}

// The rounded q-digit integer of value * 10^(q - 1 - k) from the 128-bit
// product, when its error cannot change it.
bool fastDigits(const X87 &v, int ndigits, int fmt, char *buf, int *pk, int *pq, bool *pfCarry)
{
    using namespace corvx0::conv;
    int k = estimateExponent(v);
    for (int iTry = 0; iTry < 2; ++iTry) {
        const int q = digitCount(ndigits, fmt, k);
        if (q <= 0)
            return false;
        const int p = q - 1 - k;
        if (p < kPow10Min || p > kPow10Max)
            return false;
        const Pow10Entry &pow = kaPow10[p - kPow10Min];
        const int lz = __builtin_clzll(v.m);
        unsigned long long ullLow;
        U128 r = mulPow10(v.m << lz, pow, &ullLow);
        // The value * 10^p is r * 2^s (plus less than two units of r's last
        // bit), s = 64 + exp + be - lz.
        const int s = 64 + pow.exp + v.be - lz;
        if (s >= 0 || s < -127)
            return false;
        const int sh = -s;
        U128 n, frac, half;
        if (sh > 64) {
            n = {0, r.hi >> (sh - 64)};
            frac = {r.hi & ((1ULL << (sh - 64)) - 1), r.lo};
            half = {1ULL << (sh - 65), 0};
        } else if (sh == 64) {
            n = {0, r.hi};
            frac = {0, r.lo};
            half = {0, 1ULL << 63};
        } else {
            n = {r.hi >> sh, r.hi << (64 - sh) | r.lo >> sh};
            frac = {0, r.lo & ((1ULL << sh) - 1)};
            half = {0, 1ULL << (sh - 1)};
        }
        const U128 halfMinus1 = {half.lo == 0 ? half.hi - 1 : half.hi, half.lo - 1};
        const bool fExact = p >= 0 && p <= 55 && ullLow == 0;
        if (frac.hi == halfMinus1.hi && frac.lo == halfMinus1.lo)
            return false;
        // A tie can only be told when the product is exact.
        const bool fEqual = frac.hi == half.hi && frac.lo == half.lo;
        if (fEqual && !fExact)
            return false;
        // The integer must have q digits: else the estimate was one low.
        if (!lessU128(n, pow10U128(q))) {
            ++k;
            continue;
        }
        bool fUp = lessU128(half, frac) || (fEqual && (n.lo & 1));
        buf[0] = '0';
        writeDigits(n, buf + 1, q);
        *pfCarry = fUp && roundUp(buf, q);
        for (int i = q + 1; i <= kcMaxDigits; ++i)
            buf[i] = '0';
        buf[kcMaxDigits + 1] = '\0';
        *pk = k;
        *pq = q;
        return true;
    }
    return false;
}

}  // namespace

char *__legacy_dtoa(char *buf, int *exp, long double x, int ndigits, int fmt, int dig)
{
    const X87 v = split(x);
    if (v.m == 0) {
        if (fmt < 0 || fmt > 3)
            abort();
        buf[0] = '0';
        for (int i = 1; i <= kcMaxDigits; ++i)
            buf[i] = '0';
        buf[kcMaxDigits + 1] = '\0';
        *exp = 0;
        return buf + 1;
    }
    int k, q;
    bool fCarry;
    if (corvx0::gdtoa::gfExactOnly || !fastDigits(v, ndigits, fmt, buf, &k, &q, &fCarry))
        exactDigits(v, ndigits, fmt, buf, &k, &q, &fCarry);
    if (fCarry) {
        *exp = k + 1;
        return buf;
    }
    *exp = k;
    return buf + 1;
}
