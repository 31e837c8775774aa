// What strlwr and strupr share: a string mapped to one case in place in
// the current locale. Bytes that are characters by themselves map through
// the ctype record's table; from the first byte that starts a multibyte
// character on, the rest of the string is converted through its UCS-2
// form (the locale's UCS-2 map), and stays as it is when that form does
// not convert back into its bytes.
#include "str/locale_text.h"

namespace corvx0 {

char *mapCaseInPlace(char *s, const unsigned char *map, int (*pfnUniMap)(UniChar *, void *))
{
    const __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    auto *p = reinterpret_cast<unsigned char *>(s);
    if (!ctype.mbcs) {
        for (; *p; ++p)
            *p = map[*p];
        return s;
    }
    for (; *p; ++p) {
        if (!isSingleByte(ctype.au2MBCSPrefixs, *p)) {
            __libc_ucs2Do(ctype.uobj, reinterpret_cast<char *>(p), ctype.lobj, pfnUniMap);
            break;
        }
        *p = map[*p];
    }
    return s;
}

}  // namespace corvx0
