// The start-up environment array: pointers into the process's environment
// block, in block order, ended by NULL. environ and _org_environ both point
// at it; the strings are not copied.
//
// Minimal form until the heaps and the environment functions exist: the
// array lives in one OS/2 memory object, which nothing frees.
#include <os2/errors.h>
#include <os2/memory.h>
#include <PellanLIBC/startup_services.h>
#include <string.h>

#include "sys/tib_selector.h"

extern "C" {
char **_std_environ;
char **_org_environ;
}

extern "C" int _sys_init_environ(const char *pszEnvBlock)
{
    size_t c = 0;
    for (const char *psz = pszEnvBlock; psz && *psz; psz += strlen(psz) + 1)
        ++c;
    PVOID pv = nullptr;
    {
        corvx0::TibSelectorScope fs;
        if (DosAllocMem(&pv, (c + 1) * sizeof(char *), PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_ANY) != NO_ERROR)
            return -1;
    }
    char **papsz = static_cast<char **>(pv);
    size_t i = 0;
    for (const char *psz = pszEnvBlock; psz && *psz; psz += strlen(psz) + 1)
        papsz[i++] = const_cast<char *>(psz);
    papsz[i] = nullptr;
    _std_environ = _org_environ = papsz;
    return 0;
}
