// The generic reader: white space, sign, hexadecimal numbers, "inf",
// "infinity", "nan" with its payload, and decimal numbers, which go to the
// fast conversions first and to the exact one when those cannot decide.
#include <PellanLIBC/locale.h>
#include <errno.h>

#include "decimal_text.h"

namespace corvx0::gdtoa {

bool gfExactOnly;

char decimalPoint()
{
    const char *psz = __libc_gLocaleLconv.s.decimal_point;
    return psz && *psz ? *psz : '.';
}

namespace {

bool isNanChar(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}

bool isReaderSpace(unsigned char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

bool isDigit(unsigned char ch)
{
    return ch >= '0' && ch <= '9';
}

// Four digit characters in a little-endian word, or not.
bool fourDigits(unsigned v)
{
    return ((v & 0xf0f0f0f0u) | (((v + 0x06060606u) & 0xf0f0f0f0u) >> 4)) == 0x33333333u;
}

// The value of four digit characters, the first in the lowest byte.
unsigned valueOfFour(unsigned v)
{
    v -= 0x30303030u;
    v = (v * 10 + (v >> 8)) & 0x00ff00ffu;
    return (v * (100u << 16 | 1)) >> 16 & 0xffffu;
}

const ULLong kaullPow10[19] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
                               100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
                               10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
                               100000000000000000ULL, 1000000000000000000ULL};

// The decimal number at s: false when there is none (no digit before an
// 'e' or at all).
bool scanDecimal(const char *s, DecimalText *pDec, const char **ppszEnd)
{
    const unsigned char chPoint = static_cast<unsigned char>(decimalPoint());
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    bool fAnyDigit = false;
    long long decExp = 0;       // position of the point after the first significant digit
    bool fPoint = false, fPointFirst = false;
    // Leading zeros, before and after the point, only place the point.
    while (*p == '0') {
        ++p;
        fAnyDigit = true;
    }
    if (*p == chPoint) {
        fPoint = fPointFirst = true;
        ++p;
        while (*p == '0') {
            ++p;
            --decExp;
            fAnyDigit = true;
        }
    }
    // The significant digits: the first 19 as they come into w; nd ends at
    // the last non-zero one.
    const unsigned char *pFirst = static_cast<unsigned>(*p - '0') <= 9 ? p : nullptr;
    // The digits gather in 32 bits while nine or fewer, then in 64.
    unsigned wSmall = 0;
    ULLong w = 0;
    bool fWide = false;
    int cSig = 0, nd = 0, nd0 = -1;
    auto addDigits = [&](unsigned uValue, unsigned uScale, int cDigits) {
        if (!fWide && cSig + cDigits <= 9) {
            wSmall = wSmall * uScale + uValue;
            return;
        }
        if (!fWide) {
            w = wSmall;
            fWide = true;
        }
        w = w * uScale + uValue;
    };
    for (;;) {
        // Eight and then four digits at a time while they stay within the
        // page.
        while (cSig + 8 <= 19 && ((reinterpret_cast<unsigned long>(p) & 4095) <= 4088)) {
            unsigned v1, v2;
            __builtin_memcpy(&v1, p, 4);
            __builtin_memcpy(&v2, p + 4, 4);
            if (!fourDigits(v1) || !fourDigits(v2))
                break;
            addDigits(valueOfFour(v1) * 10000u + valueOfFour(v2), 100000000u, 8);
            unsigned uDigits1 = v1 - 0x30303030u, uDigits2 = v2 - 0x30303030u;
            cSig += 8;
            if (uDigits2)
                nd = cSig - (__builtin_clz(uDigits2) >> 3);
            else if (uDigits1)
                nd = cSig - 4 - (__builtin_clz(uDigits1) >> 3);
            p += 8;
        }
        while (cSig + 4 <= 19 && ((reinterpret_cast<unsigned long>(p) & 4095) <= 4092)) {
            unsigned v;
            __builtin_memcpy(&v, p, 4);
            if (!fourDigits(v))
                break;
            addDigits(valueOfFour(v), 10000u, 4);
            unsigned uDigits = v - 0x30303030u;
            cSig += 4;
            if (uDigits)
                nd = cSig - (__builtin_clz(uDigits) >> 3);
            p += 4;
        }
        unsigned d = static_cast<unsigned>(*p) - '0';
        if (d <= 9) {
            if (cSig < 19)
                addDigits(d, 10u, 1);
            ++cSig;
            if (d)
                nd = cSig;
            ++p;
            continue;
        }
        if (*p == chPoint && !fPoint) {
            fPoint = true;
            nd0 = cSig;
            ++p;
            continue;
        }
        break;
    }
    if (!fWide)
        w = wSmall;
    if (cSig)
        fAnyDigit = true;
    if (!fAnyDigit)
        return false;
    // The digits before the point place it.
    if (!fPointFirst)
        decExp += nd0 < 0 ? cSig : nd0;
    const unsigned char *pEnd = p;
    long long e = 0;
    if (*p == 'e' || *p == 'E') {
        const unsigned char *t = p + 1;
        bool fNeg = false;
        if (*t == '+' || *t == '-')
            fNeg = *t++ == '-';
        if (isDigit(*t)) {
            while (*t == '0')
                ++t;
            const unsigned char *tFirst = t;
            int v = 0;
            for (; isDigit(*t); ++t) {
                if (v <= 19999)
                    v = v * 10 + (*t - '0');
            }
            if (t - tFirst > 8 || v > 19999)
                v = 19999;
            e = fNeg ? -v : v;
            pEnd = t;
        }
    }
    *ppszEnd = reinterpret_cast<const char *>(pEnd);
    pDec->nd = nd;
    if (nd == 0) {
        pDec->pszFirst = nullptr;
        return true;
    }
    pDec->pszFirst = reinterpret_cast<const char *>(pFirst);
    // w may hold zeros after the last non-zero digit.
    const int cw = nd < 19 ? nd : 19;
    const int cRaw = cSig < 19 ? cSig : 19;
    if (cRaw != cw) {
        if (w >> 32)
            w /= kaullPow10[cRaw - cw];
        else
            w = static_cast<unsigned>(w) / static_cast<unsigned>(kaullPow10[cRaw - cw]);
    }
    pDec->w = w;
    pDec->cw = cw;
    pDec->nd0 = nd0 < 0 || nd0 > nd ? nd : nd0;
    pDec->e10 = decExp + e - nd;
    return true;
}

void setRangeError()
{
    errno = ERANGE;
}

}  // namespace

int readFloat(const char *psz, char **ppszEnd, const FPI *fpi, int iRounding, Long *pExp, ULong *pBits,
              bool fStrictRange, const FPI *fpiNan)
{
    const int cWords = (fpi->nbits + 31) >> 5;
    for (int i = 0; i < cWords; ++i)
        pBits[i] = 0;
    *pExp = 0;
    const char *s = psz;
    while (isReaderSpace(static_cast<unsigned char>(*s)))
        ++s;
    bool fNeg = false;
    if (*s == '-' || *s == '+') {
        fNeg = *s++ == '-';
        if (!*s) {
            if (ppszEnd)
                *ppszEnd = const_cast<char *>(psz);
            return STRTOG_NoNumber;
        }
    }
    const int iNeg = fNeg ? STRTOG_Neg : 0;
    const char *pszEnd = psz;
    int rc;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char *t = s;
        Bigint *b = nullptr;
        // The description's own rounding: strtod reads hexadecimal text
        // to nearest in every direction.
        rc = __gethex_D2A(&t, fpi, pExp, &b, fNeg);
        if (rc < 0)
            goto noMemory;
        if (b) {
            __copybits_D2A(pBits, cWords, b);
            __Bfree_D2A(b);
        }
        if (fStrictRange && ((rc & STRTOG_Retmask) == STRTOG_Infinite ||
                             ((rc & STRTOG_Retmask) == STRTOG_Zero && (rc & STRTOG_Inexact))))
            setRangeError();
        if (ppszEnd)
            *ppszEnd = const_cast<char *>(t);
        return rc | iNeg;
    }
    DecimalText dec;
    if (!scanDecimal(s, &dec, &pszEnd)) {
        const char *t = s;
        if (__match_D2A(&t, "inf")) {
            const char *t2 = t;
            if (__match_D2A(&t2, "inity"))
                t = t2;
            *pExp = fpi->emax + 1;
            if (ppszEnd)
                *ppszEnd = const_cast<char *>(t);
            return STRTOG_Infinite | iNeg;
        }
        if (__match_D2A(&t, "nan")) {
            rc = STRTOG_NaN;
            if (*t == '(') {
                const char *tPayload = t;
                rc = __hexnan_D2A(&tPayload, fpiNan ? fpiNan : fpi, pBits);
                if (tPayload == t) {
                    // Not a hexadecimal payload: any sequence of letters,
                    // digits and "_" in parentheses is taken whole and
                    // gives the default NaN.
                    const char *u = t + 1;
                    while (isNanChar(*u))
                        ++u;
                    if (*u == ')') {
                        t = u + 1;
                        rc = STRTOG_NaN;
                    }
                } else {
                    t = tPayload;
                }
            }
            *pExp = fpi->emax + 1;
            if (ppszEnd)
                *ppszEnd = const_cast<char *>(t);
            return rc | iNeg;
        }
        if (ppszEnd)
            *ppszEnd = const_cast<char *>(psz);
        return STRTOG_NoNumber;
    }
    if (ppszEnd)
        *ppszEnd = const_cast<char *>(pszEnd);
    if (!dec.pszFirst) {
        *pExp = fpi->emin;
        return STRTOG_Zero | iNeg;
    }
    rc = farOutside(dec, fpi, magnitudeRounding(iRounding, fNeg), pExp, pBits);
    if (rc >= 0) {
        if ((rc & STRTOG_Retmask) == STRTOG_Infinite || (fStrictRange && (rc & STRTOG_Retmask) == STRTOG_Zero))
            setRangeError();
        return rc | iNeg;
    }
    if (!gfExactOnly) {
        if (hardwareDecimal(dec, fpi, iRounding, fNeg, !fStrictRange, pExp, pBits, &rc))
            return rc | iNeg;
        if (iRounding == FPI_Round_near && x87Estimate(dec, fpi, pExp, pBits, &rc)) {
            if ((rc & STRTOG_Retmask) == STRTOG_Infinite)
                setRangeError();
            return rc | iNeg;
        }
        if (iRounding == FPI_Round_near && wideProduct(dec, fpi, pExp, pBits, &rc))
            return rc | iNeg;
    }
    rc = exactDecimal(dec, fpi, magnitudeRounding(iRounding, fNeg), pExp, pBits);
    if (rc < 0)
        goto noMemory;
    if ((rc & STRTOG_Retmask) == STRTOG_Infinite ||
        (fStrictRange && (rc & STRTOG_Retmask) == STRTOG_Zero))
        setRangeError();
    return rc | iNeg;

noMemory:
    // Out of memory: +0 with nothing read.
    for (int i = 0; i < cWords; ++i)
        pBits[i] = 0;
    *pExp = fpi->emin;
    errno = ENOMEM;
    if (ppszEnd)
        *ppszEnd = const_cast<char *>(psz);
    return STRTOG_NoNumber;
}

}  // namespace corvx0::gdtoa
