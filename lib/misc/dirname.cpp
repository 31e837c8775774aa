// dirname: a path without its last component and the separators before
// it, in a static buffer; "X:/name" keeps "X:/" and "X:name" keeps "X:".
#include <libgen.h>
#include <string.h>

#include "misc/path_buffer.h"
#include "misc/path_component.h"

namespace {

char *g_pszDirname;

char *result(const char *pch, size_t cch)
{
    return corvx0::intoStaticPathBuffer(g_pszDirname, pch, cch);
}

}  // namespace

char *dirname(const char *pszPath)
{
    if (!pszPath || !*pszPath)
        return result(".", 1);
    const bool fDrive = corvx0::hasDrivePrefix(pszPath);
    const char *pszRest = fDrive ? pszPath + 2 : pszPath;
    const unsigned char *pau = corvx0::pathMBCSTable();
    // The separators in front of the last name, and where the run of
    // separators now being read started.
    const char *pchSepBeforeName = nullptr, *pchSepRun = nullptr;
    bool fAnyName = false, fInSep = false;
    for (const char *p = pszRest;;) {
        unsigned cb = corvx0::pathCharBytes(pau, p);
        if (!cb)
            break;
        if (cb == 1 && corvx0::isPathSeparator(*p)) {
            if (!fInSep)
                pchSepRun = p;
            fInSep = true;
        } else {
            if (fInSep || !fAnyName)
                pchSepBeforeName = fInSep ? pchSepRun : nullptr;
            fInSep = false;
            fAnyName = true;
        }
        p += cb;
    }
    if (!fAnyName) {
        if (fDrive)
            return result(pszPath, *pszRest ? 3 : 2);
        return result(pszRest, 1);
    }
    if (!pchSepBeforeName)
        return fDrive ? result(pszPath, 2) : result(".", 1);
    if (pchSepBeforeName == pszRest)    // the root
        return result(pszPath, size_t(pszRest - pszPath) + 1);
    return result(pszPath, size_t(pchSepBeforeName - pszPath));
}
