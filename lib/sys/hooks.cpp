// The hook libraries named in LIBC_HOOK_DLLS: each entry's library is
// loaded through the fork-aware wrapper (a forked child has it too, and
// its hook is not called again there), its entry point resolved by name
// and called as its type says. A malformed value stops the parsing of the
// rest; a library that cannot be loaded or resolved is skipped. Start-up
// goes on in every case.
#include <os2/errors.h>
#include <os2/module.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/hooks.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/startup_services.h>

#include "sys/hooks_parse.h"
#include "sys/tib_selector.h"

using namespace corvx0::hooks;

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_INITTERM;

typedef int (*PFNGENERICHOOK)(unsigned long hmodHook, __LIBC_PFNLDRSYMBOL pfnResolve);
typedef int (*PFNPATHREWRITEHOOK)(PFN pfnAdd, PFN pfnRemove, PFN pfnRewrite, unsigned long hmodHook);

// The path-rewrite engine's three exports, looked up in the library's own
// module; false when the library has no such engine.
struct PathRewriteEntries {
    PFN pfnAdd = nullptr, pfnRemove = nullptr, pfnRewrite = nullptr;

    bool lookUp(HMODULE hmodLibrary)
    {
        return DosQueryProcAddr(hmodLibrary, 0, "__libc_PathRewriteAdd", &pfnAdd) == NO_ERROR &&
               DosQueryProcAddr(hmodLibrary, 0, "__libc_PathRewriteRemove", &pfnRemove) == NO_ERROR &&
               DosQueryProcAddr(hmodLibrary, 0, "__libc_PathRewrite", &pfnRewrite) == NO_ERROR;
    }
};

void reportStop(unsigned uTS, const ParseError &Error)
{
    if (Error.fHasCount)
        __libc_LogError(uTS, nullptr, kGroup, "__libc_back_hooksInit", __FILE__, __LINE__, Error.pszFormat,
                        Error.cb, Error.pszRest);
    else
        __libc_LogError(uTS, nullptr, kGroup, "__libc_back_hooksInit", __FILE__, __LINE__, Error.pszFormat,
                        Error.pszRest);
    __libc_LogError(uTS, nullptr, kGroup, "__libc_back_hooksInit", __FILE__, __LINE__, "stopped parsing!\n");
}

void loadAndCall(unsigned uTS, const HookSpec &Spec, HMODULE hmodLibrary)
{
    char szObj[CCHMAXPATH] = "";
    HMODULE hmodHook = 0;
    APIRET rc = DosLoadModuleEx(szObj, sizeof(szObj), Spec.szDll, &hmodHook);
    if (rc != NO_ERROR) {
        __libc_LogError(uTS, nullptr, kGroup, "__libc_back_hooksInit", __FILE__, __LINE__,
                        "Failed to load rewriter '%s', rc=%lu szObj='%s'\n", Spec.szDll, rc, szObj);
        return;
    }
    PFN pfnHook = nullptr;
    rc = DosQueryProcAddr(hmodHook, 0, Spec.szSymbol, &pfnHook);
    if (rc != NO_ERROR) {
        __libc_LogError(uTS, nullptr, kGroup, "__libc_back_hooksInit", __FILE__, __LINE__,
                        "Failed to resolve rewriter '%s' in '%s', rc=%lu\n", Spec.szSymbol, Spec.szDll, rc);
        return;
    }
    __libc_LogMsg(uTS, nullptr, kGroup, "__libc_back_hooksInit",
                  "Successfully loaded and resolved hook '%s' in '%s' to %p\n", Spec.szSymbol, Spec.szDll,
                  reinterpret_cast<void *>(pfnHook));
    switch (Spec.enmType) {
    case HookType::Generic:
        reinterpret_cast<PFNGENERICHOOK>(pfnHook)(hmodHook, __libc_Back_ldrSymbol);
        break;
    case HookType::PathRewrite: {
        PathRewriteEntries Entries;
        if (!Entries.lookUp(hmodLibrary)) {
            __libc_LogError(uTS, nullptr, kGroup, "__libc_back_hooksInit", __FILE__, __LINE__,
                            "no path rewriting in this library: hook '%s' in '%s' not called\n", Spec.szSymbol,
                            Spec.szDll);
            break;
        }
        reinterpret_cast<PFNPATHREWRITEHOOK>(pfnHook)(Entries.pfnAdd, Entries.pfnRemove, Entries.pfnRewrite,
                                                      hmodHook);
        break;
    }
    case HookType::Other:
        break;
    }
}

}  // namespace

extern "C" void __libc_back_hooksInit(const char *pszSpec, unsigned long hmod)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszSpec='%s' hmod=%#lx\n", pszSpec, hmod);
    corvx0::TibSelectorScope fs;
    const char *pszCursor = pszSpec ? pszSpec : "";
    HookSpec Spec;
    ParseError Error;
    for (;;) {
        ParseStatus enmStatus = parseNextHook(&pszCursor, &Spec, &Error);
        if (enmStatus == ParseStatus::End)
            break;
        if (enmStatus == ParseStatus::Error) {
            reportStop(uTS, Error);
            break;
        }
        loadAndCall(uTS, Spec, hmod);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret void\n");
}
