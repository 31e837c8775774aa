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

bool isReaderSpace(unsigned char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

bool isDigit(unsigned char ch)
{
    return ch >= '0' && ch <= '9';
}

// The decimal number at s: false when there is none (no digit before an
// 'e' or at all).
bool scanDecimal(const char *s, DecimalText *pDec, const char **ppszEnd)
{
    const unsigned char chPoint = static_cast<unsigned char>(decimalPoint());
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    bool fAnyDigit = false;
    long long decExp = 0;       // position of the point after the first significant digit
    int cSig = 0;               // digits from the first significant one
    int nd = 0, nd0 = -1;
    ULLong w = 0;
    ULong y9 = 0;
    const unsigned char *pFirst = nullptr;
    bool fPoint = false;
    for (;; ++p) {
        if (*p == chPoint && !fPoint) {
            fPoint = true;
            if (pFirst)
                nd0 = cSig;
            continue;
        }
        if (!isDigit(*p))
            break;
        fAnyDigit = true;
        unsigned d = *p - '0';
        if (!pFirst) {
            if (d == 0) {
                if (fPoint)
                    --decExp;
                continue;
            }
            pFirst = p;
        }
        ++cSig;
        if (!fPoint)
            ++decExp;
        if (cSig <= 19)
            w = w * 10 + d;
        if (cSig <= 9)
            y9 = y9 * 10 + d;
        if (d)
            nd = cSig;
    }
    if (!fAnyDigit)
        return false;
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
            long long v = 0;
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
    pDec->pszFirst = reinterpret_cast<const char *>(pFirst);
    pDec->nd = nd;
    if (!pFirst)
        return true;
    // w and y9 may hold zeros after the last non-zero digit.
    for (int c = cSig < 19 ? cSig : 19; c > nd; --c)
        w /= 10;
    for (int c = cSig < 9 ? cSig : 9; c > nd; --c)
        y9 /= 10;
    pDec->w = w;
    pDec->cw = nd < 19 ? nd : 19;
    pDec->y9 = y9;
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
            if (*t == '(')
                rc = __hexnan_D2A(&t, fpiNan ? fpiNan : fpi, pBits);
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
    if (!gfExactOnly && hardwareDecimal(dec, fpi, iRounding, fNeg, !fStrictRange, pExp, pBits, &rc))
        return rc | iNeg;
    if (!gfExactOnly && iRounding == FPI_Round_near && wideProduct(dec, fpi, pExp, pBits, &rc))
        return rc | iNeg;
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
