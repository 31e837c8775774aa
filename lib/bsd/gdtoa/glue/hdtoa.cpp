// __hdtoa and __hldtoa: hexadecimal digits as %a writes them, the value
// being d1.d2d3... * 2^(decpt - 1), rounded to ndigits in the direction of
// the x87 control word.
#include <float.h>
#include <limits.h>

#include "bsd/gdtoa/glue/x87_value.h"

using namespace corvx0::gdtoa;

namespace {

// The nibbles of the significand (their values, first digit first) into
// the result, rounded to ndigits.
char *hexDigits(const unsigned char *pabNibbles, int cNibbles, int iDecpt, bool fNegative, const char *xdigits,
                int ndigits, int *decpt, char **rve)
{
    // A count of 0 is taken as 1. A negative count asks for the exact digits without trailing
    // zeros, and one above cNibbles pads with zeros.
    if (ndigits == 0)
        ndigits = 1;
    // Rounding edits the digits, so it works on a copy; the callers pass at most 16.
    unsigned char abDigits[20];
    __builtin_memcpy(abDigits, pabNibbles, cNibbles);
    int cKeep = cNibbles;
    if (ndigits > 0 && ndigits < cNibbles) {
        cKeep = ndigits;
        bool fAnyLost = false;
        for (int i = ndigits; i < cNibbles; ++i)
            fAnyLost |= abDigits[i] != 0;
        bool fUp = false;
        switch (__flt_rounds()) {
        case 1:
            // To nearest, the first dropped nibble decides: above 8 rounds up, and 8 itself does
            // so when a later nibble is non-zero or, in a tie, when the last kept digit is odd.
            // Keeping two digits, 1 2 8 stays 1 2 while 1 3 8 becomes 1 4.
            fUp = abDigits[ndigits] > 8 ||
                  (abDigits[ndigits] == 8 && (fAnyLost && [&] {
                       for (int i = ndigits + 1; i < cNibbles; ++i)
                           if (abDigits[i])
                               return true;
                       return (abDigits[ndigits - 1] & 1) != 0;
                   }()));
            break;
        // Upward rounding raises the magnitude of positive values only, downward that of negative
        // ones; the default truncates.
        case 2: fUp = !fNegative && fAnyLost; break;
        case 3: fUp = fNegative && fAnyLost; break;
        default: break;
        }
        if (fUp) {
            int i = ndigits - 1;
            while (i >= 0 && abDigits[i] == 15)
                abDigits[i--] = 0;
            if (i >= 0) {
                ++abDigits[i];
            } else {
                // Out of the first digit: it becomes 1, four bits up.
                abDigits[0] = 1;
                // f f 8 kept to two digits turns into 1 0, since 16 * 2^(decpt - 1) is 1 *
                // 2^(decpt + 3).
                iDecpt += 4;
            }
        }
    } else if (ndigits < 0) {
        while (cKeep > 1 && abDigits[cKeep - 1] == 0)
            --cKeep;
    }
    int cLen = ndigits > cKeep ? ndigits : cKeep;
    char *psz = __rv_alloc_D2A(cLen + 1);
    if (!psz)
        return nullptr;
    for (int i = 0; i < cLen; ++i)
        psz[i] = xdigits[i < cKeep ? abDigits[i] : 0];
    psz[cLen] = '\0';
    if (rve)
        *rve = psz + cLen;
    *decpt = iDecpt;
    return psz;
}

// Infinity and NaN get a decpt of INT_MAX, far above that of a finite value, so a caller can tell
// them from digits.
char *special(int iKind, int *decpt, char **rve)
{
    if (iKind == STRTOG_Zero) {
        *decpt = 1;
        return __nrv_alloc_D2A("0", rve, 1);
    }
    *decpt = INT_MAX;
    return iKind == STRTOG_Infinite ? __nrv_alloc_D2A("Infinity", rve, 8) : __nrv_alloc_D2A("NaN", rve, 3);
}

}  // namespace

char *__hdtoa(double d, const char *xdigits, int ndigits, int *decpt, int *sign, char **rve)
{
    ULLong u;
    __builtin_memcpy(&u, &d, 8);
    *sign = static_cast<int>(u >> 63);
    int iExp = static_cast<int>(u >> 52) & 0x7ff;
    ULLong f = u & 0xfffffffffffffULL;
    if (iExp == 0x7ff)
        return special(f ? STRTOG_NaN : STRTOG_Infinite, decpt, rve);
    if (iExp == 0 && f == 0)
        return special(STRTOG_Zero, decpt, rve);
    unsigned char abNibbles[14];
    int cNibbles = 0, iDecpt;
    if (iExp) {
        abNibbles[cNibbles++] = 1;
        for (int i = 12; i >= 0; --i)
            abNibbles[cNibbles++] = static_cast<unsigned char>(f >> (4 * i) & 0xf);
        // 1.0 has iExp 1023 and gets decpt 1, that is 1 * 2^0; the leading nibble is the implicit
        // bit.
        iDecpt = iExp - 1022;
    } else {
        int iSkip = 0;
        // This ends because f is not 0 here: zero has returned above.
        while ((f >> (4 * (12 - iSkip)) & 0xf) == 0)
            ++iSkip;
        for (int i = 12 - iSkip; i >= 0; --i)
            abNibbles[cNibbles++] = static_cast<unsigned char>(f >> (4 * i) & 0xf);
        // With f = 1, iSkip is 12 and decpt is -1073, which gives 1 * 2^-1074.
        iDecpt = -1021 - 4 * (iSkip + 1);
    }
    // A subnormal's first nibble is not 1: shift so that the value stays
    // d1.d2... * 2^(decpt - 1) with d1 the leading nibble.
    return hexDigits(abNibbles, cNibbles, iDecpt, *sign, xdigits, ndigits, decpt, rve);
}

char *__hldtoa(long double e, const char *xdigits, int ndigits, int *decpt, int *sign, char **rve)
{
    X87Value v = splitX87Value(&e);
    *sign = v.fNegative;
    if (v.iKind != STRTOG_Normal && v.iKind != STRTOG_Denormal)
        return special(v.iKind, decpt, rve);
    unsigned char abNibbles[16];
    int cNibbles = 0, iDecpt;
    if (v.iKind == STRTOG_Normal || (v.m >> 63)) {
        // A pseudo-denormal has the value of the smallest normal exponent.
        for (int i = 15; i >= 0; --i)
            abNibbles[cNibbles++] = static_cast<unsigned char>(v.m >> (4 * i) & 0xf);
        // The integer bit is stored in m, so the first digit is the top nibble and not a bare 1.
        // For 1.0, m is 2^63 and iExp 16383, which gives digit 8 with decpt -2, that is 8 * 2^-3.
        iDecpt = (v.iExp ? v.iExp : 1) - 16385;
    } else {
        int iSkip = 0;
        while ((v.m >> (4 * (15 - iSkip)) & 0xf) == 0)
            ++iSkip;
        for (int i = 15 - iSkip; i >= 0; --i)
            abNibbles[cNibbles++] = static_cast<unsigned char>(v.m >> (4 * i) & 0xf);
        // Each skipped nibble moves the first digit four bits down: m = 1 skips 15 and gets decpt
        // -16444, that is 1 * 2^-16445.
        iDecpt = -16384 - 4 * iSkip;
    }
    return hexDigits(abNibbles, cNibbles, iDecpt, v.fNegative, xdigits, ndigits, decpt, rve);
}
