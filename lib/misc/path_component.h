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
    const unsigned char *pau = __libc_GLocaleCtype.mbcs ? __libc_GLocaleCtype.au2MBCSPrefixs : nullptr;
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
