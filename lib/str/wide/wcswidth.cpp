// wcswidth: the display width of at most n units of s, up to its
// terminator: the sum of their wcwidth, or -1 as soon as one of them is
// not printable.
#include <wchar.h>
#include <wctype.h>

int wcswidth(const wchar_t *s, size_t n)
{
    int width = 0;
    for (; n > 0 && *s; --n, ++s) {
        const int w = __wcwidth(*s);
        if (w < 0)
            return -1;
        width += w;
    }
    return width;
}
