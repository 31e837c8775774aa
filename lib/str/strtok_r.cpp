// strtok_r: the next token of s (or of the string at *position when s is
// null). Leading delimiters are skipped; at the end the result is null and
// the position is cleared. Otherwise the token is ended with a NUL and the
// position is left after it, or null when the token ended at the
// terminator.
#include <string.h>

#include "str/delimiters.h"

char *strtok_r(char *__restrict s, const char *__restrict delimiters, char **__restrict position)
{
    if (!s)
        s = *position;
    if (!s)
        return nullptr;
    while (*s && corvx0::isDelimiter(*s, delimiters))
        ++s;
    if (!*s) {
        *position = nullptr;
        return nullptr;
    }
    char *token = s;
    while (!corvx0::isDelimiter(*s, delimiters))
        ++s;
    if (*s) {
        *s = '\0';
        *position = s + 1;
    } else {
        *position = nullptr;
    }
    return token;
}
