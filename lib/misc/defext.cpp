// _defext: a default extension for a name that has none.
#include <stdlib.h>
#include <string.h>

#include "misc/path_component.h"

void _defext(char *pszPath, const char *pszExt)
{
    corvx0::LastComponent c = corvx0::lastComponent(pszPath);
    if (!*c.pszName || c.fDot)
        return;
    char *pszEnd = pszPath + strlen(pszPath);
    *pszEnd++ = '.';
    strcpy(pszEnd, pszExt);
}
