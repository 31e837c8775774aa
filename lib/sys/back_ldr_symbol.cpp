// The symbol resolver handed to generic hook libraries: an entry point of
// a module by name, or by ordinal when the symbol is a pointer value below
// 10000.
#include <os2/errors.h>
#include <os2/module.h>
#include <PellanLIBC/loader.h>
#include <PellanLIBC/logging.h>

#include "sys/tib_selector.h"

namespace {

constexpr unsigned long kLastOrdinal = 9999;
constexpr unsigned long kNoModule = __LIBC_LDR_MAIN_PROGRAM;

}  // namespace

extern "C" int __libc_Back_ldrSymbol(unsigned long hmod, const char *pszSymbol, void **ppfn)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, "hmod=%#lx pszSymbol=%p ppfn=%p\n",
                                   hmod, pszSymbol, ppfn);
    APIRET rc;
    PFN pfn = nullptr;
    if (hmod == kNoModule) {
        rc = ERROR_PROC_NOT_FOUND;
    } else {
        unsigned long ulSymbol = reinterpret_cast<unsigned long>(pszSymbol);
        corvx0::TibSelectorScope fs;
        rc = ulSymbol <= kLastOrdinal ? DosQueryProcAddr(hmod, ulSymbol, nullptr, &pfn)
                                      : DosQueryProcAddr(hmod, 0, pszSymbol, &pfn);
    }
    if (rc != NO_ERROR) {
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, __FILE__, __LINE__, "ret %lu\n", rc);
        return int(rc);
    }
    *ppfn = reinterpret_cast<void *>(pfn);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_BACK_LDR, __func__, "ret 0 (%p)\n", *ppfn);
    return 0;
}
