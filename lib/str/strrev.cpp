// strrev: reverses a string in place.
#include <string.h>

char *strrev(char *s)
{
    size_t len = strlen(s);
    if (len > 1) {
        for (char *lo = s, *hi = s + len - 1; lo < hi; ++lo, --hi) {
            char c = *lo;
            *lo = *hi;
            *hi = c;
        }
    }
    return s;
}
