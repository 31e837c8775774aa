// _getname: the last component of a path.
#include <stdlib.h>

#include "misc/path_component.h"

char *_getname(const char *pszPath)
{
    return const_cast<char *>(corvx0::lastComponent(pszPath).pszName);
}
