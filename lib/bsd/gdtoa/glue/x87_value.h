// The fields of an x87 extended value and its class, as the digit
// generators take it: pseudo-denormals are worth their value; unnormals,
// pseudo-infinities and pseudo-NaNs, which the processor refuses as
// operands, count as NaN.
#pragma once

#include "bsd/gdtoa/gdtoaimp.h"

namespace corvx0::gdtoa {

struct X87Value {
    ULLong m;       // the significand with its integer bit
    int iExp;       // the exponent field
    bool fNegative;
    int iKind;      // STRTOG_Zero, _Normal, _Denormal, _Infinite or _NaN
};

inline X87Value splitX87Value(const void *pv)
{
    const unsigned char *pb = static_cast<const unsigned char *>(pv);
    X87Value v;
    __builtin_memcpy(&v.m, pb, 8);
    unsigned usTop = pb[8] | pb[9] << 8;
    v.iExp = usTop & 0x7fff;
    v.fNegative = usTop & 0x8000;
    const bool fIntBit = v.m >> 63;
    if (v.iExp == 0)
        v.iKind = v.m ? STRTOG_Denormal : STRTOG_Zero;
    else if (!fIntBit)
        v.iKind = STRTOG_NaN;
    else if (v.iExp == 0x7fff)
        v.iKind = v.m << 1 ? STRTOG_NaN : STRTOG_Infinite;
    else
        v.iKind = STRTOG_Normal;
    return v;
}

}  // namespace corvx0::gdtoa
