// Rounding an exact binary value to a format's significand and exponent.
#include "gdtoaimp.h"

namespace corvx0::gdtoa {

namespace {

bool testBit(const Bigint *b, long long i)
{
    return i >= 0 && (i >> 5) < b->wds && (b->x[i >> 5] >> (i & 31) & 1);
}

// Has no range check, unlike the overload above, so bit nbits is asked for only when nbits is not
// a multiple of 32 and the bit still lies in the top word.
bool testBit(const ULong *p, int i)
{
    return p[i >> 5] >> (i & 31) & 1;
}

}  // namespace

// The input is M * 2^E0, plus a non-zero tail below M's last bit when fSticky is set; the result
// is pBits * 2^*pExp. M is consumed: it is freed before each return of a class.
int roundToFormat(Bigint *M, Long E0, bool fSticky, const FPI *fpi, int iMagRound, Long *pExp, ULong *pBits)
{
    if (!M)
        return -1;
    const int nbits = fpi->nbits;
    const int cWords = (nbits + 31) >> 5;
    for (int i = 0; i < cWords; ++i)
        pBits[i] = 0;
    const int L = bitLength(M);
    if (L == 0 && !fSticky) {
        __Bfree_D2A(M);
        *pExp = fpi->emin;
        return STRTOG_Zero;
    }
    // Puts M's top bit at bit nbits - 1. With nbits 53, M = 3 and E0 = 0, E is 2 - 53 = -51 and M
    // moves left by 51. The clamp to emin below is what leaves a denormal with fewer bits.
    long long E = L == 0 ? fpi->emin : static_cast<long long>(E0) + L - nbits;
    if (E < fpi->emin)
        E = fpi->emin;
    const long long drop = E - E0;
    bool fHalf = false, fRest = fSticky;
    if (drop <= 0) {
        M = __lshift_D2A(M, static_cast<int>(-drop));
        if (!M)
            return -1;
    } else if (drop - 1 < L) {
        // With drop = 3, bit 2 is the half and bits 0 and 1 join the rest. Both are read before
        // the shift discards them.
        fHalf = testBit(M, drop - 1);
        fRest |= __any_on_D2A(M, static_cast<int>(drop - 1)) != 0;
        __rshift_D2A(M, static_cast<int>(drop));
    } else {
        // Here drop exceeds L, so M is less than half a unit and only fRest can record it.
        fRest |= L != 0;
        M->wds = 1;
        M->x[0] = 0;
    }
    __copybits_D2A(pBits, cWords, M);
    __Bfree_D2A(M);
    bool fUp = false;
    if (iMagRound == kRoundNearest)
        fUp = fHalf && (fRest || (pBits[0] & 1));
    else if (iMagRound == kRoundAway)
        fUp = fHalf || fRest;
    if (fUp) {
        for (int i = 0; i < cWords && ++pBits[i] == 0; ++i) {
        }
        // A carry out of the significand: one bit fewer, one exponent more.
        bool fCarry = nbits % 32 ? testBit(pBits, nbits) : true;
        if (!(nbits % 32)) {
            for (int i = 0; i < cWords; ++i)
                fCarry &= pBits[i] == 0;
        }
        if (fCarry) {
            for (int i = 0; i < cWords; ++i)
                pBits[i] = 0;
            pBits[(nbits - 1) >> 5] = 1UL << ((nbits - 1) & 31);
            ++E;
        }
    }
    // Tested after rounding, because the carry may have raised E past emax.
    if (E > fpi->emax) {
        for (int i = 0; i < cWords; ++i)
            pBits[i] = 0;
        *pExp = fpi->emax + 1;
        return STRTOG_Infinite | STRTOG_Overflow | STRTOG_Inexhi;
    }
    *pExp = static_cast<Long>(E);
    bool fAny = false;
    for (int i = 0; i < cWords; ++i)
        fAny |= pBits[i] != 0;
    // Classed after rounding: a denormal that rounds up into bit nbits - 1 is Normal at emin and
    // gets no Underflow.
    int rc = !fAny ? STRTOG_Zero : testBit(pBits, nbits - 1) ? STRTOG_Normal : STRTOG_Denormal;
    if (fHalf || fRest) {
        rc |= fUp ? STRTOG_Inexhi : STRTOG_Inexlo;
        if ((rc & STRTOG_Retmask) != STRTOG_Normal)
            rc |= STRTOG_Underflow;
    }
    return rc;
}

}  // namespace corvx0::gdtoa
