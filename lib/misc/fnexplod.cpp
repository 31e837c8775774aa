// _fnexplode: the names a wildcard matches, as a vector of new strings
// (the whole directory part of the pattern kept); null for a pattern that
// names a directory, for no match, and with ENOMEM when memory runs out.
// _fnexplodefree frees such a vector.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "misc/arguments.h"
#include "misc/wildcard_matches.h"

namespace {

constexpr int kVectorStep = 32;

}  // namespace

void _fnexplodefree(char **papszList)
{
    if (!papszList)
        return;
    for (char **ppsz = papszList; *ppsz; ++ppsz)
        free(*ppsz);
    free(papszList);
}

char **_fnexplode(const char *pszMask)
{
    struct stat st;
    if (stat(pszMask, &st) == 0 && S_ISDIR(st.st_mode))
        return nullptr;
    corvx0::ArgumentVector names(kVectorStep);
    int cMatches = corvx0::forEachWildcardMatch(pszMask, [&](char *pszPath, size_t) {
        if (names.add(pszPath))
            return true;
        free(pszPath);
        return false;
    });
    char **papsz = cMatches > 0 ? names.release() : nullptr;
    if (!papsz) {
        for (int i = 0; i < names.count(); ++i)
            free(names.entries()[i]);
        if (cMatches != 0)
            errno = ENOMEM;
        return nullptr;
    }
    return papsz;
}
