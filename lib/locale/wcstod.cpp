// Wide text to floating point through the byte conversions: after wide
// spaces, only the run of characters that can be part of a number (ASCII
// letters, digits, signs, '.', ',', '_', parentheses) is converted to the
// locale's multibyte form, so a character the code page lacks further on
// does not matter. Each of those characters is one byte, so the bytes the
// conversion used count the wide characters. When nothing converts,
// *endptr is nptr.
#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>

#include <PellanLIBC/locale.h>

namespace {

inline bool numberChar(wchar_t wc)
{
    if (wc >= 0x80)
        return false;
    if ((wc >= L'0' && wc <= L'9') || (wc >= L'A' && wc <= L'Z') || (wc >= L'a' && wc <= L'z'))
        return true;
    return wc == L'+' || wc == L'-' || wc == L'.' || wc == L',' || wc == L'_' || wc == L'(' || wc == L')';
}

template <typename T>
T convert(const wchar_t *nptr, wchar_t **endptr, T (*pfnConvert)(const char *, char **))
{
    const wchar_t *s = nptr;
    while (iswspace(*s))
        ++s;
    size_t cwc = 0;
    while (numberChar(s[cwc]))
        ++cwc;

    char achLocal[128];
    char *psz = cwc < sizeof achLocal ? achLocal : static_cast<char *>(malloc(cwc + 1));
    T value = 0;
    size_t cbUsed = 0;
    if (psz) {
        const wchar_t *pwc = s;
        mbstate_t st{};
        const size_t cb = __libc_GLocaleCtype.CtypeFuncs.pfnwcsnrtombs(psz, &pwc, cwc, cwc, &st);
        if (cb != static_cast<size_t>(-1)) {
            psz[cb] = '\0';
            char *pszEnd;
            value = pfnConvert(psz, &pszEnd);
            cbUsed = static_cast<size_t>(pszEnd - psz);
        }
        if (psz != achLocal)
            free(psz);
    }
    if (endptr)
        *endptr = const_cast<wchar_t *>(cbUsed ? s + cbUsed : nptr);
    return value;
}

}  // namespace

double wcstod(const wchar_t *__restrict nptr, wchar_t **__restrict endptr)
{
    return convert<double>(nptr, endptr, strtod);
}

float wcstof(const wchar_t *__restrict nptr, wchar_t **__restrict endptr)
{
    return convert<float>(nptr, endptr, strtof);
}

long double wcstold(const wchar_t *__restrict nptr, wchar_t **__restrict endptr)
{
    return convert<long double>(nptr, endptr, strtold);
}
