// dlopen: a module by path or by name, or the main program for a null
// name. A failure is reported by dlerror with the name of the module that
// could not be loaded; errno is never touched.
#include <dlfcn.h>
#include <os2/filesys.h>
#include <PellanLIBC/logging.h>

#include "misc/dlfcn_state.h"

void *dlopen(const char *pszLibrary, int fFlags)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_PROCESS, __func__, "pszLibrary=%s fFlags=%#x\n",
                                   pszLibrary ? pszLibrary : "<null>", fFlags);
    corvx0::dlfcn::begin(dlfcn_dlopen);
    char szFailing[CCHMAXPATH] = "";
    unsigned long hmod = 0;
    int rc = __libc_Back_ldrOpen(pszLibrary, fFlags, &hmod, szFailing, sizeof(szFailing));
    szFailing[sizeof(szFailing) - 1] = '\0';
    corvx0::dlfcn::end(rc, szFailing);
    if (rc) {
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, __func__, __FILE__, __LINE__,
                             "ret NULL (rc=%d failing=%s)\n", rc, szFailing);
        return nullptr;
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, __func__, "ret %#lx\n", hmod);
    return reinterpret_cast<void *>(hmod);
}
