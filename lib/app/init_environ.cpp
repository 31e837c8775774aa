// The start-up environment array: pointers into the process's environment
// block, in block order, ended by NULL, allocated from the high-memory
// heap. environ and _org_environ both point at it; the strings are not
// copied.
#include <malloc.h>
#include <PellanLIBC/startup_services.h>
#include <stdlib.h>
#include <string.h>

#include "app/environ_array.h"

char **environ;
char **_org_environ;

extern "C" int _sys_init_environ(const char *pszEnvBlock)
{
    size_t c = 0;
    for (const char *psz = pszEnvBlock; psz && *psz; psz += strlen(psz) + 1)
        ++c;
    char **papsz = static_cast<char **>(_hmalloc((c + 1) * sizeof(char *)));
    if (!papsz)
        return -1;
    size_t i = 0;
    for (const char *psz = pszEnvBlock; psz && *psz; psz += strlen(psz) + 1)
        papsz[i++] = const_cast<char *>(psz);
    papsz[i] = nullptr;
    environ = _org_environ = papsz;
    return 0;
}
