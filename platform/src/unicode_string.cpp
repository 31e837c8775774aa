// The string calls of LIBUNI over zero-terminated UCS-2 strings. A null
// string reads as the empty string.
#include <os2/unicode.h>

extern "C" {

OS2API size_t APIENTRY UniStrlen(const UniChar *s)
{
    size_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

// Compares at most n units in unit order, stopping after the terminator of
// either string: the difference of the first two units that differ, else 0.
OS2API int APIENTRY UniStrncmp(const UniChar *a, const UniChar *b, size_t n)
{
    static const UniChar empty = 0;
    if (!a)
        a = &empty;
    if (!b)
        b = &empty;
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return int(a[i]) - int(b[i]);
        if (!a[i])
            break;
    }
    return 0;
}

}  // extern "C"
