// Comparison of names without regard to the case of ASCII letters,
// independent of the current locale (which setlocale is changing).
#ifndef LIB_LOCALE_ASCII_CASE_H
#define LIB_LOCALE_ASCII_CASE_H

#include <stddef.h>

namespace corvx0 {

inline unsigned asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32u : c;
}

// 1 when the first cch characters of a and b are equal ignoring ASCII
// case (both strings at least that long, or equal in length before it).
inline bool asciiCaseEqualN(const char *a, const char *b, size_t cch)
{
    for (size_t i = 0; i < cch; ++i) {
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i])))
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

inline bool asciiCaseEqual(const char *a, const char *b)
{
    return asciiCaseEqualN(a, b, static_cast<size_t>(-1));
}

}  // namespace corvx0

#endif
