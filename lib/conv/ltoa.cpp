// Integers to text in a radix from 2 to 36: _ltoa, _ultoa, _lltoa and
// _ulltoa. A negative value gets a minus sign only in radix 10; in any
// other radix its two's-complement bit pattern is written as unsigned.
#include <stdlib.h>

extern "C" {
/* The digits of every radix, lower case. */
__LIBC_EXPORT const char *__digits = "0123456789abcdefghijklmnopqrstuvwxyz";
}

namespace {

// The digits of uValue, least significant first, into the end of achScratch;
// the number written. A constant radix divides by multiplication.
template <typename U, unsigned kRadix>
unsigned scratchDigits(U uValue, char *pchEnd)
{
    unsigned c = 0;
    do {
        *--pchEnd = __digits[uValue % kRadix];
        uValue /= kRadix;
        ++c;
    } while (uValue);
    return c;
}

// Decimal digits two at a time.
const char kachPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <typename U>
unsigned decimalDigits(U uValue, char *pchEnd)
{
    const char *pchStart = pchEnd;
    while (uValue >= 100) {
        const unsigned uPair = static_cast<unsigned>(uValue % 100);
        uValue /= 100;
        pchEnd -= 2;
        pchEnd[0] = kachPairs[2 * uPair];
        pchEnd[1] = kachPairs[2 * uPair + 1];
    }
    const unsigned uLast = static_cast<unsigned>(uValue);
    if (uLast >= 10) {
        pchEnd -= 2;
        pchEnd[0] = kachPairs[2 * uLast];
        pchEnd[1] = kachPairs[2 * uLast + 1];
    } else {
        *--pchEnd = static_cast<char>('0' + uLast);
    }
    return static_cast<unsigned>(pchStart - pchEnd);
}

template <typename U>
unsigned scratchDigits(U uValue, char *pchEnd, unsigned uRadix)
{
    switch (uRadix) {
    case 10:
        // Above 32 bits, the low nine digits at a time in 32-bit arithmetic.
        if (sizeof(U) > 4 && (uValue >> 32)) {
            unsigned c = 0;
            while (uValue >> 32) {
                const unsigned uLow = static_cast<unsigned>(uValue % 1000000000u);
                uValue /= 1000000000u;
                const unsigned cLow = decimalDigits<unsigned>(uLow, pchEnd - c);
                for (unsigned i = cLow; i < 9; ++i)
                    pchEnd[-static_cast<int>(c + i) - 1] = '0';
                c += 9;
            }
            return c + decimalDigits<unsigned>(static_cast<unsigned>(uValue), pchEnd - c);
        }
        return decimalDigits<unsigned>(static_cast<unsigned>(uValue), pchEnd);
    case 16: return scratchDigits<U, 16>(uValue, pchEnd);
    case 8: return scratchDigits<U, 8>(uValue, pchEnd);
    default: break;
    }
    unsigned c = 0;
    do {
        *--pchEnd = __digits[uValue % uRadix];
        uValue /= uRadix;
        ++c;
    } while (uValue);
    return c;
}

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
    char *pchEnd = achScratch + sizeof(achScratch);
    const unsigned c = scratchDigits(uValue, pchEnd, static_cast<unsigned>(iRadix));
    const char *pchDigit = pchEnd - c;
    for (unsigned i = 0; i < c; ++i)
        pch[i] = pchDigit[i];
    pch[c] = '\0';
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
