// wcsrchr: the last unit of s equal to c, or null; with c = 0 the address
// of the terminator.
#include <wchar.h>

wchar_t *wcsrchr(const wchar_t *s, wchar_t c)
{
    const wchar_t *last = nullptr;
    for (;; ++s) {
        if (*s == c)
            last = s;
        if (*s == 0)
            return const_cast<wchar_t *>(last);
    }
}
