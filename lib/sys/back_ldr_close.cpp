// The loader back end of dlclose: frees a module through the tracked
// wrapper; the main program stays.
#include <os2/errors.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/loader.h>
#include <PellanLIBC/logging.h>

extern "C" int __libc_Back_ldrClose(unsigned long hmod)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, "hmod=%#lx\n", hmod);
    APIRET rc = hmod == __LIBC_LDR_MAIN_PROGRAM ? NO_ERROR : DosFreeModuleEx(hmod);
    if (rc != NO_ERROR) {
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, __FILE__, __LINE__, "ret %lu\n", rc);
        return int(rc);
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, "ret 0\n");
    return 0;
}
