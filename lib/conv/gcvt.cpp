// gcvt: at most digits significant digits (21 at most) in the style of
// %g, trailing zeros dropped: fixed notation for decimal exponents from -1
// to digits - 1, exponent notation otherwise.
#include <stdlib.h>

#include "bsd/gdtoa/gdtoaimp.h"
#include "conv/bigint.h"

namespace {

// Returns the position of the terminator, so that further text can be appended there.
char *copyText(char *pch, const char *psz)
{
    while ((*pch = *psz++) != 0)
        ++pch;
    return pch;
}

}  // namespace

char *gcvt(double x, int digits, char *buf)
{
    char *pch = buf;
    if (digits < 1) {
        *pch = '\0';
        return buf;
    }
    unsigned long long u;
    __builtin_memcpy(&u, &x, 8);
    const bool fNegative = u >> 63;
    const unsigned iExp = static_cast<unsigned>(u >> 52) & 0x7ff;
    if (iExp == 0x7ff) {
        // The shift drops sign and exponent; a fraction that is not 0 means NaN, which is written
        // without its sign.
        if (u << 12)
            copyText(pch, "NAN");
        else
            copyText(pch, fNegative ? "-INF" : "INF");
        return buf;
    }
    if (fNegative)
        *pch++ = '-';
    // The sign is already written, so negative zero gives "-0".
    if ((u << 1) == 0) {
        copyText(pch, "0");
        return buf;
    }
    char achDigits[24];
    int iDecExp;
    long double e = fNegative ? -static_cast<long double>(x) : static_cast<long double>(x);
    // The result starts at achDigits when rounding carried into the slot, otherwise one character
    // later, so the digits must be read through pszDigits.
    char *pszDigits = __legacy_dtoa(achDigits, &iDecExp, e, digits, 2, 15);
    const int iLast = __remove_zeros(pszDigits, 1);
    const int cDigits = iLast + 1;
    const char chPoint = corvx0::gdtoa::decimalPoint();
    // 0.5 has exponent -1 and stays fixed; 0.05 has -2 and takes the exponent form.
    if (iDecExp >= -1 && iDecExp < digits) {
        if (iDecExp == -1) {
            *pch++ = '0';
            *pch++ = chPoint;
            pch = copyText(pch, pszDigits);
            return buf;
        }
        // Runs on to the units place, filling in zeros that were removed: 1200 has digits "12" and
        // exponent 3, giving "1200" with no point. For 12.5, digits "125" and exponent 1 put the
        // point before index 2.
        for (int i = 0; i < cDigits || i <= iDecExp; ++i) {
            if (i == iDecExp + 1)
                *pch++ = chPoint;
            *pch++ = i < cDigits ? pszDigits[i] : '0';
        }
        *pch = '\0';
        return buf;
    }
    *pch++ = pszDigits[0];
    // A single digit gets no point.
    if (cDigits > 1) {
        *pch++ = chPoint;
        pch = copyText(pch, pszDigits + 1);
    }
    *pch++ = 'e';
    pch = corvx0::gdtoa::writeExponent(pch, iDecExp);
    *pch = '\0';
    return buf;
}
