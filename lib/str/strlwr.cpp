// strlwr: converts a string to lower case in place in the current locale
// (auchLower, and UniTransLower for multibyte characters) and returns it.
#include <string.h>

#include "str/locale_text.h"

char *strlwr(char *s)
{
    return corvx0::mapCaseInPlace(s, __libc_GLocaleCtype.auchLower, __uni_strlwr);
}
