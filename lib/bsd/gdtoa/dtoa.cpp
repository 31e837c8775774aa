// __dtoa: the digits of a double, rounded in the direction of the x87
// control word; "Infinity" and "NaN" with the point at 9999.
#include <float.h>

#include "gdtoaimp.h"

char *__dtoa(double d, int mode, int ndigits, int *decpt, int *sign, char **rve)
{
    ULLong u;
    __builtin_memcpy(&u, &d, 8);
    *sign = static_cast<int>(u >> 63);
    const int iExp = static_cast<int>(u >> 52) & 0x7ff;
    ULLong m = u & 0xfffffffffffffULL;
    if (iExp == 0x7ff) {
        *decpt = 9999;
        return m ? __nrv_alloc_D2A("NaN", rve, 3) : __nrv_alloc_D2A("Infinity", rve, 8);
    }
    int kind;
    int be;
    if (iExp) {
        m |= 1ULL << 52;
        be = iExp - 1075;
        kind = STRTOG_Normal;
    } else {
        be = -1074;
        kind = m ? STRTOG_Denormal : STRTOG_Zero;
    }
    if (*sign)
        kind |= STRTOG_Neg;
    ULong aBits[2] = {static_cast<ULong>(m), static_cast<ULong>(m >> 32)};
    return corvx0::gdtoa::generateDigits(&corvx0::gdtoa::kFpiDouble, be, aBits, &kind, mode, ndigits, decpt, rve,
                                         __flt_rounds());
}
