// The case mappings by name: "tolower" is 1, "toupper" 2.
#include <errno.h>
#include <string.h>
#include <wctype.h>

// Descriptors are plain numbers that wctrans hands out and towctrans switches on; any other value,
// 0 included, gives the character back unchanged with EINVAL.
wctrans_t wctrans(const char *name)
{
    if (strcmp(name, "tolower") == 0)
        return 1;
    if (strcmp(name, "toupper") == 0)
        return 2;
    errno = EINVAL;
    return 0;
}

wint_t towctrans(wint_t wc, wctrans_t desc)
{
    switch (desc) {
    case 1:
        return towlower(wc);
    case 2:
        return towupper(wc);
    default:
        errno = EINVAL;
        return wc;
    }
}
