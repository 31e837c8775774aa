// The formatters: a value as %g would write it with ndigits significant
// digits (the shortest that reads back when ndigits is 0 or less), the
// locale's decimal point, "NaN", "Infinity" and signed zeros.
#include "bsd/gdtoa/glue/x87_value.h"

using namespace corvx0::gdtoa;

namespace {

// The smallest buffer a format needs: ndigits + 10, and in the shortest
// mode at least cShortest.
bool roomFor(int ndigits, unsigned bufsize, unsigned cShortest)
{
    unsigned cNeed = (ndigits > 0 ? ndigits : 0) + 10;
    if (ndigits <= 0 && cNeed < cShortest)
        cNeed = cShortest;
    return bufsize >= cNeed;
}

// Returns the address of the terminating zero, as the formatters do. It has no length check and
// relies on the callers' minimum of 10 bytes, just what "-Infinity" and its terminator take.
char *copyText(char *buf, const char *psz, bool fNegative)
{
    if (fNegative)
        *buf++ = '-';
    while ((*buf = *psz++) != 0)
        ++buf;
    return buf;
}

// Formats the value bits * 2^be of a format, or one of its specials.
char *formatValue(char *buf, unsigned bufsize, const FPI *fpi, int be, ULong *bits, int kind, int ndigits)
{
    const bool fNegative = kind & STRTOG_Neg;
    switch (kind & STRTOG_Retmask) {
    case STRTOG_NaN:
    case STRTOG_NaNbits:
        return copyText(buf, "NaN", false);
    case STRTOG_Infinite:
        return copyText(buf, "Infinity", fNegative);
    case STRTOG_Zero:
        return copyText(buf, "0", fNegative);
    default:
        break;
    }
    int decpt;
    char *se;
    // Mode 2 yields at most ndigits significant digits, mode 0 the shortest that read back. The
    // digits come in storage that __g__fmt_D2A releases, so s must not be used after that call.
    char *s = __gdtoa(fpi, be, bits, &kind, ndigits > 0 ? 2 : 0, ndigits, &decpt, &se);
    if (!s)
        return nullptr;
    return __g__fmt_D2A(buf, s, se, decpt, fNegative, bufsize);
}

}  // namespace

namespace corvx0::gdtoa {

// Writes the sign and at least two digits, without a terminator, and returns the place after the
// last: 5 gives +05, -123 gives -123.
char *writeExponent(char *pch, int iExp)
{
    *pch++ = iExp < 0 ? '-' : '+';
    // Negating in unsigned arithmetic keeps the most negative int from overflowing.
    unsigned uExp = iExp < 0 ? 0u - iExp : iExp;
    char achExp[12];
    int c = 0;
    // The digits come out lowest first and are copied back in reverse below.
    do {
        achExp[c++] = static_cast<char>('0' + uExp % 10);
        uExp /= 10;
    } while (uExp);
    if (c < 2)
        achExp[c++] = '0';
    while (c)
        *pch++ = achExp[--c];
    return pch;
}

}  // namespace corvx0::gdtoa

// The value is 0.s times 10^decpt, with the digits from s up to se. The function takes over s and
// frees it whether or not the text fits; on a null return b is untouched.
char *__g__fmt_D2A(char *b, char *s, char *se, int decpt, ULong sign, unsigned blen)
{
    // The text is built in a scratch area first and copied when it fits.
    char ach[160];
    char *p = ach;
    // The digit loops stop eight bytes before the end so that the tail still fits: an exponent
    // such as e-4932 and the terminator take seven.
    char *pEnd = ach + sizeof(ach) - 8;
    const char chPoint = decimalPoint();
    const int cDigits = static_cast<int>(se - s);
    if (sign)
        *p++ = '-';
    // Fixed notation allows up to three zeros after the point or five after the digits. The digits
    // 12 with decpt 7 give 1200000, with decpt 8 they give 1.2e+07.
    if (decpt <= -4 || decpt > cDigits + 5) {
        *p++ = *s;
        if (cDigits > 1) {
            *p++ = chPoint;
            for (const char *q = s + 1; q < se && p < pEnd; ++q)
                *p++ = *q;
        }
        *p++ = 'e';
        // One digit stands before the point here, so the exponent is one less than decpt.
        p = writeExponent(p, decpt - 1);
    } else if (decpt <= 0) {
        *p++ = chPoint;
        // No zero is written before the point: the digits 15 with decpt -2 give .0015.
        for (int i = decpt; i < 0; ++i)
            *p++ = '0';
        for (const char *q = s; q < se && p < pEnd; ++q)
            *p++ = *q;
    } else {
        for (int i = 0; i < cDigits && p < pEnd; ++i) {
            // The point goes in only when a digit follows it, so a whole number ends without one;
            // 125 with decpt 1 gives 1.25.
            if (i == decpt)
                *p++ = chPoint;
            *p++ = s[i];
        }
        for (int i = cDigits; i < decpt; ++i)
            *p++ = '0';
    }
    __freedtoa(s);
    *p = '\0';
    unsigned cLen = static_cast<unsigned>(p - ach);
    // The extra one is the terminator, which the returned pointer addresses in b.
    if (cLen + 1 > blen)
        return nullptr;
    __builtin_memcpy(b, ach, cLen + 1);
    return b + cLen;
}

char *__g_dfmt(char *buf, double *pd, int ndigits, unsigned bufsize)
{
    if (!roomFor(ndigits, bufsize, 25))
        return nullptr;
    ULLong u;
    __builtin_memcpy(&u, pd, 8);
    int iExp = static_cast<int>(u >> 52) & 0x7ff;
    ULLong m = u & 0xfffffffffffffULL;
    int kind = u >> 63 ? STRTOG_Neg : 0;
    if (iExp == 0x7ff)
        kind |= m ? STRTOG_NaN : STRTOG_Infinite;
    else if (iExp)
        kind |= STRTOG_Normal, m |= 1ULL << 52;
    else
        kind |= m ? STRTOG_Denormal : STRTOG_Zero;
    ULong aBits[2] = {static_cast<ULong>(m), static_cast<ULong>(m >> 32)};
    // The significand is taken as an integer, so the bias 1023 grows by the 52 fraction bits. For
    // 1.0 the field 1023 gives 2^52 times 2^-52. Subnormals have field 0 but the scale of field 1.
    return formatValue(buf, bufsize, &kFpiDouble, (iExp ? iExp : 1) - 1075, aBits, kind, ndigits);
}

char *__g_ffmt(char *buf, float *pf, int ndigits, unsigned bufsize)
{
    if (!roomFor(ndigits, bufsize, 16))
        return nullptr;
    ULong u;
    __builtin_memcpy(&u, pf, 4);
    int iExp = static_cast<int>(u >> 23) & 0xff;
    ULong m = u & 0x7fffff;
    int kind = u >> 31 ? STRTOG_Neg : 0;
    if (iExp == 0xff)
        kind |= m ? STRTOG_NaN : STRTOG_Infinite;
    else if (iExp)
        kind |= STRTOG_Normal, m |= 0x800000;
    else
        kind |= m ? STRTOG_Denormal : STRTOG_Zero;
    // The same scaling as for double, with bias 127 and 23 fraction bits.
    return formatValue(buf, bufsize, &kFpiFloat, (iExp ? iExp : 1) - 150, &m, kind, ndigits);
}

char *__g_xfmt(char *buf, void *pv, int ndigits, unsigned bufsize)
{
    if (!roomFor(ndigits, bufsize, 32))
        return nullptr;
    X87Value v = splitX87Value(pv);
    ULong aBits[2] = {static_cast<ULong>(v.m), static_cast<ULong>(v.m >> 32)};
    // Bias 16383 plus 63, as the leading bit is stored in the 64-bit significand and need not be
    // added.
    return formatValue(buf, bufsize, &kFpiX87, (v.iExp ? v.iExp : 1) - 16446, aBits,
                       v.iKind | (v.fNegative ? STRTOG_Neg : 0), ndigits);
}

char *__g_xLfmt(char *buf, void *pv, int ndigits, unsigned bufsize)
{
    const ULong *L = static_cast<const ULong *>(pv);
    unsigned char ab[10];
    __builtin_memcpy(ab, L, 8);
    // In this layout the sign and exponent sit in the upper half of the third word; they are moved
    // up against the significand to form the ten contiguous bytes that __g_xfmt reads.
    ab[8] = static_cast<unsigned char>(L[2] >> 16);
    ab[9] = static_cast<unsigned char>(L[2] >> 24);
    return __g_xfmt(buf, ab, ndigits, bufsize);
}

char *__g_Qfmt(char *buf, void *pv, int ndigits, unsigned bufsize)
{
    if (!roomFor(ndigits, bufsize, 48))
        return nullptr;
    const ULong *L = static_cast<const ULong *>(pv);
    // The low half of the fourth word ends the 112-bit fraction; the sign and exponent above it
    // are masked off, and a normal number gets its implicit bit 112 as bit 16 of that word.
    ULong aBits[4] = {L[0], L[1], L[2], L[3] & 0xffff};
    int iExp = static_cast<int>(L[3] >> 16) & 0x7fff;
    bool fFraction = aBits[0] | aBits[1] | aBits[2] | aBits[3];
    int kind = L[3] >> 31 ? STRTOG_Neg : 0;
    if (iExp == 0x7fff)
        kind |= fFraction ? STRTOG_NaN : STRTOG_Infinite;
    else if (iExp)
        kind |= STRTOG_Normal, aBits[3] |= 0x10000;
    else
        kind |= fFraction ? STRTOG_Denormal : STRTOG_Zero;
    return formatValue(buf, bufsize, &kFpiQuad, (iExp ? iExp : 1) - 16383 - 112, aBits, kind, ndigits);
}

char *__g_ddfmt(char *buf, double *dd, int ndigits, unsigned bufsize)
{
    if (bufsize < 10 || bufsize < static_cast<unsigned>((ndigits > 0 ? ndigits : 0) + 8))
        return nullptr;
    ULLong uHi, uLo;
    __builtin_memcpy(&uHi, &dd[0], 8);
    __builtin_memcpy(&uLo, &dd[1], 8);
    int iExpHi = static_cast<int>(uHi >> 52) & 0x7ff;
    const bool fNegative = uHi >> 63;
    // Shifting by 12 drops the sign and exponent, leaving only the fraction to tell a NaN from an
    // infinity. The larger part alone decides, and a NaN is written without sign.
    if (iExpHi == 0x7ff)
        return copyText(buf, uHi << 12 ? "NaN" : "Infinity", fNegative && !(uHi << 12));
    // The exact sum in 106 bits below the leading bit of the larger part
    // (what lies further down is dropped).
    auto split = [](ULLong u, ULLong *pm, int *pe) {
        int e = static_cast<int>(u >> 52) & 0x7ff;
        *pm = u & 0xfffffffffffffULL;
        if (e)
            *pm |= 1ULL << 52;
        *pe = (e ? e : 1) - 1075;
    };
    ULLong mHi, mLo;
    int eHi, eLo;
    split(uHi, &mHi, &eHi);
    split(uLo, &mLo, &eLo);
    // With a zero larger part there is no leading bit to align to, and __builtin_clzll is
    // undefined for zero, so the other part is formatted alone.
    if (!mHi)
        return __g_dfmt(buf, &dd[1], ndigits, bufsize);
    // Place the larger part's leading bit at bit 105 of the sum.
    int iLead = 64 - __builtin_clzll(mHi);
    // For 1.0, eHi is -52 and iLead 53, so be is -105 and bit 52 of the significand lands at 52 +
    // 53 = 105.
    int be = eHi + iLead - 106;
    ULong aBits[4] = {0, 0, 0, 0};
    // Adds m times 2^e to the sum, or subtracts it, one set bit at a time; bits that fall below
    // 2^be are skipped.
    auto addShifted = [&](ULLong m, int e, bool fSubtract) {
        int sh = e - be;
        for (int i = 0; i < 64; ++i) {
            if (!(m >> i & 1))
                continue;
            int pos = i + sh;
            if (pos < 0 || pos >= 128)
                continue;
            // Add or subtract one bit at pos with carry or borrow.
            for (int w = pos >> 5, bit = pos & 31; w < 4; ++w, bit = 0) {
                ULong before = aBits[w];
                aBits[w] = fSubtract ? before - (1UL << bit) : before + (1UL << bit);
                // The word did not wrap, so no carry or borrow is left; otherwise the next word
                // changes by one, at its bit 0.
                if (fSubtract ? before >= (1UL << bit) : aBits[w] >= before)
                    break;
            }
        }
    };
    addShifted(mHi, eHi, false);
    // The sum holds a magnitude with the sign of the larger part, so a smaller part of opposite
    // sign is subtracted.
    if (mLo)
        addShifted(mLo, eLo, (uLo >> 63) != (uHi >> 63));
    static const FPI s_fpiWide = {106, -1074 - 106, 918, FPI_Round_near, 0};
    int iTop = 0;
    for (int i = 127; i >= 0; --i)
        if (aBits[i >> 5] >> (i & 31) & 1) {
            iTop = i + 1;
            break;
        }
    FPI fpi = s_fpiWide;
    // A carry out of bit 105 makes the sum 107 bits long, and the format handed on must be wide
    // enough to cover it.
    fpi.nbits = iTop > 106 ? iTop : 106;
    return formatValue(buf, bufsize, &fpi, be, aBits, STRTOG_Normal | (fNegative ? STRTOG_Neg : 0), ndigits);
}
