// _splitpath: a path taken apart into its drive, directory (with its last
// separator), file name and extension (from the last '.'); each part at
// most 255 characters.
#include <stdlib.h>
#include <string.h>

#include "misc/path_component.h"

namespace {

constexpr size_t kLongestPart = 255;

void copyPart(char *pszDst, const char *pch, size_t cch)
{
    if (!pszDst)
        return;
    if (cch > kLongestPart)
        cch = kLongestPart;
    memcpy(pszDst, pch, cch);
    pszDst[cch] = '\0';
}

}  // namespace

void _splitpath(const char *pszPath, char *pszDrive, char *pszDir, char *pszName, char *pszExt)
{
    const bool fDrive = pszPath[0] && pszPath[1] == ':';
    copyPart(pszDrive, pszPath, fDrive ? 2 : 0);
    const char *pszRest = fDrive ? pszPath + 2 : pszPath;
    const unsigned char *pau = corvx0::pathMBCSTable();
    const char *pchName = pszRest, *pchDot = nullptr, *p = pszRest;
    for (unsigned cb; (cb = corvx0::pathCharBytes(pau, p)) != 0; p += cb) {
        if (cb != 1)
            continue;
        if (corvx0::isPathSeparator(*p)) {
            pchName = p + 1;
            pchDot = nullptr;
        } else if (*p == '.') {
            pchDot = p;
        }
    }
    const char *pchEnd = pszRest + strlen(pszRest);
    const char *pchExt = pchDot ? pchDot : pchEnd;
    copyPart(pszDir, pszRest, size_t(pchName - pszRest));
    copyPart(pszName, pchName, size_t(pchExt - pchName));
    copyPart(pszExt, pchExt, size_t(pchEnd - pchExt));
}
