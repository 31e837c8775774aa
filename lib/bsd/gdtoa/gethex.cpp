// Hexadecimal input after "0x": digits, one point, a binary exponent after
// 'p', rounded to the format by the description's rounding and the sign.
#include "gdtoaimp.h"

using namespace corvx0::gdtoa;

// Gathers the nibbles into one integer M (b) with a binary exponent e, so that the value is M *
// 2^e, then has roundToFormat cut it to fpi. "0x1.8p1" gives M = 0x18 = 24 and e = -4 + 1 = -3,
// hence 3. *sp must stand at the '0' of the prefix, which is skipped unchecked. *bp stays null for
// zero, infinity and failure.
int __gethex_D2A(const char **sp, const FPI *fpi, Long *exp, Bigint **bp, int sign)
{
    *bp = nullptr;
    if (!__hexdig_D2A['0'])
        __hexdig_init_D2A();
    const unsigned char chPoint = static_cast<unsigned char>(decimalPoint());
    const unsigned char *s0 = reinterpret_cast<const unsigned char *>(*sp);
    const unsigned char *s = s0 + 2;
    bool fDigits = false;
    while (*s == '0') {
        ++s;
        fDigits = true;
    }
    bool fPoint = false;
    if (*s == chPoint && (__hexdig_D2A[s[1]] || fDigits)) {
        fPoint = true;
        ++s;
        while (*s == '0') {
            ++s;
            fDigits = true;
        }
    }
    // The significant nibbles; beyond what the format can use, a non-zero
    // nibble only says that something was lost.
    const int cMaxNibbles = fpi->nbits / 4 + 3;
    Bigint *b = __Balloc_D2A(2);
    if (!b)
        return -1;
    b->wds = 1;
    b->x[0] = 0;
    int cNibbles = 0;
    Long e = 0;
    bool fSticky = false;
    for (;; ++s) {
        if (*s == chPoint && !fPoint) {
            fPoint = true;
            continue;
        }
        // A digit's entry is non-zero even for '0', so 0 ends the digits; the low four bits are
        // the value.
        unsigned d = __hexdig_D2A[*s];
        if (!d)
            break;
        fDigits = true;
        d &= 0xf;
        if (cNibbles < cMaxNibbles) {
            if (cNibbles || d) {
                b = __multadd_D2A(b, 16, static_cast<int>(d));
                if (!b)
                    return -1;
                ++cNibbles;
            }
            // Taking in a nibble after the point scales M by 16, which e takes back.
            if (fPoint)
                e -= 4;
        } else {
            fSticky |= d != 0;
            // A dropped nibble leaves M as it is, so before the point e grows by its four bits
            // instead.
            if (!fPoint)
                e += 4;
        }
    }
    if (!fDigits) {
        // "0x" with nothing after it: the number is the '0'.
        __Bfree_D2A(b);
        *sp = reinterpret_cast<const char *>(s0 + 1);
        return STRTOG_Zero;
    }
    if (*s == 'p' || *s == 'P') {
        const unsigned char *t = s + 1;
        bool fNeg = false;
        if (*t == '-' || *t == '+')
            fNeg = *t++ == '-';
        // Without a digit after the 'p' and its sign, s stays put and the number ends before the
        // 'p'.
        if (*t >= '0' && *t <= '9') {
            Long lExp = 0;
            for (; *t >= '0' && *t <= '9'; ++t) {
                if (lExp < (1L << 28))
                    lExp = lExp * 10 + (*t - '0');
            }
            e += fNeg ? -lExp : lExp;
            s = t;
        }
    }
    *sp = reinterpret_cast<const char *>(s);
    if (bitLength(b) == 0) {
        __Bfree_D2A(b);
        *exp = fpi->emin;
        return STRTOG_Zero;
    }
    ULong aBits[4];
    // b is consumed here, so no path below frees it.
    int rc = roundToFormat(b, e, fSticky, fpi, magnitudeRounding(fpi->rounding, sign != 0), exp, aBits);
    if (rc < 0)
        return -1;
    if ((rc & STRTOG_Retmask) == STRTOG_Infinite || (rc & STRTOG_Retmask) == STRTOG_Zero)
        return rc;
    Bigint *r = bigintFromWords(aBits, (fpi->nbits + 31) >> 5);
    if (!r)
        return -1;
    *bp = r;
    return rc;
}
