// strupr: converts a string to upper case in place in the current locale and
// returns it. Bytes that are characters by themselves map through
// auchUpper; from the first byte that starts a multibyte character on, the
// rest of the string is converted through its UCS-2 form (__uni_strupr),
// and stays as it is when that form does not convert back into its bytes.
#include <string.h>

#include "str/locale_text.h"

char *strupr(char *s)
{
    const __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    const unsigned char *const map = ctype.auchUpper;
    auto *p = reinterpret_cast<unsigned char *>(s);
    if (!ctype.mbcs) {
        for (; *p; ++p)
            *p = map[*p];
        return s;
    }
    for (; *p; ++p) {
        if (!libc::isSingleByte(ctype.au2MBCSPrefixs, *p)) {
            __libc_ucs2Do(ctype.uobj, reinterpret_cast<char *>(p), ctype.lobj, __uni_strupr);
            break;
        }
        *p = map[*p];
    }
    return s;
}
