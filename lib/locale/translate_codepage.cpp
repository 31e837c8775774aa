// __libc_TranslateCodepage: the Unicode API's name of a code set as
// programs name it: the aliases of the table, "CP" names as IBM ones
// (cp1252: IBM-1252), "ISO-" names without the dash (iso-8859-15:
// ISO8859-15); any other name as it stands.
#include <string.h>

#include <PellanLIBC/locale.h>

#include "locale/ascii_case.h"

namespace {

struct Alias {
    const char *pszName;
    const char *pszUni;
};

constexpr Alias kAliases[] = {
    {"SYSTEM", ""},
    {"ASCII", "IBM-367"},
    {"US-ASCII", "IBM-367"},
    {"ISO-646-US", "IBM-367"},
    {"ANSI_X3.4-1986", "IBM-367"},
    {"ISO-IR-6", "IBM-367"},
    {"ANSI_X3.4-1968", "IBM-367"},
    {"ISO_646.IRV:1991", "IBM-367"},
    {"ISO646-US", "IBM-367"},
    {"IBM367", "IBM-367"},
    {"CP367", "IBM-367"},
    {"UTF-8", "IBM-1208"},
    {"UTF8", "IBM-1208"},
    {"UCS-2", "IBM-1200"},
    {"UCS2", "IBM-1200"},
    {"UCS-2BE", "IBM-1200@endian=big"},
    {"UCS-2LE", "IBM-1200@endian=little"},
    {"EUC-JP", "IBM-954"},
    {"EUC-KR", "IBM-970"},
    {"EUC-TW", "IBM-964"},
    {"EUC-CN", "IBM-1383"},
    {"BIG5", "IBM-950"},
};

// Writes pszPrefix and then pszRest widened into the buffer: 0, or -1
// when they do not fit with their terminator.
int widen(const char *pszPrefix, const char *pszRest, UniChar *puc, size_t cuc)
{
    const size_t cchPrefix = strlen(pszPrefix), cchRest = strlen(pszRest);
    if (cchPrefix + cchRest >= cuc)
        return -1;
    for (size_t i = 0; i < cchPrefix; ++i)
        *puc++ = static_cast<unsigned char>(pszPrefix[i]);
    for (size_t i = 0; i <= cchRest; ++i)
        *puc++ = static_cast<unsigned char>(pszRest[i]);
    return 0;
}

}  // namespace

int __libc_TranslateCodepage(const char *pszCodepage, UniChar *pucBuf, size_t cucBuf)
{
    for (const Alias &a : kAliases)
        if (strcmp(a.pszName, pszCodepage) == 0)
            return widen(a.pszUni, "", pucBuf, cucBuf);
    if (corvx0::asciiCaseEqualN(pszCodepage, "CP", 2))
        return widen("IBM-", pszCodepage + 2, pucBuf, cucBuf);
    if (corvx0::asciiCaseEqualN(pszCodepage, "ISO", 3) && pszCodepage[3] == '-')
        return widen("ISO", pszCodepage + 4, pucBuf, cucBuf);
    return widen("", pszCodepage, pucBuf, cucBuf);
}
