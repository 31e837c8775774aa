// wcsrtombs in the C locale, whose code page is one byte per character: a
// unit below 256 becomes the byte of the same value, any other unit fails
// with EILSEQ (also when only counting). The conversion keeps no state, so
// the state argument is not used.
//
// Without a destination the result is the byte count of the whole string
// and len does not matter. With one, at most len bytes are stored: at the
// terminator it is stored too, *src becomes null and the count excludes
// it; when len runs out first *src is left at the first unit not
// converted; at an unconvertible unit *src is left on it.
#include <errno.h>
#include <wchar.h>

size_t wcsrtombs(char *__restrict dst, const wchar_t **__restrict src, size_t len, mbstate_t *__restrict ps)
{
    constexpr unsigned kUnits = 0x100;
    const wchar_t *s = *src;
    if (!dst) {
        size_t count = 0;
        for (; *s; ++s, ++count) {
            if (*s >= kUnits) {
                errno = EILSEQ;
                return static_cast<size_t>(-1);
            }
        }
        return count;
    }
    for (size_t count = 0; count < len; ++count, ++s) {
        const wchar_t c = *s;
        if (c >= kUnits) {
            *src = s;
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        dst[count] = static_cast<char>(c);
        if (c == 0) {
            *src = nullptr;
            return count;
        }
    }
    *src = s;
    return len;
}
