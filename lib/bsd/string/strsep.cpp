// strsep: the token at *s, ended with a NUL at the first delimiter; *s
// moves past that delimiter, or becomes null after the last token. Null
// when *s is null.
#include <string.h>

#include "str/delimiters.h"

char *strsep(char **__restrict s, const char *__restrict delimiters)
{
    char *token = *s;
    if (!token)
        return nullptr;
    char *p = token;
    while (!corvx0::isDelimiter(*p, delimiters))
        ++p;
    if (*p) {
        *p = '\0';
        *s = p + 1;
    } else {
        *s = nullptr;
    }
    return token;
}
