// wcswidth: the display width of at most n units of s, up to its
// terminator. A unit whose class word gives a width (any of bits 29 to 31)
// adds that width (0 to 3); any other printable unit adds 1; a unit that
// is not printable makes the result -1.
#include <wchar.h>

#include "locale/class_words.h"

int wcswidth(const wchar_t *s, size_t n)
{
    using namespace corvx0::wclass;
    const __libc_localeWCType &tables = __libc_GLocaleWCtype;
    int width = 0;
    for (; n > 0 && *s; --n, ++s) {
        const unsigned c = *s;
        const bool inTables = (c & (tables.uMask | 0xffffff00)) == 0;
        const unsigned cls = inTables ? tables.aufType[c] : ___wctype(c);
        if (cls & kWidthGiven)
            width += static_cast<int>(cls >> kWidthShift);
        else if (cls & kPrint)
            width += 1;
        else
            return -1;
    }
    return width;
}
