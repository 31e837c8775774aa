// Digit generation for any binary format: the value b * 2^be as the ratio
// R / S of big integers scaled by a power of ten, one digit at a time, with
// the margins of the shortest modes and the rounding of the last digit in
// the direction asked for.
#include <stdlib.h>

#include "gdtoaimp.h"
#include "wide_product.h"

namespace corvx0::gdtoa {

namespace {

// The state of one generation; every member is null after a failure. The
// two margins are one record while they are equal.
struct Ratio {
    Bigint *R = nullptr;    // the remainder
    Bigint *S = nullptr;    // the scale
    Bigint *Mlo = nullptr;  // the margin below
    Bigint *Mhi = nullptr;  // the margin above
    bool fShared = false;

    void release()
    {
        __Bfree_D2A(R);
        __Bfree_D2A(S);
        if (!fShared)
            __Bfree_D2A(Mlo);
        __Bfree_D2A(Mhi);
        R = S = Mlo = Mhi = nullptr;
    }
    bool ok() const { return R && S && Mlo && Mhi; }
    // Applies one operation that consumes its operand to both margins.
    template <typename F>
    void margins(F f)
    {
        Mhi = f(Mhi);
        Mlo = fShared ? Mhi : f(Mlo);
    }
    void times10()
    {
        R = __multadd_D2A(R, 10, 0);
        margins([](Bigint *b) { return __multadd_D2A(b, 10, 0); });
    }
    void shiftAll(int n)
    {
        R = __lshift_D2A(R, n);
        S = __lshift_D2A(S, n);
        margins([n](Bigint *b) { return __lshift_D2A(b, n); });
    }
};

Bigint *pow10mult(Bigint *b, int k)
{
    return __lshift_D2A(__pow5mult_D2A(b, k), k);
}

// a + b compared with c; -2 when memory ran out.
int cmpSum(Bigint *a, Bigint *b, Bigint *c)
{
    constexpr int kcStackWords = 128;
    const int n = (a->wds > b->wds ? a->wds : b->wds) + 1;
    if (n > kcStackWords) {
        Bigint *s = __sum_D2A(a, b);
        if (!s)
            return -2;
        int r = __cmp_D2A(s, c);
        __Bfree_D2A(s);
        return r;
    }
    // The sum in a record of the stack.
    union {
        Bigint b;
        ULong aul[kcStackWords + 6];
    } u;
    Bigint *s = &u.b;
    ULLong carry = 0;
    for (int i = 0; i < n; ++i) {
        carry += static_cast<ULLong>(i < a->wds ? a->x[i] : 0) + (i < b->wds ? b->x[i] : 0);
        s->x[i] = static_cast<ULong>(carry);
        carry >>= 32;
    }
    s->wds = n;
    trimWords(s);
    return __cmp_D2A(s, c);
}

// Adds one to the last of the digits from psz to pch (exclusive), carrying;
// gives the new end, or psz + 1 with "1" when every digit was 9 (*pk up).
char *roundUpDigits(char *psz, char *pch, int *pk)
{
    while (pch > psz) {
        if (pch[-1] != '9') {
            ++pch[-1];
            return pch;
        }
        --pch;
    }
    *psz = '1';
    ++*pk;
    return psz + 1;
}

}  // namespace

char *generateDigits(const FPI *fpi, int be, ULong *bits, int *kindp, int mode, int ndigits, int *decpt,
                     char **rve, int iRounding)
{
    const int iKind = *kindp & STRTOG_Retmask;
    *kindp &= ~STRTOG_Inexact;
    switch (iKind) {
    case STRTOG_Zero:
        *decpt = 1;
        return __nrv_alloc_D2A("0", rve, 1);
    case STRTOG_Infinite:
        *decpt = -32768;
        return __nrv_alloc_D2A("Infinity", rve, 8);
    case STRTOG_NaN:
    case STRTOG_NaNbits:
        *decpt = -32768;
        return __nrv_alloc_D2A("NaN", rve, 3);
    case STRTOG_Normal:
    case STRTOG_Denormal:
        break;
    default:
        return nullptr;
    }
    if (mode < 0 || mode > 9)
        mode = 0;
    if (mode > 5)
        mode -= 4;
    const bool fNegative = (*kindp & STRTOG_Neg) != 0;
    const int iMag = magnitudeRounding(iRounding, fNegative);
    if (iMag != kRoundNearest && (mode == 4 || mode == 5))
        mode -= 2;
    const int cWords = (fpi->nbits + 31) >> 5;
    Ratio r;
    r.R = bigintFromWords(bits, cWords);
    if (!r.R)
        return nullptr;
    const int bl = bitLength(r.R);
    if (bl == 0) {
        __Bfree_D2A(r.R);
        *decpt = 1;
        return __nrv_alloc_D2A("0", rve, 1);
    }
    // R / S is the value; the margins are half the units of the last place
    // on either side (the lower one halved again at a power of two above
    // the smallest normal), all times four.
    const int bePlus = be > 0 ? be : 0, beMinus = be < 0 ? -be : 0;
    const bool fPowerOfTwo = bl == 1 + __trailz_D2A(r.R) && bl == fpi->nbits && be > fpi->emin;
    r.R = __lshift_D2A(r.R, bePlus + 2);
    r.S = __lshift_D2A(__i2b_D2A(1), beMinus + 2);
    r.Mhi = __lshift_D2A(__i2b_D2A(1), bePlus + 1);
    r.fShared = !fPowerOfTwo;
    r.Mlo = r.fShared ? r.Mhi : __lshift_D2A(__i2b_D2A(1), bePlus);
    if (iMag != kRoundNearest) {
        // The directed shortest modes measure whole units.
        r.margins([](Bigint *b) { return __lshift_D2A(b, 1); });
    }
    // 10^(k-1) <= value < 10^k, from an estimate that may be one low.
    int k = conv::floorLog10Pow2(bl - 1 + be) + 1;
    if (k >= 0) {
        r.S = pow10mult(r.S, k);
    } else {
        r.R = pow10mult(r.R, -k);
        r.margins([k](Bigint *b) { return pow10mult(b, -k); });
    }
    if (!r.ok()) {
        r.release();
        return nullptr;
    }
    if (__cmp_D2A(r.R, r.S) >= 0) {
        ++k;
        r.S = __multadd_D2A(r.S, 10, 0);
    }
    // The scale's top word gets its highest bit at bit 27, so that each
    // digit's quotient comes from the top words in few steps.
    if (r.S) {
        int iShift = (28 - (32 - __hi0bits_D2A(r.S->x[r.S->wds - 1])) + 32) % 32;
        if (iShift)
            r.shiftAll(iShift);
    }
    if (!r.ok()) {
        r.release();
        return nullptr;
    }
    // How many digits at most, and whether the margins end the digits.
    bool fShortest = mode == 0 || mode == 1 || mode == 4 || mode == 5;
    int cMax;
    if (mode == 0 || mode == 1)
        cMax = fpi->nbits * 30103 / 100000 + 4;
    else if (mode == 2 || mode == 4)
        cMax = ndigits > 0 ? ndigits : 1;
    else
        cMax = k + ndigits;
    if (cMax <= 0) {
        // Modes 3 and 5 with the last place asked for above the value's
        // first digit: "1" at that place when the value rounds up to it
        // (above half of it, which is 10^k when cMax is 0), else nothing.
        bool fUp = iMag == kRoundAway;
        if (cMax == 0 && iMag == kRoundNearest) {
            int c = cmpSum(r.R, r.R, r.S);
            if (c == -2) {
                r.release();
                return nullptr;
            }
            fUp = c > 0;
        }
        r.release();
        char *psz = __rv_alloc_D2A(2);
        if (!psz)
            return nullptr;
        char *pch = psz;
        if (fUp) {
            *pch++ = '1';
            *decpt = -ndigits + 1;
            *kindp |= STRTOG_Inexhi;
        } else {
            *decpt = -ndigits;
            *kindp |= STRTOG_Inexlo;
        }
        *pch = '\0';
        if (rve)
            *rve = pch;
        return psz;
    }
    char *psz = __rv_alloc_D2A(cMax + 2);
    if (!psz) {
        r.release();
        return nullptr;
    }
    const bool fEven = !(bits[0] & 1);
    // The margins' boundaries count when the value is even in mode 0 under
    // rounding to nearest (that reading ties back to it).
    const bool fInclusive = mode == 0 && fEven;
    char *pch = psz;
    int iDirection = 0;     // +1 rounded up, -1 down, 0 exact
    bool fDone = false;
    for (int i = 0; !fDone; ++i) {
        r.times10();
        if (!r.ok())
            goto noMemory;
        int d = __quorem_D2A(r.R, r.S);
        if (fShortest && iMag == kRoundNearest) {
            int cLow = __cmp_D2A(r.R, r.Mlo);
            int cHigh = cmpSum(r.R, r.Mhi, r.S);
            if (cHigh == -2)
                goto noMemory;
            bool fLow = cLow < 0 || (fInclusive && cLow == 0);
            bool fHigh = cHigh > 0 || (fInclusive && cHigh == 0);
            if (fLow || fHigh) {
                bool fUp = fHigh;
                if (fLow && fHigh) {
                    int c = cmpSum(r.R, r.R, r.S);
                    if (c == -2)
                        goto noMemory;
                    fUp = c > 0 || (c == 0 && (d & 1));
                }
                *pch++ = static_cast<char>('0' + d);
                if (fUp) {
                    pch = roundUpDigits(psz, pch, &k);
                    iDirection = 1;
                } else {
                    iDirection = bitLength(r.R) ? -1 : 0;
                }
                break;
            }
        } else if (fShortest && iMag == kRoundTowardZero) {
            // Every text from the value up to one unit above reads back
            // toward zero as the value.
            if (bitLength(r.R) == 0) {
                *pch++ = static_cast<char>('0' + d);
                break;
            }
            int cHigh = cmpSum(r.R, r.Mhi, r.S);
            if (cHigh == -2)
                goto noMemory;
            if (cHigh > 0) {
                *pch++ = static_cast<char>('0' + d);
                pch = roundUpDigits(psz, pch, &k);
                iDirection = 1;
                break;
            }
        } else if (fShortest) {
            // Away from zero: every text from one unit below up to the
            // value reads back as the value.
            if (__cmp_D2A(r.R, r.Mlo) < 0) {
                *pch++ = static_cast<char>('0' + d);
                iDirection = bitLength(r.R) ? -1 : 0;
                break;
            }
        }
        *pch++ = static_cast<char>('0' + d);
        if (pch - psz >= cMax) {
            // The last digit: round the rest in the direction asked for.
            bool fRest = bitLength(r.R) != 0;
            bool fUp = false;
            if (iMag == kRoundNearest) {
                int c = cmpSum(r.R, r.R, r.S);
                if (c == -2)
                    goto noMemory;
                fUp = c > 0 || (c == 0 && (d & 1));
            } else if (iMag == kRoundAway) {
                fUp = fRest;
            }
            if (fUp)
                pch = roundUpDigits(psz, pch, &k);
            iDirection = fUp ? 1 : fRest ? -1 : 0;
            fDone = true;
        }
    }
    r.release();
    while (pch > psz + 1 && pch[-1] == '0')
        --pch;
    *pch = '\0';
    if (rve)
        *rve = pch;
    *decpt = k;
    if (iDirection)
        *kindp |= iDirection > 0 ? STRTOG_Inexhi : STRTOG_Inexlo;
    return psz;

noMemory:
    r.release();
    __freedtoa(psz);
    return nullptr;
}

}  // namespace corvx0::gdtoa

char *__gdtoa(const FPI *fpi, int be, unsigned long *bits, int *kindp, int mode, int ndigits, int *decpt,
              char **rve)
{
    return corvx0::gdtoa::generateDigits(fpi, be, bits, kindp, mode, ndigits, decpt, rve, fpi->rounding);
}
