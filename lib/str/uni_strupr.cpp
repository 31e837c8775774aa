// __uni_strupr: maps every unit of a UCS-2 string to upper case under the
// locale's rules and asks for the result to be written back.
#include "str/locale_text.h"

int __uni_strupr(UniChar *puc, void *pvLocale)
{
    for (; *puc; ++puc)
        *puc = UniTransUpper(static_cast<LocaleObject>(pvLocale), *puc);
    return 1;
}
