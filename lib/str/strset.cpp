// strset and strnset: set the characters of a string to c. strnset sets
// the first n characters, or all of them when the string is shorter; the
// terminator is never overwritten.
#include <string.h>

char *strset(char *s, int c)
{
    memset(s, c, strlen(s));
    return s;
}

char *strnset(char *s, int c, size_t n)
{
    memset(s, c, __strnlen(s, n));
    return s;
}
