// strupr: converts a string to upper case in place in the current locale
// (auchUpper, and UniTransUpper for multibyte characters) and returns it.
#include <string.h>

#include "str/locale_text.h"

char *strupr(char *s)
{
    return corvx0::mapCaseInPlace(s, __libc_GLocaleCtype.auchUpper, __uni_strupr);
}
