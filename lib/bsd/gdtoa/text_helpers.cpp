// Small text helpers of the readers and generators.
#include "gdtoaimp.h"

// Matches the lower-case word t at *sp in any case; on a match *sp moves
// past it.
int __match_D2A(const char **sp, const char *t)
{
    const char *s = *sp;
    for (; *t; ++t, ++s) {
        int c = static_cast<unsigned char>(*s);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != *t)
            return 0;
    }
    *sp = s;
    return 1;
}

char *__strcp_D2A(char *a, const char *b)
{
    while ((*a = *b++) != 0)
        ++a;
    return a;
}
