// _getext: the extension of a path's last component.
#include <stdlib.h>

#include "misc/path_component.h"

char *_getext(const char *pszPath)
{
    return const_cast<char *>(corvx0::lastComponent(pszPath).pszExt);
}
