// The small path-name helpers: the name and extension of the last
// component, the drive letter, whether a path is absolute or relative,
// and its separators as '/'.
#include <stdlib.h>
#include <string.h>

#include "misc/path_component.h"

char *_getname(const char *pszPath)
{
    return const_cast<char *>(corvx0::lastComponent(pszPath).pszName);
}

char *_getext2(const char *pszPath)
{
    const char *pszExt = corvx0::lastComponent(pszPath).pszExt;
    return const_cast<char *>(pszExt ? pszExt : pszPath + strlen(pszPath));
}

void _remext(char *pszPath)
{
    if (char *pszExt = const_cast<char *>(corvx0::lastComponent(pszPath).pszExt))
        *pszExt = '\0';
}

char _fngetdrive(const char *pszPath)
{
    if (!corvx0::hasDrivePrefix(pszPath))
        return 0;
    return pszPath[0] >= 'a' ? char(pszPath[0] - 'a' + 'A') : pszPath[0];
}

int _fnisabs(const char *pszPath)
{
    return corvx0::isPathSeparator(pszPath[corvx0::hasDrivePrefix(pszPath) ? 2 : 0]);
}

int _fnisrel(const char *pszPath)
{
    return !corvx0::isPathSeparator(pszPath[0]) && !corvx0::hasDrivePrefix(pszPath);
}

char *_fnslashify(char *pszPath)
{
    corvx0::replacePathChar(pszPath, '\\', '/');
    return pszPath;
}
