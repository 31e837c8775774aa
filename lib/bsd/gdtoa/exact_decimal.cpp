// The exact conversion of a decimal number: the digits as a big integer,
// multiplied by 5^e or divided by 5^-e with enough quotient bits, then
// rounded once. Digits beyond the most that any rounding boundary of the
// format can have only say that the value lies a little above.
#include "decimal_text.h"

namespace corvx0::gdtoa {

namespace {

void trim(Bigint *b)
{
    trimWords(b);
}

// floor(a / b) with *pfRest telling whether anything remained; consumes a.
Bigint *divide(Bigint *a, Bigint *b, bool *pfRest)
{
    trim(a);
    trim(b);
    const int n = b->wds;
    if (__cmp_D2A(a, b) < 0) {
        *pfRest = bitLength(a) != 0;
        a->wds = 1;
        a->x[0] = 0;
        return a;
    }
    const int m = a->wds - n;
    Bigint *q = allocWords(m + 1);
    if (!q) {
        __Bfree_D2A(a);
        return nullptr;
    }
    q->wds = m + 1;
    if (n == 1) {
        ULLong r = 0;
        for (int i = a->wds - 1; i >= 0; --i) {
            ULLong t = r << 32 | a->x[i];
            q->x[i] = static_cast<ULong>(t / b->x[0]);
            r = t % b->x[0];
        }
        *pfRest = r != 0;
        __Bfree_D2A(a);
        trim(q);
        return q;
    }
    // Long division with the divisor normalised to a top bit of one.
    const int sh = __hi0bits_D2A(b->x[n - 1]);
    Bigint *u = allocWords(a->wds + 1);
    Bigint *v = allocWords(n);
    if (!u || !v) {
        __Bfree_D2A(u);
        __Bfree_D2A(v);
        __Bfree_D2A(q);
        __Bfree_D2A(a);
        return nullptr;
    }
    ULong *un = u->x, *vn = v->x;
    for (int i = n - 1; i > 0; --i)
        vn[i] = b->x[i] << sh | (sh ? b->x[i - 1] >> (32 - sh) : 0);
    vn[0] = b->x[0] << sh;
    un[a->wds] = sh ? a->x[a->wds - 1] >> (32 - sh) : 0;
    for (int i = a->wds - 1; i > 0; --i)
        un[i] = a->x[i] << sh | (sh ? a->x[i - 1] >> (32 - sh) : 0);
    un[0] = a->x[0] << sh;
    for (int j = m; j >= 0; --j) {
        ULLong num = static_cast<ULLong>(un[j + n]) << 32 | un[j + n - 1];
        ULLong qhat = num / vn[n - 1];
        ULLong rhat = num % vn[n - 1];
        while (qhat >> 32 || qhat * vn[n - 2] > (rhat << 32 | un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >> 32)
                break;
        }
        long long borrow = 0;
        ULLong carry = 0;
        for (int i = 0; i < n; ++i) {
            ULLong p = qhat * vn[i] + carry;
            carry = p >> 32;
            long long t = static_cast<long long>(un[i + j]) - static_cast<long long>(p & 0xffffffff) - borrow;
            un[i + j] = static_cast<ULong>(t);
            borrow = t < 0;
        }
        long long t = static_cast<long long>(un[j + n]) - static_cast<long long>(carry) - borrow;
        un[j + n] = static_cast<ULong>(t);
        if (t < 0) {
            --qhat;
            ULLong c = 0;
            for (int i = 0; i < n; ++i) {
                ULLong s = static_cast<ULLong>(un[i + j]) + vn[i] + c;
                un[i + j] = static_cast<ULong>(s);
                c = s >> 32;
            }
            un[j + n] += static_cast<ULong>(c);
        }
        q->x[j] = static_cast<ULong>(qhat);
    }
    bool fRest = false;
    for (int i = 0; i < n; ++i)
        fRest |= un[i] != 0;
    *pfRest = fRest;
    __Bfree_D2A(u);
    __Bfree_D2A(v);
    __Bfree_D2A(a);
    trim(q);
    return q;
}

}  // namespace

int exactDecimal(const DecimalText &dec, const FPI *fpi, int iMagRound, Long *pExp, ULong *pBits)
{
    const int nbits = fpi->nbits;
    int rc = farOutside(dec, fpi, iMagRound, pExp, pBits);
    if (rc >= 0)
        return rc;
    // The most significant digits a rounding boundary of the format has.
    const int cLimit = ((nbits + 1) * 30103 + (1 - fpi->emin) * 69897) / 100000 + 3;
    const int nd = dec.nd < cLimit ? dec.nd : cLimit;
    const bool fSticky = nd < dec.nd;
    const long long e = dec.e10 + (dec.nd - nd);
    // The first nine digits' value, the rest through the text.
    ULLong w = dec.w;
    for (int c = dec.cw; c > 9; --c)
        w /= 10;
    Bigint *D = __s2b_D2A(dec.pszFirst, dec.nd0, nd, static_cast<ULong>(w), 1);
    if (!D)
        return -1;
    if (e >= 0)
        return roundToFormat(__pow5mult_D2A(D, static_cast<int>(e)), static_cast<Long>(e), fSticky, fpi,
                             iMagRound, pExp, pBits);
    const int k = static_cast<int>(-e);
    Bigint *S = __pow5mult_D2A(__i2b_D2A(1), k);
    if (!S) {
        __Bfree_D2A(D);
        return -1;
    }
    // The quotient gets at least nbits + 2 bits, or reaches two bits below
    // the smallest subnormal.
    long long E0 = static_cast<long long>(bitLength(D)) - bitLength(S) - k - nbits - 3;
    if (E0 < fpi->emin - 3LL)
        E0 = fpi->emin - 3LL;
    long long s = -k - E0;
    if (s > 0)
        D = __lshift_D2A(D, static_cast<int>(s));
    else if (s < 0)
        S = __lshift_D2A(S, static_cast<int>(-s));
    if (!D || !S) {
        __Bfree_D2A(D);
        __Bfree_D2A(S);
        return -1;
    }
    bool fRest = false;
    Bigint *q = divide(D, S, &fRest);
    __Bfree_D2A(S);
    return roundToFormat(q, static_cast<Long>(E0), fRest || fSticky, fpi, iMagRound, pExp, pBits);
}

}  // namespace corvx0::gdtoa
