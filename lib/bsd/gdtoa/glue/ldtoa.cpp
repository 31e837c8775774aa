// __ldtoa: the digits of an x87 extended value through the generic
// generator; the point of "Infinity" and "NaN" is INT_MAX.
#include <limits.h>

#include "bsd/gdtoa/glue/x87_value.h"

using namespace corvx0::gdtoa;

char *__ldtoa(long double *pe, int mode, int ndigits, int *decpt, int *sign, char **rve)
{
    X87Value v = splitX87Value(pe);
    *sign = v.fNegative;
    int kind = v.iKind | (v.fNegative ? STRTOG_Neg : 0);
    // Subnormals and pseudo-denormals have the exponent of the smallest
    // normal.
    int be = (v.iExp ? v.iExp : 1) - 16446;
    ULong aBits[2] = {static_cast<ULong>(v.m), static_cast<ULong>(v.m >> 32)};
    char *psz = generateDigits(&kFpiX87, be, aBits, &kind, mode, ndigits, decpt, rve, kFpiX87.rounding);
    if (psz && *decpt == -32768)
        *decpt = INT_MAX;
    return psz;
}
