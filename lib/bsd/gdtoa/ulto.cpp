// A reader's significand, exponent and result code into the memory layout
// of each format.
#include "gdtoaimp.h"

// Packs a significand, given as 32-bit words with the least significant first, into the bit
// patterns of several floating-point formats. The value is bits * 2^exp, so a normal number's
// exponent field is exp plus the bias plus the count of bits below the leading 1. The code in k
// under STRTOG_Retmask picks the pattern, and STRTOG_Neg is applied afterwards, so zeros and
// infinities can be negative too. __ULtoxL_D2A only repacks what __ULtox_D2A built, and
// __ULtodd_D2A splits the significand over two doubles.
void __ULtod_D2A(ULong *L, ULong *bits, Long exp, int k)
{
    switch (k & STRTOG_Retmask) {
    case STRTOG_NoNumber:
    case STRTOG_Zero:
        L[0] = L[1] = 0;
        break;
    case STRTOG_Denormal:
        L[0] = bits[0];
        L[1] = bits[1];
        break;
    case STRTOG_Normal:
    case STRTOG_NaNbits:
        L[0] = bits[0];
        // Bit 20 is the leading 1, which the format implies, so it is cleared before the exponent
        // goes in. For 1.0 the significand is 2^52 and exp is -52: the field is 0x3ff and L[1] is
        // 0x3ff00000. NaNbits shares this path, so its field is all ones only when exp is 972.
        L[1] = (bits[1] & ~0x100000UL) | static_cast<ULong>(exp + 0x3ff + 52) << 20;
        break;
    case STRTOG_Infinite:
        L[1] = 0x7ff00000;
        L[0] = 0;
        break;
    case STRTOG_NaN:
        L[1] = 0x7fffffff;
        L[0] = 0xffffffff;
        break;
    }
    if (k & STRTOG_Neg)
        L[1] |= 0x80000000UL;
}

void __ULtof_D2A(ULong *L, ULong *bits, Long exp, int k)
{
    switch (k & STRTOG_Retmask) {
    case STRTOG_NoNumber:
    case STRTOG_Zero:
        L[0] = 0;
        break;
    case STRTOG_Denormal:
        L[0] = bits[0];
        break;
    case STRTOG_Normal:
    case STRTOG_NaNbits:
        // 1.0 arrives as 0x800000 with exp -23, which gives field 0x7f and the word 0x3f800000.
        L[0] = (bits[0] & ~0x800000UL) | static_cast<ULong>(exp + 0x7f + 23) << 23;
        break;
    case STRTOG_Infinite:
        L[0] = 0x7f800000;
        break;
    case STRTOG_NaN:
        L[0] = 0x7fffffff;
        break;
    }
    if (k & STRTOG_Neg)
        L[0] |= 0x80000000UL;
}

// This format stores its leading 1 in bit 63, so a normal significand is copied whole instead of
// having that bit masked off.
void __ULtox_D2A(unsigned short *L, ULong *bits, Long exp, int k)
{
    unsigned short usExp = 0;
    ULLong m = 0;
    switch (k & STRTOG_Retmask) {
    case STRTOG_NoNumber:
    case STRTOG_Zero:
        break;
    case STRTOG_Denormal:
        m = bits[0] | static_cast<ULLong>(bits[1]) << 32;
        break;
    case STRTOG_NaNbits:
        // Here exp is ignored: the all-ones exponent and the integer bit are forced.
        m = bits[0] | static_cast<ULLong>(bits[1]) << 32 | 1ULL << 63;
        usExp = 0x7fff;
        break;
    case STRTOG_Normal:
        m = bits[0] | static_cast<ULLong>(bits[1]) << 32;
        usExp = static_cast<unsigned short>(exp + 0x3fff + 63);
        break;
    case STRTOG_Infinite:
        m = 1ULL << 63;
        usExp = 0x7fff;
        break;
    case STRTOG_NaN:
        m = ~0ULL;
        usExp = 0x7fff;
        break;
    }
    for (int i = 0; i < 4; ++i)
        L[i] = static_cast<unsigned short>(m >> (16 * i));
    L[4] = static_cast<unsigned short>(usExp | (k & STRTOG_Neg ? 0x8000 : 0));
}

void __ULtoxL_D2A(ULong *L, ULong *bits, Long exp, int k)
{
    unsigned short aus[5];
    __ULtox_D2A(aus, bits, exp, k);
    L[0] = aus[0] | static_cast<ULong>(aus[1]) << 16;
    L[1] = aus[2] | static_cast<ULong>(aus[3]) << 16;
    // Sign and exponent take the upper half of the word; the lower half is zero.
    L[2] = static_cast<ULong>(aus[4]) << 16;
}

void __ULtoQ_D2A(ULong *L, ULong *bits, Long exp, int k)
{
    switch (k & STRTOG_Retmask) {
    case STRTOG_NoNumber:
    case STRTOG_Zero:
        L[0] = L[1] = L[2] = L[3] = 0;
        break;
    case STRTOG_Denormal:
        for (int i = 0; i < 4; ++i)
            L[i] = bits[i];
        break;
    case STRTOG_Normal:
    case STRTOG_NaNbits:
        for (int i = 0; i < 3; ++i)
            L[i] = bits[i];
        L[3] = (bits[3] & ~0x10000UL) | static_cast<ULong>(exp + 0x3fff + 112) << 16;
        break;
    case STRTOG_Infinite:
        L[0] = L[1] = L[2] = 0;
        L[3] = 0x7fff0000;
        break;
    case STRTOG_NaN:
        L[0] = L[1] = L[2] = 0xffffffff;
        L[3] = 0x7fffffff;
        break;
    }
    if (k & STRTOG_Neg)
        L[3] |= 0x80000000UL;
}

namespace {

// The double m * 2^e for m below 2^53, exact in the double range.
ULLong doubleBits(ULLong m, long e)
{
    // The count of leading zeros is undefined for 0.
    if (!m)
        return 0;
    // Brings the leading 1 to bit 52 and lowers e to match: m = 1, e = 0 shifts by 52, giving
    // field 1023, which is 1.0.
    int iShift = __builtin_clzll(m) - 11;
    m <<= iShift;
    e -= iShift;
    long field = e + 1075;
    if (field >= 1)
        return static_cast<ULLong>(field) << 52 | (m & 0xfffffffffffffULL);
    // Subnormal: the field stays 0 and the leading 1 moves down into the fraction. For m = 1, e =
    // -1074 the field would be -51, and 2^52 >> 52 leaves 1.
    return m >> (1 - field);
}

void storeDouble(ULong *L, ULLong u)
{
    L[0] = static_cast<ULong>(u);
    L[1] = static_cast<ULong>(u >> 32);
}

}  // namespace

void __ULtodd_D2A(ULong *L, ULong *bits, Long exp, int k)
{
    ULLong hi = 0, lo = 0;
    switch (k & STRTOG_Retmask) {
    case STRTOG_NoNumber:
    case STRTOG_Zero:
        break;
    case STRTOG_Normal:
    case STRTOG_Denormal: {
        // 106 bits: the top 53 in the first double, the rest in the second.
        ULLong mLo = bits[0] | static_cast<ULLong>(bits[1] & 0x1fffff) << 32;
        // 11 bits of bits[1], 32 of bits[2] and 10 of bits[3] make the upper 53.
        ULLong mHi = bits[1] >> 21 | static_cast<ULLong>(bits[2]) << 11 | static_cast<ULLong>(bits[3] & 0x3ff) << 43;
        hi = doubleBits(mHi, exp + 53);
        lo = doubleBits(mLo, exp);
        break;
    }
    case STRTOG_Infinite:
        hi = 0x7ff0000000000000ULL;
        break;
    case STRTOG_NaN:
    case STRTOG_NaNbits:
        hi = lo = 0x7fffffffffffffffULL;
        break;
    }
    if (k & STRTOG_Neg) {
        hi |= 1ULL << 63;
        // A zero second double keeps its plus sign.
        if (lo)
            lo |= 1ULL << 63;
    }
    storeDouble(L, hi);
    storeDouble(L + 2, lo);
}
