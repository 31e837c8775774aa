// A decimal number as the readers find it in the text, and the ways of
// turning it into a format's bits.
#pragma once

#include "gdtoaimp.h"
#include "wide_product.h"

namespace corvx0::gdtoa {

// The significant digits run from pszFirst over nd digits (through the
// last non-zero one), with the point after nd0 of them when nd0 < nd; the
// value is their integer times 10^e10.
struct DecimalText {
    const char *pszFirst;
    int nd;
    int nd0;
    long long e10;
    ULLong w;       // the first cw digits (at most 19)
    int cw;
};

// Decimal exponents x (the value at least 10^(x-1), below 10^x) above the
// ceiling overflow the format (10^ceiling is above 2^(emax + nbits)); those
// at or below the floor lie under half its smallest subnormal (10^floor is
// at most 2^(emin - 1)).
inline int decimalCeiling(const FPI *fpi)
{
    return conv::floorLog10Pow2(fpi->emax + fpi->nbits) + 1;
}

inline int decimalFloor(const FPI *fpi)
{
    return conv::floorLog10Pow2(fpi->emin - 1);
}

// The result of a value far above the largest finite one or far below
// half the smallest subnormal, or -1 for any other.
inline int farOutside(const DecimalText &dec, const FPI *fpi, int iMagRound, Long *pExp, ULong *pBits)
{
    const long long x = dec.e10 + dec.nd;      // the value lies in [10^(x-1), 10^x)
    const bool fAbove = x > decimalCeiling(fpi);
    if (!fAbove && x > decimalFloor(fpi))
        return -1;
    const int cWords = (fpi->nbits + 31) >> 5;
    for (int i = 0; i < cWords; ++i)
        pBits[i] = 0;
    if (fAbove) {
        *pExp = fpi->emax + 1;
        return STRTOG_Infinite | STRTOG_Overflow | STRTOG_Inexhi;
    }
    // Zero, or that subnormal away from zero.
    *pExp = fpi->emin;
    if (iMagRound == kRoundAway) {
        pBits[0] = 1;
        return STRTOG_Denormal | STRTOG_Inexhi | STRTOG_Underflow;
    }
    return STRTOG_Zero | STRTOG_Inexlo | STRTOG_Underflow;
}

// The exact conversion, under a magnitude rounding; the class with its
// flags, or -1 when memory ran out.
int exactDecimal(const DecimalText &dec, const FPI *fpi, int iMagRound, Long *pExp, ULong *pBits);

// The fast conversions: true when they decided, with the class and flags
// in *pRc. hardwareDecimal multiplies or divides once on the x87 with the
// format's precision and the rounding given (an FPI rounding, sign applied
// first); wideProduct is the 128-bit estimate with its exactness test
// (rounding to nearest only).
// With fWantFlags, hardwareDecimal decides exact results only.
bool hardwareDecimal(const DecimalText &dec, const FPI *fpi, int iRounding, bool fNegative, bool fWantFlags,
                     Long *pExp, ULong *pBits, int *pRc);
bool wideProduct(const DecimalText &dec, const FPI *fpi, Long *pExp, ULong *pBits, int *pRc);
// One x87 multiplication with 64 bits, decided when the result lies clear
// of a halfway point of float or double (to nearest only).
bool x87Estimate(const DecimalText &dec, const FPI *fpi, Long *pExp, ULong *pBits, int *pRc);

}  // namespace corvx0::gdtoa
