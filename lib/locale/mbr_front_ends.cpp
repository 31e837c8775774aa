// The restartable multibyte functions over the codec of the LC_CTYPE
// record. Each keeps a state of its own for callers that pass none; those
// states are shared by every thread, so a threaded caller passes its own.
#include <wchar.h>

#include <PellanLIBC/locale.h>

namespace {

mbstate_t s_mbrlenState;
mbstate_t s_mbrtowcState;
mbstate_t s_mbsrtowcsState;
mbstate_t s_mbsnrtowcsState;
mbstate_t s_wcrtombState;
mbstate_t s_wcsrtombsState;
mbstate_t s_wcsnrtombsState;

inline const __libc_localeCTypeFuncs &codec()
{
    return __libc_GLocaleCtype.CtypeFuncs;
}

// The caller's state, or the function's own. (Replacing the argument in
// place lets the call to the codec be a plain jump.)
#define OWN_STATE_IF_NONE(ps, own) \
    if (__builtin_expect((ps) == nullptr, 0)) \
    (ps) = &(own)

}  // namespace

size_t mbrlen(const char *__restrict s, size_t n, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_mbrlenState);
    return codec().pfnmbrtowc(nullptr, s, n, ps);
}

size_t mbrtowc(wchar_t *__restrict pwc, const char *__restrict s, size_t n, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_mbrtowcState);
    return codec().pfnmbrtowc(pwc, s, n, ps);
}

int mbsinit(const mbstate_t *ps)
{
    return codec().pfnmbsinit(ps);
}

size_t wcrtomb(char *__restrict s, wchar_t wc, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_wcrtombState);
    return codec().pfnwcrtomb(s, wc, ps);
}

// Without a destination the count covers the whole string and len does
// not matter. With one, at most len characters (bytes) are stored: at the
// terminator it is stored too, *src becomes null and the count excludes
// it; when len runs out first *src is left at the first character not
// converted; at an invalid one *src is left on it and the result is -1.
size_t mbsrtowcs(wchar_t *__restrict dst, const char **__restrict src, size_t len, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_mbsrtowcsState);
    return codec().pfnmbsnrtowcs(dst, src, static_cast<size_t>(-1), len, ps);
}

size_t mbsnrtowcs(wchar_t *__restrict dst, const char **__restrict src, size_t nms, size_t len,
                  mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_mbsnrtowcsState);
    return codec().pfnmbsnrtowcs(dst, src, nms, len, ps);
}

size_t wcsrtombs(char *__restrict dst, const wchar_t **__restrict src, size_t len, mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_wcsrtombsState);
    return codec().pfnwcsnrtombs(dst, src, static_cast<size_t>(-1), len, ps);
}

size_t wcsnrtombs(char *__restrict dst, const wchar_t **__restrict src, size_t nwc, size_t len,
                  mbstate_t *__restrict ps)
{
    OWN_STATE_IF_NONE(ps, s_wcsnrtombsState);
    return codec().pfnwcsnrtombs(dst, src, nwc, len, ps);
}
