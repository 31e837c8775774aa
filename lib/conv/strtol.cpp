// The strtol family: strtol, strtoul, strtoll and strtoull, one procedure
// for all four widths.
//
// White space is the space class of the current locale.
#include <errno.h>
#include <stdlib.h>

#include "locale/class_words.h"

namespace {

bool isSpace(unsigned char ch)
{
    return (__libc_GLocaleCtype.aufType[ch] & corvx0::wclass::kSpace) != 0;
}

// The value of a digit character, or 36 for anything else.
unsigned digitValue(unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    return 36;
}

// Reads a magnitude in the unsigned type U, limited to uLimitPos for a
// positive and uLimitNeg for a negative number. *pfNegative tells the sign;
// on overflow *pfOverflow is set and the digits are still consumed.
template <typename U>
U readNumber(const char *psz, char **ppszEnd, int iBase, U uLimitPos, U uLimitNeg, bool *pfNegative,
             bool *pfOverflow)
{
    *pfNegative = false;
    *pfOverflow = false;
    if (iBase != 0 && (iBase < 2 || iBase > 36)) {
        // No base to read in: nothing of the string is taken.
        errno = EDOM;
        if (ppszEnd)
            *ppszEnd = const_cast<char *>(psz);
        return 0;
    }
    const unsigned char *puch = reinterpret_cast<const unsigned char *>(psz);
    while (isSpace(*puch))
        ++puch;
    bool fNegative = false;
    if (*puch == '+' || *puch == '-')
        fNegative = *puch++ == '-';
    *pfNegative = fNegative;

    const unsigned char *puchPrefix = nullptr;
    if ((iBase == 0 || iBase == 16) && puch[0] == '0' && (puch[1] == 'x' || puch[1] == 'X')) {
        puchPrefix = puch;
        puch += 2;
        iBase = 16;
    } else if (iBase == 0) {
        iBase = puch[0] == '0' ? 8 : 10;
    }

    const U uBase = static_cast<U>(iBase);
    const U uLimit = fNegative ? uLimitNeg : uLimitPos;
    const U uCutoff = uLimit / uBase;
    const unsigned uCutDigit = static_cast<unsigned>(uLimit % uBase);
    U uValue = 0;
    bool fAny = false;
    for (;; ++puch) {
        unsigned uDigit = digitValue(*puch);
        if (uDigit >= static_cast<unsigned>(iBase))
            break;
        fAny = true;
        if (*pfOverflow)
            continue;
        if (uValue > uCutoff || (uValue == uCutoff && uDigit > uCutDigit)) {
            *pfOverflow = true;
            continue;
        }
        uValue = uValue * uBase + uDigit;
    }
    if (ppszEnd) {
        const char *pszEnd = reinterpret_cast<const char *>(puch);
        if (!fAny)
            pszEnd = puchPrefix ? reinterpret_cast<const char *>(puchPrefix + 1) : psz;
        *ppszEnd = const_cast<char *>(pszEnd);
    }
    if (*pfOverflow)
        errno = ERANGE;
    return uValue;
}

template <typename S, typename U>
S readSigned(const char *psz, char **ppszEnd, int iBase, U uMax)
{
    bool fNegative, fOverflow;
    U u = readNumber<U>(psz, ppszEnd, iBase, uMax, uMax + 1, &fNegative, &fOverflow);
    if (fOverflow)
        u = fNegative ? uMax + 1 : uMax;
    // Two's complement: the negation of the magnitude.
    return static_cast<S>(fNegative ? 0 - u : u);
}

template <typename U>
U readUnsigned(const char *psz, char **ppszEnd, int iBase)
{
    bool fNegative, fOverflow;
    const U uMax = static_cast<U>(~U(0));
    U u = readNumber<U>(psz, ppszEnd, iBase, uMax, uMax, &fNegative, &fOverflow);
    if (fOverflow)
        return uMax;
    return fNegative ? 0 - u : u;
}

}  // namespace

long strtol(const char *psz, char **ppszEnd, int iBase)
{
    return readSigned<long, unsigned long>(psz, ppszEnd, iBase, 2147483647UL);
}

unsigned long strtoul(const char *psz, char **ppszEnd, int iBase)
{
    return readUnsigned<unsigned long>(psz, ppszEnd, iBase);
}

long long strtoll(const char *psz, char **ppszEnd, int iBase)
{
    return readSigned<long long, unsigned long long>(psz, ppszEnd, iBase, 9223372036854775807ULL);
}

unsigned long long strtoull(const char *psz, char **ppszEnd, int iBase)
{
    return readUnsigned<unsigned long long>(psz, ppszEnd, iBase);
}
