// Integers to text in a radix from 2 to 36: _ltoa, _ultoa, _lltoa and
// _ulltoa. A negative value gets a minus sign only in radix 10; in any
// other radix its two's-complement bit pattern is written as unsigned.
#include <stdlib.h>

extern "C" {
/* The digits of every radix, lower case. */
__LIBC_EXPORT const char *__digits = "0123456789abcdefghijklmnopqrstuvwxyz";
}

namespace {

template <typename U>
char *writeNumber(U uValue, bool fNegative, char *pszBuf, int iRadix)
{
    char *pch = pszBuf;
    if (iRadix < 2 || iRadix > 36) {
        *pch = '\0';
        return pszBuf;
    }
    if (fNegative) {
        *pch++ = '-';
        uValue = 0 - uValue;
    }
    // Least significant digit first into scratch, then in order.
    char achScratch[sizeof(U) * 8];
    unsigned c = 0;
    do {
        achScratch[c++] = __digits[uValue % static_cast<U>(iRadix)];
        uValue /= static_cast<U>(iRadix);
    } while (uValue);
    while (c)
        *pch++ = achScratch[--c];
    *pch = '\0';
    return pszBuf;
}

}  // namespace

char *_ltoa(long lValue, char *pszBuf, int iRadix)
{
    return writeNumber<unsigned long>(static_cast<unsigned long>(lValue), lValue < 0 && iRadix == 10, pszBuf, iRadix);
}

char *_ultoa(unsigned long ulValue, char *pszBuf, int iRadix)
{
    return writeNumber<unsigned long>(ulValue, false, pszBuf, iRadix);
}

char *_lltoa(long long llValue, char *pszBuf, int iRadix)
{
    return writeNumber<unsigned long long>(static_cast<unsigned long long>(llValue), llValue < 0 && iRadix == 10,
                                           pszBuf, iRadix);
}

char *_ulltoa(unsigned long long ullValue, char *pszBuf, int iRadix)
{
    return writeNumber<unsigned long long>(ullValue, false, pszBuf, iRadix);
}
