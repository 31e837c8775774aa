// strtod, strtof, strtold and the generic reader __strtodg.
//
// strtod rounds decimal text in the direction of the x87 control word;
// overflow toward zero gives the largest double, and the NaN it gives
// without a payload is 0x7ff80000:0. strtof and strtold round to nearest.
// All three set ERANGE for an infinite result of a finite text and a zero
// result of a non-zero one.
#include <float.h>
#include <stdlib.h>

#include "gdtoaimp.h"

using namespace corvx0::gdtoa;

double strtod(const char *__restrict psz, char **__restrict ppszEnd)
{
    const int iRounding = __flt_rounds();
    Long lExp;
    ULong aBits[2];
    int rc = readFloat(psz, ppszEnd, &kFpiDouble, iRounding, &lExp, aBits, true, &kFpiDoubleNan);
    ULong aWords[2];
    switch (rc & STRTOG_Retmask) {
    case STRTOG_NaN:
        aWords[0] = 0;
        aWords[1] = 0x7ff80000;
        if (rc & STRTOG_Neg)
            aWords[1] |= 0x80000000UL;
        break;
    case STRTOG_Infinite:
        if ((rc & STRTOG_Overflow) &&
            magnitudeRounding(iRounding, (rc & STRTOG_Neg) != 0) == kRoundTowardZero) {
            aWords[0] = 0xffffffff;
            aWords[1] = 0x7fefffff | (rc & STRTOG_Neg ? 0x80000000UL : 0);
            break;
        }
        [[fallthrough]];
    default:
        __ULtod_D2A(aWords, aBits, lExp, rc);
        break;
    }
    double d;
    __builtin_memcpy(&d, aWords, 8);
    return d;
}

float strtof(const char *__restrict psz, char **__restrict ppszEnd)
{
    Long lExp;
    ULong ulBits, ulWord;
    int rc = readFloat(psz, ppszEnd, &kFpiFloat, FPI_Round_near, &lExp, &ulBits, true);
    __ULtof_D2A(&ulWord, &ulBits, lExp, rc);
    float f;
    __builtin_memcpy(&f, &ulWord, 4);
    return f;
}

long double strtold(const char *__restrict psz, char **__restrict ppszEnd)
{
    Long lExp;
    ULong aBits[2];
    int rc = readFloat(psz, ppszEnd, &kFpiX87, FPI_Round_near, &lExp, aBits, true);
    long double e = 0;
    __ULtox_D2A(reinterpret_cast<unsigned short *>(&e), aBits, lExp, rc);
    return e;
}

int __strtodg(const char *psz, char **ppszEnd, const FPI *fpi, long *pExp, unsigned long *pBits)
{
    return readFloat(psz, ppszEnd, fpi, fpi->rounding, pExp, pBits, false);
}
