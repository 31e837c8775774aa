// Between the pool's big integers and doubles.
#include <string.h>

#include "gdtoaimp.h"

namespace {

// Takes doubles apart and builds them through their IEEE 754 bit patterns. __d2b_D2A and __b2d_D2A
// convert between a double and a big integer with a separate exponent or length, __ratio_D2A
// divides with the help of the latter, and __ulp_D2A works on the exponent field alone.
double fromBits(ULLong u)
{
    double d;
    memcpy(&d, &u, 8);
    return d;
}

ULLong bitsOf(double d)
{
    ULLong u;
    memcpy(&u, &d, 8);
    return u;
}

}  // namespace

// The top 53 bits of a as a double in [1, 2); *e receives the bit length.
double __b2d_D2A(Bigint *a, int *e)
{
    int n = corvx0::gdtoa::bitLength(a);
    *e = n;
    if (n == 0)
        return 0.0;
    // The top 64 bits, then the top 52 below the leading one.
    ULLong top = 0;
    for (int i = 0; i < 64; ++i) {
        int bit = n - 1 - i;
        top <<= 1;
        if (bit >= 0 && (a->x[bit >> 5] >> (bit & 31) & 1))
            top |= 1;
    }
    // Drops the leading one, which the exponent implies, and truncates lower bits: 5 gives 1.25
    // with *e = 3.
    return fromBits(0x3ff0000000000000ULL | ((top >> 11) & 0xfffffffffffffULL));
}

Bigint *__d2b_D2A(double d, int *e, int *bits)
{
    ULLong u = bitsOf(d);
    int iExp = static_cast<int>(u >> 52) & 0x7ff;
    ULLong m = u & 0xfffffffffffffULL;
    if (iExp)
        m |= 1ULL << 52;
    else
        iExp = 1;
    Bigint *b = __Balloc_D2A(1);
    if (!b)
        return nullptr;
    // Trailing zero bits move into the exponent: 1.0 becomes b = 1, *e = 0, *bits = 1.
    int k = m ? __builtin_ctzll(m) : 0;
    m >>= k;
    b->x[0] = static_cast<ULong>(m);
    b->x[1] = static_cast<ULong>(m >> 32);
    b->wds = b->x[1] ? 2 : 1;
    *e = iExp - 1075 + k;
    *bits = m ? 64 - __builtin_clzll(m) : 0;
    return b;
}

double __ratio_D2A(Bigint *a, Bigint *b)
{
    int ka, kb;
    double da = __b2d_D2A(a, &ka);
    double db = __b2d_D2A(b, &kb);
    int k = ka - kb;
    double r = da / db;
    // 5 over 2 starts as 1.25 / 1.0 and doubles once to 2.5.
    while (k > 0) {
        r *= 2.0;
        --k;
    }
    while (k < 0) {
        r *= 0.5;
        ++k;
    }
    return r;
}

double __ulp_D2A(double *x)
{
    int iExp = static_cast<int>(bitsOf(*x) >> 52) & 0x7ff;
    // Up to 52 the unit is subnormal, a single mantissa bit.
    if (iExp > 52)
        return fromBits(static_cast<ULLong>(iExp - 52) << 52);
    return fromBits(1ULL << (iExp ? iExp - 1 : 0));
}
