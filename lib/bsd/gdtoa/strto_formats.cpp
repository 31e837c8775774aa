// The readers into each format's memory layout: with a rounding
// (__strtor*), to nearest (__strtop*) and as the two enclosing values
// (__strtoI*, __strtoIg_D2A, __strtodI).
#include "gdtoaimp.h"

using namespace corvx0::gdtoa;

namespace {

typedef void (*PFNSTORE)(ULong *, ULong *, Long, int);

void storeX(ULong *L, ULong *bits, Long exp, int k)
{
    __ULtox_D2A(reinterpret_cast<unsigned short *>(L), bits, exp, k);
}

// __strtodg takes its direction from the description, so another direction needs a private copy;
// the shared constants already say nearest. pfnStore runs whatever rc is, STRTOG_NoNumber
// included.
int readRounded(const char *psz, char **ppszEnd, const FPI *fpi, int iRounding, void *pv, PFNSTORE pfnStore)
{
    FPI fpiCopy = *fpi;
    fpiCopy.rounding = iRounding;
    Long lExp;
    // Four words hold the widest format, 113 bits.
    ULong aBits[4];
    int rc = __strtodg(psz, ppszEnd, iRounding == FPI_Round_near ? fpi : &fpiCopy, &lExp, aBits);
    pfnStore(static_cast<ULong *>(pv), aBits, lExp, rc);
    return rc;
}

// The value one unit of the last place further from zero, or nearer to it
// (fUp false); the class and its flags afterwards.
int stepValue(const FPI *fpi, ULong *bits, Long *pExp, int rc, bool fUp)
{
    // Only the class is worked out anew; the sign and the inexact flags of rc pass through
    // unchanged to the result.
    const int nbits = fpi->nbits;
    const int cWords = (nbits + 31) >> 5;
    const int iTop = nbits - 1;
    auto topBit = [&]() { return (bits[iTop >> 5] >> (iTop & 31) & 1) != 0; };
    int iClass = rc & STRTOG_Retmask;
    if (fUp) {
        if (iClass == STRTOG_Zero) {
            // The first step away from zero is the smallest denormal, 1 * 2^emin.
            bits[0] = 1;
            *pExp = fpi->emin;
            return STRTOG_Denormal | (rc & ~STRTOG_Retmask);
        }
        int i = 0;
        while (i < cWords && ++bits[i] == 0)
            ++i;
        // For 53 bits, 2^53 - 1 becomes 2^53, which shows as bit 21 of the second word. With a
        // multiple of 32 there is no such bit, and the carry shows in every word having wrapped, i
        // == cWords. A denormal reaching bit nbits - 1 is no carry: it turns Normal with its
        // exponent unchanged.
        bool fCarry = nbits % 32 ? (bits[nbits >> 5] >> (nbits & 31) & 1) != 0 : i == cWords;
        if (fCarry) {
            for (int j = 0; j < cWords; ++j)
                bits[j] = 0;
            bits[iTop >> 5] = 1UL << (iTop & 31);
            if (++*pExp > fpi->emax)
                return STRTOG_Infinite | (rc & ~STRTOG_Retmask);
        }
        return (topBit() ? STRTOG_Normal : STRTOG_Denormal) | (rc & ~STRTOG_Retmask);
    }
    // True when the top bit is the only one set; it has to be found out before the decrement
    // destroys the pattern.
    bool fWasPowerOfTwo = topBit();
    for (int j = 0; j < cWords; ++j) {
        if (j == iTop >> 5 ? (bits[j] & ((1UL << (iTop & 31)) - 1)) : bits[j])
            fWasPowerOfTwo = false;
    }
    // The borrow moves on only from a word that was zero. The value must not be zero, or the
    // borrow would wrap every word.
    for (int j = 0; j < cWords && bits[j]-- == 0; ++j) {
    }
    // As a double, 1.0 is 2^52 * 2^-52 and the value below it is (2^53 - 1) * 2^-53: all ones, one
    // exponent less. At emin the spacing does not change, so the plain decrement to a denormal
    // stands.
    if (fWasPowerOfTwo && *pExp > fpi->emin) {
        // Below a power of two the units are half as large.
        for (int j = 0; j < cWords; ++j)
            bits[j] = 0xffffffff;
        if (nbits & 31)
            bits[cWords - 1] >>= 32 - (nbits & 31);
        --*pExp;
    }
    bool fAny = false;
    for (int j = 0; j < cWords; ++j)
        fAny |= bits[j] != 0;
    int iNew = !fAny ? STRTOG_Zero : topBit() ? STRTOG_Normal : STRTOG_Denormal;
    return iNew | (rc & ~STRTOG_Retmask);
}

// Each end is stored with its own exponent and class, since a step can change either. The value
// returned is the class of the lower end.
int readInterval(const char *psz, char **ppszEnd, const FPI *fpi, void *pvLow, void *pvHigh, PFNSTORE pfnStore)
{
    Long aExp[2];
    ULong aBits[2][4];
    ULong *apBits[2] = {aBits[0], aBits[1]};
    int aRc[2];
    int rc = __strtoIg_D2A(psz, ppszEnd, fpi, aExp, apBits, aRc);
    pfnStore(static_cast<ULong *>(pvLow), aBits[0], aExp[0], aRc[0]);
    pfnStore(static_cast<ULong *>(pvHigh), aBits[1], aExp[1], aRc[1]);
    return rc;
}

}  // namespace

int __strtord(const char *s, char **se, int r, double *d) { return readRounded(s, se, &kFpiDouble, r, d, __ULtod_D2A); }
int __strtorf(const char *s, char **se, int r, float *f) { return readRounded(s, se, &kFpiFloat, r, f, __ULtof_D2A); }
int __strtorx(const char *s, char **se, int r, void *x) { return readRounded(s, se, &kFpiX87, r, x, storeX); }
// Reads exactly as __strtorx does; only the memory layout written by the store function differs.
int __strtorxL(const char *s, char **se, int r, void *x) { return readRounded(s, se, &kFpiX87, r, x, __ULtoxL_D2A); }
int __strtorQ(const char *s, char **se, int r, void *q) { return readRounded(s, se, &kFpiQuad, r, q, __ULtoQ_D2A); }
int __strtordd(const char *s, char **se, int r, double *dd)
{
    // Read as one 106-bit significand; dividing it between the two doubles is left to the store
    // function.
    return readRounded(s, se, &kFpiDoubleDouble, r, dd, __ULtodd_D2A);
}

int __strtopd(const char *s, char **se, double *d) { return __strtord(s, se, FPI_Round_near, d); }
int __strtopf(const char *s, char **se, float *f) { return __strtorf(s, se, FPI_Round_near, f); }
int __strtopx(const char *s, char **se, void *x) { return __strtorx(s, se, FPI_Round_near, x); }
int __strtopxL(const char *s, char **se, void *x) { return __strtorxL(s, se, FPI_Round_near, x); }
int __strtopQ(const char *s, char **se, void *q) { return __strtorQ(s, se, FPI_Round_near, q); }
int __strtopdd(const char *s, char **se, double *dd) { return __strtordd(s, se, FPI_Round_near, dd); }

int __strtoIg_D2A(const char *psz, char **ppszEnd, const FPI *fpi, long *pExp, unsigned long **ppBits, int *pRc)
{
    // Toward zero gives the end nearer to zero; an inexact text has the
    // other end one unit further out. The lower value comes first.
    FPI fpiZero = *fpi;
    fpiZero.rounding = FPI_Round_zero;
    const int cWords = (fpi->nbits + 31) >> 5;
    int rc = __strtodg(psz, ppszEnd, &fpiZero, &pExp[0], ppBits[0]);
    for (int i = 0; i < cWords; ++i)
        ppBits[1][i] = ppBits[0][i];
    pExp[1] = pExp[0];
    int rcOuter = rc;
    int iClass = rc & STRTOG_Retmask;
    // As a float, "0.1" is 13421772.8 * 2^-27, so the ends are 13421772 and 13421773 times 2^-27.
    // Exact, infinite and NaN results and texts without a number keep two equal ends.
    if ((rc & STRTOG_Inexact) && (iClass == STRTOG_Zero || iClass == STRTOG_Normal || iClass == STRTOG_Denormal))
        rcOuter = stepValue(fpi, ppBits[1], &pExp[1], rc, true);
    if (rc & STRTOG_Neg) {
        // For a negative value the outer end is the lower one.
        for (int i = 0; i < cWords; ++i) {
            // The words are exchanged, not the pointers in ppBits, because readInterval reads its
            // arrays directly and would not see swapped pointers.
            ULong t = ppBits[0][i];
            ppBits[0][i] = ppBits[1][i];
            ppBits[1][i] = t;
        }
        Long t = pExp[0];
        pExp[0] = pExp[1];
        pExp[1] = t;
        pRc[0] = rcOuter;
        pRc[1] = rc;
    } else {
        pRc[0] = rc;
        pRc[1] = rcOuter;
    }
    return pRc[0];
}

int __strtoId(const char *s, char **se, double *d0, double *d1) { return readInterval(s, se, &kFpiDouble, d0, d1, __ULtod_D2A); }
int __strtoIf(const char *s, char **se, float *f0, float *f1) { return readInterval(s, se, &kFpiFloat, f0, f1, __ULtof_D2A); }
int __strtoIx(const char *s, char **se, void *x0, void *x1) { return readInterval(s, se, &kFpiX87, x0, x1, storeX); }
int __strtoIxL(const char *s, char **se, void *x0, void *x1) { return readInterval(s, se, &kFpiX87, x0, x1, __ULtoxL_D2A); }
int __strtoIQ(const char *s, char **se, void *q0, void *q1) { return readInterval(s, se, &kFpiQuad, q0, q1, __ULtoQ_D2A); }
int __strtoIdd(const char *s, char **se, double *dd0, double *dd1)
{
    return readInterval(s, se, &kFpiDoubleDouble, dd0, dd1, __ULtodd_D2A);
}

int __strtodI(const char *psz, char **ppszEnd, double *dd)
{
    // The rounded double and, when it is inexact, its neighbour on the
    // other side of the text's value.
    Long lExp;
    ULong aBits[2];
    int rc = __strtodg(psz, ppszEnd, &kFpiDouble, &lExp, aBits);
    Long lExp2 = lExp;
    ULong aBits2[2] = {aBits[0], aBits[1]};
    int rc2 = rc;
    int iClass = rc & STRTOG_Retmask;
    // Inexlo means the rounded magnitude is below the text's, so the neighbour lies further out;
    // otherwise it lies nearer zero. "0.1" is 7205759403792793.6 * 2^-56 and rounds up to ...794,
    // so the neighbour is ...793.
    if ((rc & STRTOG_Inexact) && (iClass == STRTOG_Zero || iClass == STRTOG_Normal || iClass == STRTOG_Denormal))
        rc2 = stepValue(&kFpiDouble, aBits2, &lExp2, rc, (rc & STRTOG_Inexlo) != 0);
    // Lower first: for positive values the one nearer zero.
    bool fSecondLower = ((rc & STRTOG_Inexhi) != 0) != ((rc & STRTOG_Neg) != 0);
    // For "0.1" the rounded value is the upper one and goes to dd[1]; for "-0.1" it is the lower
    // and goes to dd[0]. An exact value fills both places alike, so the order does not matter.
    __ULtod_D2A(reinterpret_cast<ULong *>(&dd[fSecondLower ? 1 : 0]), aBits, lExp, rc);
    __ULtod_D2A(reinterpret_cast<ULong *>(&dd[fSecondLower ? 0 : 1]), aBits2, lExp2, rc2);
    // Describes the rounded value, which may be in either place of dd.
    return rc;
}
