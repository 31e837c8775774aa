// wcstok: the next token of s (or of the string at *position when s is
// null). Leading delimiters are skipped; at the end the result is null and
// the position is cleared. Otherwise the token is ended with a 0 unit and
// the position is left after it, or null when the token ended at the
// terminator.
#include <wchar.h>

#include "str/wide/units.h"

wchar_t *wcstok(wchar_t *__restrict s, const wchar_t *__restrict delimiters, wchar_t **__restrict position)
{
    if (!s)
        s = *position;
    if (!s)
        return nullptr;
    while (*s && corvx0::isUnitOf(*s, delimiters))
        ++s;
    if (!*s) {
        *position = nullptr;
        return nullptr;
    }
    wchar_t *token = s;
    while (*s && !corvx0::isUnitOf(*s, delimiters))
        ++s;
    if (*s) {
        *s = 0;
        *position = s + 1;
    } else {
        *position = nullptr;
    }
    return token;
}
