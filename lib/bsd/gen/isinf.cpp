// isinf, __isinff, __isinfl: +1 or -1 for an infinity of that sign, else 0.
#include <math.h>

#include "fp_bits.h"

namespace {

template <typename T>
int infinitySign(T v)
{
    corvx0::FloatFields f = corvx0::fieldsOf(v);
    if (f.uExp != f.uExpMax || f.fFraction)
        return 0;
    return __builtin_signbit(v) ? -1 : 1;
}

}  // namespace

int isinf(double d)
{
    return infinitySign(d);
}

int __isinff(float f)
{
    return infinitySign(f);
}

int __isinfl(long double e)
{
    return infinitySign(e);
}
