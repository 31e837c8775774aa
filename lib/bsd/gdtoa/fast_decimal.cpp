// The fast conversions of a decimal number: one exact x87 operation with
// the format's precision, and the 128-bit product estimate with its
// exactness test; both give up when they cannot decide.
#include "decimal_text.h"
#include "wide_product.h"

namespace corvx0::gdtoa {

using conv::kaPow10;
using conv::kPow10Max;
using conv::kPow10Min;
using conv::U128;

namespace {

// The x87 control word's precision field of a format, or -1 when the
// format has no single hardware operation.
int precisionField(const FPI *fpi)
{
    switch (fpi->nbits) {
    case 24: return 0;
    case 53: return 2;
    case 64: return 3;
    default: return -1;
    }
}

// The significand and exponent of a long double that holds a value of the
// format's normal range.
void splitX87(long double e, const FPI *fpi, Long *pExp, ULong *pBits)
{
    unsigned char ab[10];
    __builtin_memcpy(ab, &e, 10);
    ULLong m;
    __builtin_memcpy(&m, ab, 8);
    int iExp = (ab[8] | ab[9] << 8) & 0x7fff;
    m >>= 64 - fpi->nbits;
    pBits[0] = static_cast<ULong>(m);
    if (fpi->nbits > 32)
        pBits[1] = static_cast<ULong>(m >> 32);
    *pExp = iExp - 16383 - (fpi->nbits - 1);
}

struct FastLimits {
    int cMaxDigits;     // digits held exactly by one operand
    int iMaxPow;        // the largest power of ten held exactly
};

// The significand and exponent of a float or double value in the normal
// range.
bool splitStored(ULLong u, const FPI *fpi, Long *pExp, ULong *pBits)
{
    const int cFraction = fpi->nbits - 1;
    const int iField = static_cast<int>(u >> cFraction) & (fpi->nbits == 24 ? 0xff : 0x7ff);
    if (iField == 0 || iField == (fpi->nbits == 24 ? 0xff : 0x7ff))
        return false;
    ULLong m = (u & ((1ULL << cFraction) - 1)) | 1ULL << cFraction;
    pBits[0] = static_cast<ULong>(m);
    if (fpi->nbits > 32)
        pBits[1] = static_cast<ULong>(m >> 32);
    *pExp = iField - (fpi->nbits == 24 ? 127 : 1023) - cFraction;
    return true;
}

// The digits times 10^e with the x87 as it stands (64 bits, the rounding
// asked for): a product of at most 64 bits is exact and rounds once when
// stored in the format; a quotient (to nearest only) is kept when it lies
// clear of a halfway point (it cannot be one: the digits are too short).
bool quickDecimal(ULLong uDigits, int e, long double eDigits, long double ePow, const FPI *fpi, int iRounding,
                  Long *pExp, ULong *pBits)
{
    static const ULLong s_aullPow5[28] = {
        1ULL, 5ULL, 25ULL, 125ULL, 625ULL, 3125ULL, 15625ULL, 78125ULL, 390625ULL, 1953125ULL, 9765625ULL,
        48828125ULL, 244140625ULL, 1220703125ULL, 6103515625ULL, 30517578125ULL, 152587890625ULL,
        762939453125ULL, 3814697265625ULL, 19073486328125ULL, 95367431640625ULL, 476837158203125ULL,
        2384185791015625ULL, 11920928955078125ULL, 59604644775390625ULL, 298023223876953125ULL,
        1490116119384765625ULL, 7450580596923828125ULL};
    long double eResult;
    if (e >= 0) {
        if (uDigits > ~0ULL / s_aullPow5[e])
            return false;
        __asm__("fmul %%st(1), %%st" : "=t"(eResult) : "0"(eDigits), "u"(ePow));
        if (fpi->nbits == 64) {
            splitX87(eResult < 0 ? -eResult : eResult, fpi, pExp, pBits);
            return true;
        }
    } else {
        if (fpi->nbits == 64 || iRounding != FPI_Round_near)
            return false;
        __asm__("fdiv %%st(1), %%st" : "=t"(eResult) : "0"(eDigits), "u"(ePow));
        unsigned char ab[10];
        __builtin_memcpy(ab, &eResult, 10);
        ULLong m;
        __builtin_memcpy(&m, ab, 8);
        const int cLow = 64 - fpi->nbits;
        const ULLong low = m & ((1ULL << cLow) - 1), half = 1ULL << (cLow - 1);
        if (low + 1 >= half && low <= half + 1)
            return false;
    }
    if (fpi->nbits == 24) {
        float f;
        __asm__("fstps %0" : "=m"(f) : "t"(eResult) : "st");
        unsigned u;
        __builtin_memcpy(&u, &f, 4);
        return splitStored(u & 0x7fffffff, fpi, pExp, pBits);
    }
    double d;
    __asm__("fstpl %0" : "=m"(d) : "t"(eResult) : "st");
    ULLong u;
    __builtin_memcpy(&u, &d, 8);
    return splitStored(u & 0x7fffffffffffffffULL, fpi, pExp, pBits);
}

}  // namespace

bool hardwareDecimal(const DecimalText &dec, const FPI *fpi, int iRounding, bool fNegative, bool fWantFlags,
                     Long *pExp, ULong *pBits, int *pRc)
{
    const int iPrecision = precisionField(fpi);
    if (iPrecision < 0 || dec.nd > dec.cw)
        return false;
    static const FastLimits s_aLimits[4] = {{7, 10}, {0, 0}, {15, 22}, {18, 27}};
    const FastLimits &lim = s_aLimits[iPrecision];
    if (dec.nd > lim.cMaxDigits)
        return false;
    long long e = dec.e10;
    int iPre = 0;       // a first exact widening of the digits
    if (e > lim.iMaxPow) {
        iPre = static_cast<int>(e - lim.iMaxPow);
        if (dec.nd + iPre > lim.cMaxDigits)
            return false;
        e = lim.iMaxPow;
    } else if (e < -lim.iMaxPow) {
        return false;
    }
    static const unsigned short s_ausRounding[4] = {0x0c00, 0x0000, 0x0800, 0x0400};
    static const long double s_aePow10[28] = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
        1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    long long llDigits = static_cast<long long>(dec.w);
    for (int i = 0; i < iPre; ++i)
        llDigits *= 10;
    const long double eDigits = static_cast<long double>(fNegative ? -llDigits : llDigits);
    const long double ePow = s_aePow10[e < 0 ? -e : e];
    unsigned short usOld, usNew;
    __asm__ __volatile__("fnstcw %0" : "=m"(usOld));
    usNew = static_cast<unsigned short>((usOld & ~0x0f00) | iPrecision << 8 | s_ausRounding[iRounding & 3]);
    // One operation under the format's precision and the rounding asked
    // for, the control word restored at once.
    long double eResult;
    if (!fWantFlags && (usOld & 0x0f00) == (0x0300 | s_ausRounding[iRounding & 3]) &&
        quickDecimal(static_cast<ULLong>(llDigits), static_cast<int>(e), eDigits, ePow, fpi, iRounding, pExp, pBits)) {
        // Under the control word as it is: 64 bits and the rounding asked for.
        *pRc = STRTOG_Normal;
        return true;
    }
    if (!fWantFlags) {
        if (e >= 0)
            __asm__ __volatile__("fldcw %3\n\tfmul %%st(1), %%st\n\tfldcw %4"
                                 : "=t"(eResult) : "0"(eDigits), "u"(ePow), "m"(usNew), "m"(usOld));
        else
            __asm__ __volatile__("fldcw %3\n\tfdiv %%st(1), %%st\n\tfldcw %4"
                                 : "=t"(eResult) : "0"(eDigits), "u"(ePow), "m"(usNew), "m"(usOld));
        *pRc = STRTOG_Normal;
    } else {
        // The precision flag tells an inexact result; the caller's
        // environment, flags included, is put back afterwards.
        unsigned char abEnv[28];
        unsigned short usStatus;
        if (e >= 0)
            __asm__ __volatile__("fnstenv %2\n\tfnclex\n\tfldcw %4\n\tfmul %%st(1), %%st\n\tfnstsw %1\n\tfldenv %2"
                                 : "=t"(eResult), "=m"(usStatus), "+m"(abEnv) : "0"(eDigits), "m"(usNew), "u"(ePow));
        else
            __asm__ __volatile__("fnstenv %2\n\tfnclex\n\tfldcw %4\n\tfdiv %%st(1), %%st\n\tfnstsw %1\n\tfldenv %2"
                                 : "=t"(eResult), "=m"(usStatus), "+m"(abEnv) : "0"(eDigits), "m"(usNew), "u"(ePow));
        bool fInexact = usStatus & 0x20;
        *pRc = STRTOG_Normal;
        if (fInexact) {
            // Whether the rounding went up in magnitude: compare with the
            // value rounded toward zero is not at hand, so ask the
            // direction: away and nearest-above show in the low bits only
            // through the exact path.
            return false;
        }
    }
    if (fNegative)
        eResult = -eResult;
    splitX87(eResult, fpi, pExp, pBits);
    return true;
}

bool x87Estimate(const DecimalText &dec, const FPI *fpi, Long *pExp, ULong *pBits, int *pRc)
{
    // Powers of ten as the compiler rounds them to 64 bits: enough for the
    // whole float range and the middle of the double range.
    static const long double s_aePow10[] = {
        1e-64L, 1e-63L, 1e-62L, 1e-61L, 1e-60L, 1e-59L, 1e-58L, 1e-57L, 1e-56L, 1e-55L,
        1e-54L, 1e-53L, 1e-52L, 1e-51L, 1e-50L, 1e-49L, 1e-48L, 1e-47L, 1e-46L, 1e-45L,
        1e-44L, 1e-43L, 1e-42L, 1e-41L, 1e-40L, 1e-39L, 1e-38L, 1e-37L, 1e-36L, 1e-35L,
        1e-34L, 1e-33L, 1e-32L, 1e-31L, 1e-30L, 1e-29L, 1e-28L, 1e-27L, 1e-26L, 1e-25L,
        1e-24L, 1e-23L, 1e-22L, 1e-21L, 1e-20L, 1e-19L, 1e-18L, 1e-17L, 1e-16L, 1e-15L,
        1e-14L, 1e-13L, 1e-12L, 1e-11L, 1e-10L, 1e-9L, 1e-8L, 1e-7L, 1e-6L, 1e-5L,
        1e-4L, 1e-3L, 1e-2L, 1e-1L, 1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L,
        1e6L, 1e7L, 1e8L, 1e9L, 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
        1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L,
        1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L, 1e32L, 1e33L, 1e34L, 1e35L,
        1e36L, 1e37L, 1e38L, 1e39L, 1e40L, 1e41L, 1e42L, 1e43L, 1e44L, 1e45L,
        1e46L, 1e47L, 1e48L, 1e49L, 1e50L, 1e51L, 1e52L, 1e53L, 1e54L, 1e55L,
        1e56L, 1e57L, 1e58L, 1e59L, 1e60L, 1e61L, 1e62L, 1e63L, 1e64L,
    };
    constexpr int kiMinPow = -64, kiMaxPow = 64;
    const int nbits = fpi->nbits;
    if ((nbits != 24 && nbits != 53) || dec.w == 0)
        return false;
    const long long q = dec.e10 + (dec.nd - dec.cw);
    if (q < kiMinPow || q > kiMaxPow)
        return false;
    // The digits (halved above 2^63, which the x87 cannot load) times the
    // power, rounded once more: a few units of the 64-bit result at most,
    // some more when digits were cut off.
    ULLong w = dec.w;
    int iHalved = 0;
    if (w >> 63) {
        w >>= 1;
        iHalved = 1;
    }
    const long double ePow = s_aePow10[q - kiMinPow];
    const long double eDigits = static_cast<long double>(static_cast<long long>(w));
    unsigned short usOld, usNew;
    __asm__ __volatile__("fnstcw %0" : "=m"(usOld));
    usNew = static_cast<unsigned short>((usOld & ~0x0f00) | 0x0300);   // 64 bits, to nearest
    long double eResult;
    if (usNew == usOld)
        __asm__("fmul %%st(1), %%st" : "=t"(eResult) : "0"(eDigits), "u"(ePow));
    else
        __asm__ __volatile__("fldcw %3\n\tfmul %%st(1), %%st\n\tfldcw %4"
                             : "=t"(eResult) : "0"(eDigits), "u"(ePow), "m"(usNew), "m"(usOld));
    unsigned char ab[10];
    __builtin_memcpy(ab, &eResult, 10);
    ULLong m;
    __builtin_memcpy(&m, ab, 8);
    const int iExp = (ab[8] | ab[9] << 8) & 0x7fff;
    // The bits below the format's last place: those below its significand,
    // or more below the smallest normal.
    const long long eLsb = static_cast<long long>(iExp) - 16383 - 63 + iHalved;
    long long E = eLsb + 64 - nbits;
    if (E < fpi->emin)
        E = fpi->emin;
    const int cLow = static_cast<int>(E - eLsb);
    if (cLow > 62)
        return false;
    const ULLong low = m & ((1ULL << cLow) - 1), half = 1ULL << (cLow - 1);
    const ULLong margin = dec.nd > dec.cw || iHalved ? 32 : 4;
    if (low + margin >= half && low <= half + margin)
        return false;
    ULLong mRound = m >> cLow;
    const bool fUp = low > half;
    if (fUp && ++mRound >> nbits) {
        mRound >>= 1;
        ++E;
    }
    if (mRound == 0)
        return false;
    if (E > fpi->emax) {
        pBits[0] = 0;
        if (nbits > 32)
            pBits[1] = 0;
        *pExp = fpi->emax + 1;
        *pRc = STRTOG_Infinite | STRTOG_Overflow | STRTOG_Inexhi;
        return true;
    }
    pBits[0] = static_cast<ULong>(mRound);
    if (nbits > 32)
        pBits[1] = static_cast<ULong>(mRound >> 32);
    *pExp = static_cast<Long>(E);
    const bool fNormal = mRound >> (nbits - 1);
    *pRc = (fNormal ? STRTOG_Normal : STRTOG_Denormal | STRTOG_Underflow) | (fUp ? STRTOG_Inexhi : STRTOG_Inexlo);
    return true;
}

bool wideProduct(const DecimalText &dec, const FPI *fpi, Long *pExp, ULong *pBits, int *pRc)
{
    const int nbits = fpi->nbits;
    if (nbits > 64 || dec.w == 0)
        return false;
    const bool fTruncated = dec.nd > dec.cw;
    const long long q = dec.e10 + (dec.nd - dec.cw);
    if (q < kPow10Min || q > kPow10Max)
        return false;
    const conv::Pow10Entry &pow = kaPow10[q - kPow10Min];
    const bool fExactPower = q >= 0 && q <= 55;
    ULLong aResult[2];
    long long aE[2];
    // A truncated digit string lies between w and w + 1 in its last digit:
    // both ends must round alike.
    for (int iEnd = 0; iEnd < (fTruncated ? 2 : 1); ++iEnd) {
        ULLong w = dec.w + iEnd;
        int lz = __builtin_clzll(w);
        w <<= lz;
        ULLong ullLow;
        U128 r = conv::mulPow10(w, pow, &ullLow);
        const bool fExactProduct = fExactPower && ullLow == 0 && !fTruncated;
        const int pR = r.hi >> 63 ? 127 : 126;
        const int sh = pR + 1 - nbits;         // the bits below the significand
        // The significand, and the bits below it compared with one half.
        ULLong m;
        U128 frac;
        if (sh >= 64) {
            m = r.hi >> (sh - 64);
            frac = {r.hi & ((1ULL << (sh - 64)) - 1), r.lo};
        } else {
            m = r.hi << (64 - sh) | r.lo >> sh;
            frac = {0, r.lo & ((1ULL << sh) - 1)};
        }
        const U128 half = sh - 1 >= 64 ? U128{1ULL << (sh - 1 - 64), 0} : U128{0, 1ULL << (sh - 1)};
        // The product may lie up to two units of its last bit above the
        // estimate: one unit below one half cannot be decided.
        const U128 halfMinus1 = {half.lo == 0 ? half.hi - 1 : half.hi, half.lo - 1};
        if (frac.hi == halfMinus1.hi && frac.lo == halfMinus1.lo)
            return false;
        bool fAbove = frac.hi > half.hi || (frac.hi == half.hi && frac.lo > half.lo);
        bool fEqual = frac.hi == half.hi && frac.lo == half.lo;
        bool fUp = fAbove || (fEqual && (!fExactProduct || (m & 1)));
        long long E = sh + 64 + pow.exp - lz;
        if (E < fpi->emin)
            return false;
        if (fUp) {
            ++m;
            if (nbits == 64 ? m == 0 : m >> nbits) {
                m = 1ULL << (nbits - 1);
                ++E;
            }
        }
        if (E > fpi->emax)
            return false;
        aResult[iEnd] = m;
        aE[iEnd] = E;
        if (fEqual && fExactProduct)
            *pRc = STRTOG_Normal | (fUp ? STRTOG_Inexhi : STRTOG_Inexlo);
        else if (frac.hi == 0 && frac.lo == 0 && fExactProduct)
            *pRc = STRTOG_Normal;
        else
            *pRc = STRTOG_Normal | (fUp ? STRTOG_Inexhi : STRTOG_Inexlo);
    }
    if (fTruncated && (aResult[0] != aResult[1] || aE[0] != aE[1]))
        return false;
    pBits[0] = static_cast<ULong>(aResult[0]);
    if (nbits > 32)
        pBits[1] = static_cast<ULong>(aResult[0] >> 32);
    *pExp = static_cast<Long>(aE[0]);
    return true;
}

}  // namespace corvx0::gdtoa
