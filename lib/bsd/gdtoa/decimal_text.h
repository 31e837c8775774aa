// A decimal number as the readers find it in the text, and the ways of
// turning it into a format's bits.
#pragma once

#include "gdtoaimp.h"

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
    ULong y9;       // the first min(nd, 9) digits
};

// Decimal exponents x (the value below 10^x) above the ceiling overflow
// the format; those below the floor lie under half its smallest subnormal.
inline int decimalCeiling(const FPI *fpi)
{
    return (fpi->emax + fpi->nbits) * 30103 / 100000 + 2;
}

inline int decimalFloor(const FPI *fpi)
{
    return (fpi->emin - 2) * 30103 / 100000 - 2;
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

}  // namespace corvx0::gdtoa
