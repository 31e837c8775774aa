// The names a wildcard argument expands to: each match of the directory
// search (normal files and directories; not "." and "..") behind the
// directory part of the pattern, its name lower-cased on drives that keep
// upper case only.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/findfirst.h>

#include "misc/path_component.h"

namespace corvx0 {

constexpr int kWildcardAttributes = 0x10;

// Calls pfnAdd(pvUser, pszPath, cchPath) for each match with the path in
// a heap block the callee owns; stops when it returns false. The number
// of matches, 0 for none, -1 when pfnAdd failed or memory ran out.
template <class Add>
int forEachWildcardMatch(const char *pszMask, Add &&add)
{
    const size_t cchDir = size_t(lastComponent(pszMask).pszName - pszMask);
    struct _find Found;
    int cMatches = 0;
    for (int rc = __findfirst(pszMask, kWildcardAttributes, &Found); rc == 0; rc = __findnext(&Found)) {
        if (!strcmp(Found.szName, ".") || !strcmp(Found.szName, ".."))
            continue;
        const size_t cchName = strlen(Found.szName);
        char *pszPath = static_cast<char *>(malloc(cchDir + cchName + 1));
        if (!pszPath)
            return -1;
        memcpy(pszPath, pszMask, cchDir);
        memcpy(pszPath + cchDir, Found.szName, cchName + 1);
        _fnlwr2(pszPath + cchDir, pszMask);
        if (!add(pszPath, cchDir + cchName))
            return -1;
        ++cMatches;
    }
    return cMatches;
}

}  // namespace corvx0
