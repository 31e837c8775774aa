// Scans of the last component of a path name. '/', '\' and ':' end a
// component; in a code page with double-byte characters every character
// is stepped over whole, so that its second byte is never taken for a
// separator or a '.', and a lead byte in front of the terminator ends the
// scan.
#pragma once

#include <PellanLIBC/locale.h>

namespace corvx0 {

// The bytes of the character at p: 0 at the end of the string.
inline unsigned pathCharBytes(const unsigned char *pau2MBCSPrefixs, const char *p)
{
    if (!*p)
        return 0;
    if (!pau2MBCSPrefixs)
        return 1;
    unsigned cb = __libc_localeCharLength(pau2MBCSPrefixs, static_cast<unsigned char>(*p));
    for (unsigned i = 1; i < cb; ++i)
        if (!p[i])
            return 0;
    return cb > 1 ? cb : 1;
}

// The lead-byte table of the code page, or null when it has only
// single-byte characters.
inline const unsigned char *pathMBCSTable()
{
    return __libc_GLocaleCtype.mbcs ? __libc_GLocaleCtype.au2MBCSPrefixs : nullptr;
}

inline bool isPathSeparator(char ch)
{
    return ch == '/' || ch == '\\';
}

// A drive prefix: a letter and ':' at the start.
inline bool hasDrivePrefix(const char *psz)
{
    return ((psz[0] >= 'a' && psz[0] <= 'z') || (psz[0] >= 'A' && psz[0] <= 'Z')) && psz[1] == ':';
}

// Replaces every single-byte chFrom by chTo in place.
inline void replacePathChar(char *psz, char chFrom, char chTo)
{
    const unsigned char *pau = pathMBCSTable();
    for (unsigned cb; (cb = pathCharBytes(pau, psz)) != 0; psz += cb)
        if (cb == 1 && *psz == chFrom)
            *psz = chTo;
}

// The start of the last component and the '.' of its extension (the last
// '.' that is not its first character, or nullptr); *pfDot tells whether
// the component holds a '.' at all.
struct LastComponent {
    const char *pszName;
    const char *pszExt;
    bool fDot;
};

inline LastComponent lastComponent(const char *pszPath)
{
    const unsigned char *pau = pathMBCSTable();
    LastComponent c = {pszPath, nullptr, false};
    for (const char *p = pszPath;;) {
        unsigned cb = pathCharBytes(pau, p);
        if (!cb)
            return c;
        if (cb == 1) {
            if (*p == '/' || *p == '\\' || *p == ':') {
                c = {p + 1, nullptr, false};
            } else if (*p == '.') {
                c.fDot = true;
                if (p != c.pszName)
                    c.pszExt = p;
            }
        }
        p += cb;
    }
}

}  // namespace corvx0
