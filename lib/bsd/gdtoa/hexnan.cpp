// The payload of a NaN: hexadecimal digits inside parentheses after "nan",
// right-aligned in the format's significand.
#include "gdtoaimp.h"

int __hexnan_D2A(const char **sp, const FPI *fpi, ULong *x0)
{
    if (!__hexdig_D2A['0'])
        __hexdig_init_D2A();
    const int cWords = (fpi->nbits + 31) >> 5;
    for (int i = 0; i < cWords; ++i)
        x0[i] = 0;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(*sp);
    if (*s != '(')
        return STRTOG_NaN;
    ++s;
    bool fDigit = false;
    for (;; ++s) {
        unsigned d = __hexdig_D2A[*s];
        if (d) {
            fDigit = true;
            // Shift the digit in; what falls off the top is lost.
            for (int i = cWords - 1; i > 0; --i)
                x0[i] = x0[i] << 4 | x0[i - 1] >> 28;
            x0[0] = x0[0] << 4 | (d & 0xf);
            continue;
        }
        if (*s == ')' && fDigit) {
            *sp = reinterpret_cast<const char *>(s + 1);
            break;
        }
        if (*s == 0 && fDigit)
            break;
        if (*s == 0 || *s > ' ')
            return STRTOG_NaN;
    }
    if (fpi->nbits & 31)
        x0[cWords - 1] &= (1UL << (fpi->nbits & 31)) - 1;
    bool fAny = false;
    for (int i = 0; i < cWords; ++i)
        fAny |= x0[i] != 0;
    if (!fAny)
        x0[0] = 1;
    return STRTOG_NaNbits;
}
