// The 128-bit powers of ten and the 64 x 64 -> 128-bit product of the fast
// conversions.
#pragma once

namespace corvx0::conv {

typedef unsigned long long ULLong;

// 10^q is about (hi * 2^64 + lo) * 2^exp, the 128 bits truncated; exact
// for q from 0 to 55.
struct Pow10Entry {
    ULLong hi, lo;
    int exp;
};

constexpr int kPow10Min = -342;
constexpr int kPow10Max = 308;
extern const Pow10Entry kaPow10[kPow10Max - kPow10Min + 1];

// floor(x * log10 2), exactly or one low, for |x| below 20000 (78913 and
// 78914 over 2^18 lie just below and just above log10 2).
inline int floorLog10Pow2(int x)
{
    return x >= 0 ? (x * 78913) >> 18 : (x * 78914) >> 18;
}

struct U128 {
    ULLong hi, lo;
};

inline U128 mul64(ULLong a, ULLong b)
{
    ULLong aL = static_cast<unsigned>(a), aH = a >> 32, bL = static_cast<unsigned>(b), bH = b >> 32;
    ULLong ll = aL * bL, lh = aL * bH, hl = aH * bL, hh = aH * bH;
    ULLong mid = (ll >> 32) + static_cast<unsigned>(lh) + static_cast<unsigned>(hl);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), mid << 32 | static_cast<unsigned>(ll)};
}

// The top 128 bits of the 192-bit product w * (hi * 2^64 + lo); *pLow gets
// the 64 bits below them.
inline U128 mulPow10(ULLong w, const Pow10Entry &pow, ULLong *pLow)
{
    U128 a = mul64(w, pow.hi);
    U128 b = mul64(w, pow.lo);
    U128 r = {a.hi, a.lo + b.hi};
    if (r.lo < a.lo)
        ++r.hi;
    *pLow = b.lo;
    return r;
}

}  // namespace corvx0::conv
