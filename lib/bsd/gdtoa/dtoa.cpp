// __dtoa: the digits of a double, rounded in the direction of the x87
// control word; "Infinity" and "NaN" with the point at 9999.
//
// The shortest digits under rounding to nearest come first from a search
// over the digit count: the correctly rounded digits of each count (from
// the older converter's fast path) and, when they do not read back, their
// neighbour on the other side; the fewest digits that read back are the
// shortest, the nearer of two the ones the exact generator gives.
#include <float.h>

#include "bsd/gdtoa/conversion_paths.h"
#include "conv/bigint.h"
#include "decimal_text.h"

using namespace corvx0::gdtoa;

namespace {

// The double nearest to the nd digits at psz times 10^e10.
bool readDigits(const char *psz, int nd, int e10, ULLong *pu)
{
    DecimalText dec;
    dec.pszFirst = psz;
    dec.nd = nd;
    dec.nd0 = nd;
    dec.e10 = e10;
    dec.w = 0;
    dec.cw = nd < 19 ? nd : 19;
    for (int i = 0; i < dec.cw; ++i)
        dec.w = dec.w * 10 + static_cast<unsigned>(psz[i] - '0');
    Long lExp;
    ULong aBits[2];
    int rc;
    if (!hardwareDecimal(dec, &kFpiDouble, FPI_Round_near, false, false, &lExp, aBits, &rc) &&
        !x87Estimate(dec, &kFpiDouble, &lExp, aBits, &rc) && !wideProduct(dec, &kFpiDouble, &lExp, aBits, &rc)) {
        rc = exactDecimal(dec, &kFpiDouble, kRoundNearest, &lExp, aBits);
        if (rc < 0)
            return false;
    }
    ULong aWords[2];
    __ULtod_D2A(aWords, aBits, lExp, rc);
    *pu = aWords[0] | static_cast<ULLong>(aWords[1]) << 32;
    return true;
}

struct Candidate {
    char ach[24];
    int nd;
    int decpt;
};

// Some n-digit text that reads back as u, the nearest such: into *pc.
// Gives -1 when memory ran out.
int digitsReadingBack(double d, ULLong u, int n, Candidate *pc)
{
    char buf[24];
    int iExp;
    const char *p = __legacy_dtoa(buf, &iExp, d, n - 1, 0, 0);
    Candidate c;
    c.nd = n;
    for (int i = 0; i < n; ++i)
        c.ach[i] = p[i];
    c.decpt = iExp + 1;
    ULLong uBack;
    if (!readDigits(c.ach, n, c.decpt - n, &uBack))
        return -1;
    if (uBack != u) {
        // The neighbour on the other side of the value.
        if (uBack > u) {
            int i = n - 1;
            while (i >= 0 && c.ach[i] == '0')
                c.ach[i--] = '9';
            if (--c.ach[i] == '0' && i == 0) {
                // 10^k less one unit: n nines one place lower.
                for (int j = 0; j < n; ++j)
                    c.ach[j] = '9';
                --c.decpt;
            }
        } else {
            int i = n - 1;
            while (i >= 0 && c.ach[i] == '9')
                c.ach[i--] = '0';
            if (i < 0) {
                c.ach[0] = '1';
                ++c.decpt;
            } else {
                ++c.ach[i];
            }
        }
        if (!readDigits(c.ach, n, c.decpt - n, &uBack))
            return -1;
        if (uBack != u)
            return 0;
    }
    while (c.nd > 1 && c.ach[c.nd - 1] == '0')
        --c.nd;
    *pc = c;
    return 1;
}

// The shortest digits of a positive finite double, or null to leave them
// to the exact generator.
char *shortestFast(double d, ULLong u, int *decpt, char **rve)
{
    // Most doubles need 16 or 17 digits: those two counts first, then a
    // binary search below 16.
    Candidate best;
    int lo = 1, hi = 17;
    int rc = digitsReadingBack(d, u, hi, &best);
    if (rc <= 0)
        return nullptr;
    for (int n = 16; n >= 15 && lo < hi; --n) {
        Candidate c;
        rc = digitsReadingBack(d, u, n, &c);
        if (rc < 0)
            return nullptr;
        if (!rc) {
            lo = hi;
            break;
        }
        best = c;
        hi = n;
    }
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        Candidate c;
        rc = digitsReadingBack(d, u, mid, &c);
        if (rc < 0)
            return nullptr;
        if (rc) {
            best = c;
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    char *psz = __rv_alloc_D2A(best.nd + 1);
    if (!psz)
        return nullptr;
    for (int i = 0; i < best.nd; ++i)
        psz[i] = best.ach[i];
    psz[best.nd] = '\0';
    if (rve)
        *rve = psz + best.nd;
    *decpt = best.decpt;
    return psz;
}

}  // namespace

char *__dtoa(double d, int mode, int ndigits, int *decpt, int *sign, char **rve)
{
    ULLong u;
    __builtin_memcpy(&u, &d, 8);
    *sign = static_cast<int>(u >> 63);
    const int iExp = static_cast<int>(u >> 52) & 0x7ff;
    ULLong m = u & 0xfffffffffffffULL;
    if (iExp == 0x7ff) {
        *decpt = 9999;
        return m ? __nrv_alloc_D2A("NaN", rve, 3) : __nrv_alloc_D2A("Infinity", rve, 8);
    }
    const int iRounding = __flt_rounds();
    if (mode == 0 && iRounding == FPI_Round_near && !gfExactOnly && (iExp || m)) {
        const ULLong uMagnitude = u & ~(1ULL << 63);
        double dMagnitude;
        __builtin_memcpy(&dMagnitude, &uMagnitude, 8);
        char *psz = shortestFast(dMagnitude, uMagnitude, decpt, rve);
        if (psz)
            return psz;
    }
    int kind;
    int be;
    if (iExp) {
        m |= 1ULL << 52;
        be = iExp - 1075;
        kind = STRTOG_Normal;
    } else {
        be = -1074;
        kind = m ? STRTOG_Denormal : STRTOG_Zero;
    }
    if (*sign)
        kind |= STRTOG_Neg;
    ULong aBits[2] = {static_cast<ULong>(m), static_cast<ULong>(m >> 32)};
    return generateDigits(&kFpiDouble, be, aBits, &kind, mode, ndigits, decpt, rve, iRounding);
}
