// The fields of the three floating-point formats, read from their bits.
#pragma once

#include <string.h>

namespace corvx0 {

struct FloatFields {
    unsigned uExp;       // the exponent field
    unsigned uExpMax;    // the all-ones exponent
    bool fFraction;      // any fraction bit set (for long double: below the integer bit)
    bool fIntBit;        // the explicit integer bit of long double, else false
};

inline FloatFields fieldsOf(float f)
{
    unsigned u;
    memcpy(&u, &f, 4);
    return {(u >> 23) & 0xff, 0xff, (u & 0x7fffff) != 0, false};
}

inline FloatFields fieldsOf(double d)
{
    unsigned long long u;
    memcpy(&u, &d, 8);
    return {static_cast<unsigned>(u >> 52) & 0x7ff, 0x7ff, (u & 0xfffffffffffffULL) != 0, false};
}

inline FloatFields fieldsOf(long double e)
{
    unsigned char ab[10];
    memcpy(ab, &e, 10);
    unsigned long long uMant;
    memcpy(&uMant, ab, 8);
    unsigned uExp = (ab[8] | ab[9] << 8) & 0x7fff;
    return {uExp, 0x7fff, (uMant << 1) != 0, (uMant >> 63) != 0};
}

}  // namespace corvx0
