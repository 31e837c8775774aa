// The resolution of a lazy import: the module is loaded on first use with
// dlopen (and so recorded for fork) and the function looked up in it with
// dlsym, by ordinal (a symbol value below 10000) or by name; both cells are
// written with atomic exchanges, so two threads resolving at once store the
// same values harmlessly. A module or entry that cannot be had ends the
// process: there is no way back into a caller that is already on its way
// into the function.
#include <dlfcn.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/os2calls.h>

namespace {

void writeError(const char *psz)
{
    __write(2, psz, strlen(psz));
}

[[noreturn]] void fail()
{
    writeError("lazy import failure!\n\r");
    if (const char *pszWhy = dlerror())
        writeError(pszWhy);
    writeError("\r\n");
    abort();
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void *lazyimpResolve(HMODULE *phmod, const char *pszModule,
                                                                      void **ppfn, const char *pszSymbol)
{
    HMODULE hmod = __atomic_load_n(phmod, __ATOMIC_ACQUIRE);
    if (!hmod) {
        void *pvHandle = dlopen(pszModule, 0);
        if (!pvHandle)
            fail();
        hmod = reinterpret_cast<HMODULE>(pvHandle);
        (void)__atomic_exchange_n(phmod, hmod, __ATOMIC_ACQ_REL);
    }
    void *pfn = dlsym(reinterpret_cast<void *>(hmod), pszSymbol);
    if (!pfn)
        fail();
    (void)__atomic_exchange_n(ppfn, pfn, __ATOMIC_ACQ_REL);
    return pfn;
}

void *__lazyimp_resolver2(HMODULE *phmod, const char *pszModule, void **ppfn, const char *pszSymbol)
{
    return lazyimpResolve(phmod, pszModule, ppfn, pszSymbol);
}
