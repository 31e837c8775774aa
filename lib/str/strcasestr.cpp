// strcasestr: the first occurrence of find in s without regard to case in
// the current locale; s when find is empty, null when there is none.
//
// A position whose byte lower-cases to the first character of find is
// compared over the length of find with strnicmp. In a multibyte code page
// the search moves over whole characters, so a match never starts on the
// second byte of a character.
#include <string.h>

#include "str/locale_text.h"

char *strcasestr(const char *s, const char *find)
{
    const __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const auto *pFind = reinterpret_cast<const unsigned char *>(find);
    if (!*pFind)
        return const_cast<char *>(s);
    const unsigned char *const lower = ctype.auchLower;
    const unsigned first = lower[*pFind];
    const size_t cbFind = strlen(find);
    if (!ctype.mbcs) {
        for (; *p; ++p) {
            if (lower[*p] == first &&
                strnicmp(reinterpret_cast<const char *>(p + 1), find + 1, cbFind - 1) == 0)
                return reinterpret_cast<char *>(const_cast<unsigned char *>(p));
        }
        return nullptr;
    }
    const unsigned char *const pau2 = ctype.au2MBCSPrefixs;
    const bool fFirstSingle = corvx0::isSingleByte(pau2, *pFind);
    for (; *p; p += corvx0::charBytes(pau2, p)) {
        if (fFirstSingle && !(corvx0::isSingleByte(pau2, *p) && lower[*p] == first))
            continue;
        if (strnicmp(find, reinterpret_cast<const char *>(p), cbFind) == 0)
            return reinterpret_cast<char *>(const_cast<unsigned char *>(p));
    }
    return nullptr;
}
