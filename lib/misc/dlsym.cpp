// dlsym and dlfunc: an entry point of a module by name, or by ordinal for
// a symbol value below 10000. A failure is reported by dlerror with the
// symbol's name, or "<ordinal>".
#include <dlfcn.h>
#include <PellanLIBC/logging.h>

#include "misc/dlfcn_state.h"

namespace {

constexpr unsigned long kLastOrdinal = 9999;

void *lookUp(void *pvHandle, const char *pszSymbol, const char *pszFunction)
{
    const bool fOrdinal = reinterpret_cast<unsigned long>(pszSymbol) <= kLastOrdinal;
    unsigned uTS = fOrdinal ? __libc_LogEnter(nullptr, __LIBC_LOG_GRP_PROCESS, pszFunction,
                                              "pvHandle=%p ordinal=%lu\n", pvHandle,
                                              reinterpret_cast<unsigned long>(pszSymbol))
                            : __libc_LogEnter(nullptr, __LIBC_LOG_GRP_PROCESS, pszFunction,
                                              "pvHandle=%p pszSymbol=%s\n", pvHandle, pszSymbol);
    corvx0::dlfcn::begin(dlfcn_dlsym);
    void *pv = nullptr;
    int rc = __libc_Back_ldrSymbol(reinterpret_cast<unsigned long>(pvHandle), pszSymbol, &pv);
    corvx0::dlfcn::end(rc, fOrdinal ? "<ordinal>" : pszSymbol);
    if (rc) {
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, pszFunction, __FILE__, __LINE__,
                             "ret NULL (rc=%d)\n", rc);
        return nullptr;
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, pszFunction, "ret %p\n", pv);
    return pv;
}

}  // namespace

void *dlsym(void *pvHandle, const char *pszSymbol)
{
    return lookUp(pvHandle, pszSymbol, __func__);
}

dlfunc_t dlfunc(void *pvHandle, const char *pszSymbol)
{
    return reinterpret_cast<dlfunc_t>(lookUp(pvHandle, pszSymbol, __func__));
}
