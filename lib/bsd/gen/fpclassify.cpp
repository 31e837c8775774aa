// __fpclassifyf, __fpclassifyd, __fpclassifyl: the class of a value from
// its bits. A long double with a clear integer bit and an ordinary exponent
// (an unnormal) counts as normal; a zero exponent with the integer bit set
// (a pseudo-denormal) as subnormal; the all-ones exponent is an infinity
// when nothing but the integer bit is set.
#include <math.h>

#include "fp_bits.h"

namespace {

int classify(const corvx0::FloatFields &f)
{
    if (f.uExp == 0)
        return f.fFraction || f.fIntBit ? FP_SUBNORMAL : FP_ZERO;
    if (f.uExp == f.uExpMax)
        return f.fFraction ? FP_NAN : FP_INFINITE;
    return FP_NORMAL;
}

}  // namespace

int __fpclassifyf(float f)
{
    return classify(corvx0::fieldsOf(f));
}

int __fpclassifyd(double d)
{
    return classify(corvx0::fieldsOf(d));
}

int __fpclassifyl(long double e)
{
    return classify(corvx0::fieldsOf(e));
}
