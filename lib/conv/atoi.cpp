// atoi, atol and atoll: tabs and blanks, one sign, decimal digits; the
// value wraps in its width and errno is left alone. atoi and atol are one
// function.
#include <stdlib.h>

namespace {

template <typename U>
U readDecimal(const char *psz)
{
    while (*psz == ' ' || *psz == '\t')
        ++psz;
    bool fNegative = false;
    if (*psz == '+' || *psz == '-')
        fNegative = *psz++ == '-';
    U uValue = 0;
    for (; *psz >= '0' && *psz <= '9'; ++psz)
        uValue = uValue * 10 + static_cast<U>(*psz - '0');
    return fNegative ? 0 - uValue : uValue;
}

}  // namespace

long atol(const char *psz)
{
    return static_cast<long>(readDecimal<unsigned long>(psz));
}

extern "C" __LIBC_EXPORT int atoi(const char *) __attribute__((alias("_std_atol")));

long long atoll(const char *psz)
{
    return static_cast<long long>(readDecimal<unsigned long long>(psz));
}
