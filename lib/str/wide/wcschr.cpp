// wcschr: the first unit of s equal to c, or null; with c = 0 the address
// of the terminator.
#include <wchar.h>

wchar_t *wcschr(const wchar_t *s, wchar_t c)
{
    for (;; ++s) {
        if (*s == c)
            return const_cast<wchar_t *>(s);
        if (*s == 0)
            return nullptr;
    }
}
