// Wide text to integers: optional wide spaces, a sign, a "0x" prefix for
// base 16 (and base 0, where a leading "0" alone means octal), then ASCII
// digits of the base. Out of range gives the limit with ERANGE; no digits
// gives 0 with EINVAL and *endptr at the start of the text. "0x" without
// a hex digit after it is the number 0 ending before the "x".
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>

namespace {

inline unsigned digitValue(wchar_t wc)
{
    if (wc >= L'0' && wc <= L'9')
        return wc - L'0';
    if (wc >= L'A' && wc <= L'Z')
        return wc - L'A' + 10;
    if (wc >= L'a' && wc <= L'z')
        return wc - L'a' + 10;
    return 99;
}

inline bool hexPrefix(const wchar_t *s)
{
    return s[0] == L'0' && (s[1] == L'x' || s[1] == L'X') && digitValue(s[2]) < 16;
}

// Signed results when Signed is true: U is the unsigned type of the same
// width, and the limits are those of the signed type.
template <typename U, bool Signed>
U convert(const wchar_t *nptr, wchar_t **endptr, int base)
{
    constexpr U kUMax = static_cast<U>(-1);
    constexpr U kSMax = kUMax >> 1;
    const wchar_t *s = nptr;
    if (base < 0 || base == 1 || base > 36) {
        if (endptr)
            *endptr = const_cast<wchar_t *>(nptr);
        errno = EINVAL;
        return 0;
    }
    while (iswspace(*s))
        ++s;
    bool fNegative = false;
    if (*s == L'-' || *s == L'+')
        fNegative = *s++ == L'-';
    if ((base == 0 || base == 16) && hexPrefix(s)) {
        s += 2;
        base = 16;
    } else if (base == 0)
        base = *s == L'0' ? 8 : 10;

    // The magnitude's limit: for a signed type the maximum, or one more
    // for a negative input.
    const U limit = Signed ? kSMax + (fNegative ? 1 : 0) : kUMax;
    const U cutoff = limit / static_cast<U>(base);
    const unsigned cutlim = static_cast<unsigned>(limit % static_cast<U>(base));
    U value = 0;
    bool fAny = false, fOverflow = false;
    for (;; ++s) {
        const unsigned d = digitValue(*s);
        if (d >= static_cast<unsigned>(base))
            break;
        fAny = true;
        if (fOverflow || value > cutoff || (value == cutoff && d > cutlim))
            fOverflow = true;
        else
            value = value * static_cast<U>(base) + d;
    }
    if (endptr)
        *endptr = const_cast<wchar_t *>(fAny ? s : nptr);
    if (!fAny) {
        errno = EINVAL;
        return 0;
    }
    if (fOverflow) {
        errno = ERANGE;
        return Signed ? (fNegative ? kSMax + 1 : kSMax) : kUMax;
    }
    return fNegative ? static_cast<U>(0) - value : value;
}

}  // namespace

long wcstol(const wchar_t *__restrict nptr, wchar_t **__restrict endptr, int base)
{
    return static_cast<long>(convert<unsigned long, true>(nptr, endptr, base));
}

unsigned long wcstoul(const wchar_t *__restrict nptr, wchar_t **__restrict endptr, int base)
{
    return convert<unsigned long, false>(nptr, endptr, base);
}

long long wcstoll(const wchar_t *__restrict nptr, wchar_t **__restrict endptr, int base)
{
    return static_cast<long long>(convert<unsigned long long, true>(nptr, endptr, base));
}

unsigned long long wcstoull(const wchar_t *__restrict nptr, wchar_t **__restrict endptr, int base)
{
    return convert<unsigned long long, false>(nptr, endptr, base);
}

intmax_t wcstoimax(const wchar_t *__restrict nptr, wchar_t **__restrict endptr, int base)
{
    return static_cast<intmax_t>(convert<uintmax_t, true>(nptr, endptr, base));
}

uintmax_t wcstoumax(const wchar_t *__restrict nptr, wchar_t **__restrict endptr, int base)
{
    return convert<uintmax_t, false>(nptr, endptr, base);
}
