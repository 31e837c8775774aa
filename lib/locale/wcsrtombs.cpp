// wcsrtombs: a wide string in the multibyte form of the current locale,
// through the codec of the LC_CTYPE record.
//
// Without a destination the result is the byte count of the whole string
// and len does not matter. With one, at most len bytes are stored: at the
// terminator it is stored too, *src becomes null and the count excludes
// it; when len runs out first *src is left at the first unit not
// converted; at an unconvertible unit (EILSEQ) *src is left on it.
#include <wchar.h>

#include <PellanLIBC/locale.h>

size_t wcsrtombs(char *__restrict dst, const wchar_t **__restrict src, size_t len, mbstate_t *__restrict ps)
{
    return __libc_GLocaleCtype.CtypeFuncs.pfnwcsnrtombs(dst, src, static_cast<size_t>(-1), len, ps);
}
