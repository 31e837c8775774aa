// The loader back end of dlopen: the main program for a null name, a
// module file for a path, and a module of the library path for a bare
// name; loaded through the tracked wrapper, so that a forked child loads
// it too.
#include <errno.h>
#include <string.h>
#include <os2/errors.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fsresolve.h>
#include <PellanLIBC/loader.h>
#include <PellanLIBC/logging.h>

namespace {

bool isPath(const char *pszName)
{
    return strpbrk(pszName, ":/\\") != nullptr;
}

}  // namespace

extern "C" int __libc_Back_ldrOpen(const char *pszLibrary, int fFlags, unsigned long *phmod, char *pszFailing,
                                   unsigned cchFailing)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__,
                                   "pszLibrary=%s fFlags=%#x phmod=%p pszFailing=%p cchFailing=%u\n",
                                   pszLibrary ? pszLibrary : "<null>", fFlags, phmod, pszFailing, cchFailing);
    if (!pszLibrary) {
        *phmod = __LIBC_LDR_MAIN_PROGRAM;
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, "ret 0 (main program)\n");
        return 0;
    }
    char szNative[CCHMAXPATH];
    const char *pszModule = pszLibrary;
    if (isPath(pszLibrary)) {
        int rc = __libc_back_fsResolve(pszLibrary, FSRES_FOLLOW_LAST | FSRES_LAST_MAY_MISS, szNative, nullptr);
        if (rc) {
            APIRET rcNative = __libc_back_errno2native(-rc);
            __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, __FILE__, __LINE__,
                                 "ret %lu (resolving '%s': errno %d)\n", rcNative, pszLibrary, -rc);
            return int(rcNative);
        }
        pszModule = szNative;
    }
    HMODULE hmod = 0;
    APIRET rc = DosLoadModuleEx(pszFailing, cchFailing, pszModule, &hmod);
    if (rc != NO_ERROR) {
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, __FILE__, __LINE__,
                             "ret %lu (failing '%.*s')\n", rc, int(cchFailing), pszFailing ? pszFailing : "");
        return int(rc);
    }
    *phmod = hmod;
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, "ret 0 (hmod=%#lx)\n", hmod);
    return 0;
}
