// __uni_strlwr: maps every unit of a UCS-2 string to lower case under the
// locale's rules and asks for the result to be written back.
#include "str/locale_text.h"

int __uni_strlwr(UniChar *puc, void *pvLocale)
{
    for (; *puc; ++puc)
        *puc = UniTransLower(static_cast<LocaleObject>(pvLocale), *puc);
    return 1;
}
