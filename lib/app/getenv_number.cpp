// _getenv_int, _getenv_long, _getenv_longlong: a numeric variable in C
// notation (decimal, 0x hexadecimal, 0 octal) with an optional size
// suffix K, M, G or T (either case) that multiplies by 2^10, 2^20, 2^30
// or 2^40. The multiplication is a shift in the width of the result, so
// high bits are lost: a T value is 0 in 32 bits.
#include <stdint.h>
#include <stdlib.h>

namespace {

// The value and the suffix's shift, or false when the variable is not set
// or is not a number with at most one suffix letter.
bool parse(const char *pszName, long long *pll, unsigned *pcShift)
{
    const char *pszValue = getenv(pszName);
    if (!pszValue)
        return false;
    char *pszEnd;
    *pll = strtoll(pszValue, &pszEnd, 0);
    if (pszEnd == pszValue)
        return false;
    *pcShift = 0;
    if (!*pszEnd)
        return true;
    if (pszEnd[1])
        return false;
    switch (*pszEnd) {
    case 'K': case 'k': *pcShift = 10; return true;
    case 'M': case 'm': *pcShift = 20; return true;
    case 'G': case 'g': *pcShift = 30; return true;
    case 'T': case 't': *pcShift = 40; return true;
    default: return false;
    }
}

uint32_t shift32(long long ll, unsigned cShift)
{
    return cShift >= 32 ? 0 : uint32_t(ll) << cShift;
}

}  // namespace

extern "C" {

__LIBC_EXPORT int _getenv_int(const char *pszName, int *piResult)
{
    long long ll;
    unsigned cShift;
    if (!parse(pszName, &ll, &cShift))
        return -1;
    *piResult = int(shift32(ll, cShift));
    return 0;
}

__LIBC_EXPORT int _getenv_long(const char *pszName, long *plResult)
{
    long long ll;
    unsigned cShift;
    if (!parse(pszName, &ll, &cShift))
        return -1;
    *plResult = long(shift32(ll, cShift));
    return 0;
}

__LIBC_EXPORT int _getenv_longlong(const char *pszName, long long *pllResult)
{
    long long ll;
    unsigned cShift;
    if (!parse(pszName, &ll, &cShift))
        return -1;
    *pllResult = (long long)(uint64_t(ll) << cShift);
    return 0;
}

}  // extern "C"
