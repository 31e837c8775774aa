// The non-restartable multibyte functions and the whole-string conversions
// over the codec of the LC_CTYPE record. mblen, mbtowc and wctomb each keep
// a state of their own; mbstowcs and wcstombs start every call afresh. No
// encoding of the system is state-dependent, so a null string returns 0.
#include <stdlib.h>
#include <wchar.h>

#include <PellanLIBC/locale.h>

namespace {

mbstate_t s_mblenState;
mbstate_t s_mbtowcState;
mbstate_t s_wctombState;

inline const __libc_localeCTypeFuncs &codec()
{
    return __libc_GLocaleCtype.CtypeFuncs;
}

// One character of at most n bytes at s; -1 for an invalid or incomplete one.
inline int oneChar(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps)
{
    if (!s) {
        *ps = mbstate_t{};
        return 0;
    }
    const size_t cb = codec().pfnmbrtowc(pwc, s, n, ps);
    return cb >= static_cast<size_t>(-2) ? -1 : static_cast<int>(cb);
}

}  // namespace

int mblen(const char *s, size_t n)
{
    return oneChar(nullptr, s, n, &s_mblenState);
}

int mbtowc(wchar_t *__restrict pwc, const char *__restrict s, size_t n)
{
    return oneChar(pwc, s, n, &s_mbtowcState);
}

int wctomb(char *s, wchar_t wc)
{
    if (!s) {
        s_wctombState = mbstate_t{};
        return 0;
    }
    return static_cast<int>(codec().pfnwcrtomb(s, wc, &s_wctombState));
}

size_t mbstowcs(wchar_t *__restrict dst, const char *__restrict s, size_t n)
{
    mbstate_t st{};
    const char *p = s;
    return codec().pfnmbsnrtowcs(dst, &p, static_cast<size_t>(-1), n, &st);
}

size_t wcstombs(char *__restrict dst, const wchar_t *__restrict ws, size_t n)
{
    mbstate_t st{};
    const wchar_t *p = ws;
    return codec().pfnwcsnrtombs(dst, &p, static_cast<size_t>(-1), n, &st);
}
