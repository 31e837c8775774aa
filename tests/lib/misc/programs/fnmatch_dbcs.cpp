// fnmatch in a double-byte code page: a table of lead bytes like those of
// Shift-JIS (0x81-0x9F, 0xE0-0xFC) is put into the ctype record, and every
// double-byte character must be matched, skipped and compared whole.
#include <fnmatch.h>
#include <string.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

void installLeadBytes()
{
    __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    for (unsigned b = 0x81; b <= 0xFC; ++b)
        if (b <= 0x9F || b >= 0xE0)
            __libc_localeSetCharLength(ctype.au2MBCSPrefixs, (unsigned char)b, 2);
    ctype.mbcs = 2;
}

void checkDoubleByteUnits()
{
    installLeadBytes();
    struct Case {
        const char *pszMask, *pszName;
        int fFlags, rc;
    };
    // "\x81\x5c" has a backslash for its second byte, "\x81\x40" a blank.
    static const Case s_aCases[] = {
        {"a?b", "a\x81\x5c" "b", FNM_STYLE_POSIX, 0},
        {"a?b", "a\x81\x5c" "b", FNM_STYLE_OS2, 0},
        {"a??b", "a\x81\x5c" "b", FNM_STYLE_POSIX, FNM_NOMATCH},
        {"*", "\x81\x5c", FNM_STYLE_OS2, 0},
        {"*", "\x81\x5c" "x", FNM_STYLE_DOS, 0},
        {"*\\x", "\x81\x5cx", FNM_STYLE_OS2, FNM_NOMATCH},
        {"\x81\x5c*", "\x81\x5cxyz", FNM_STYLE_POSIX, 0},
        {"\x81\x5c*", "\x81\x5dxyz", FNM_STYLE_POSIX, FNM_NOMATCH},
        {"\x81\x5c", "\x81", FNM_STYLE_POSIX, FNM_NOMATCH},
        {"*\x81\x40", "ab\x81\x40", FNM_STYLE_POSIX, 0},
        {"*\x40", "ab\x81\x40", FNM_STYLE_POSIX, FNM_NOMATCH},
        {"[!a]", "\x81\x40", FNM_STYLE_POSIX, 0},
        {"[a]", "\x81\x40", FNM_STYLE_POSIX, FNM_NOMATCH},
        {"[\x81\x40]", "a", FNM_STYLE_POSIX, FNM_ERROR},
        {"[!a\x81\x40]", "b", FNM_STYLE_POSIX, FNM_ERROR},
        {"[\x81]]x", "\x81]x", FNM_STYLE_POSIX, FNM_ERROR},
        {"x\x81\x5c:", "x\x81\x5c", FNM_STYLE_POSIX, FNM_ERROR},
        {"dir\\*", "dir\\\x81\x5c", FNM_STYLE_OS2, 0},
        {"dir", "dir\x81\x5c" "a", FNM_STYLE_OS2 | FNM_DIRPREFIX, FNM_NOMATCH},
    };
    for (const Case &c : s_aCases)
        CHECK_EQ_IN(fnmatch(c.pszMask, c.pszName, c.fFlags), c.rc, c.pszMask);
    memcpy(&__libc_GLocaleCtype, &__libc_GLocaleCtypeDefault, sizeof __libc_GLocaleCtype);
    // The same bytes in a single-byte code page: the backslash separates.
    CHECK_EQ(fnmatch("*\\x", "\x81\\x", FNM_STYLE_OS2), 0);
}

const CheckGroup s_aGroups[] = {
    {"dbcs", checkDoubleByteUnits},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
