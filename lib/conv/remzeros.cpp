// __remove_zeros: trailing '0' characters go, at least keep characters
// stay; the index of the last character kept.
#include "conv/bigint.h"

int __remove_zeros(char *digits, int keep)
{
    int i = 0;
    while (digits[i])
        ++i;
    while (i > keep && digits[i - 1] == '0')
        --i;
    digits[i] = '\0';
    return i - 1;
}
