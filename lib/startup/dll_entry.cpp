// The library's entry routine. The system calls it with the module handle
// and 0 when the library is loaded into a process and 1 when it is
// unloaded; here the host loader calls it through the module's ELF
// initialiser and finaliser. It answers 1 for success, 0 for failure.
//
// Loading registers the library with the fork engine first: in a process
// that fork is creating, that registration rebuilds the data from the
// parent and the normal start-up is skipped.
#include <os2/file.h>
#include <os2/module.h>
#include <os2/process.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/initterm.h>
#include <string.h>

#include "startup/library_module.h"
#include "bsd/gdtoa/conversion_paths.h"
#include "str/string_forms.h"

using corvx0::gLibraryDataHead;

namespace {

ULONG libraryEntry(HMODULE hmod, ULONG fFlag)
{
    __LIBC_PFORKMODULE pModule = &gLibraryDataHead.Module;
    switch (fFlag) {
    case 0: {
        corvx0::chooseStringForms();
        corvx0::gdtoa::chooseConversionPaths();
        // Cache the information blocks before anything can take a fast
        // mutex (the heaps may, as early as the bootstrap's heap vote):
        // the owner value needs the process id.
        __libc_back_fibInit(0);
        int rc = __libc_ForkRegisterModule(pModule, 0);
        if (rc > 0)
            return 1;
        if (rc < 0)
            return 0;
        if (__init_dll(__LIBC_INIT_FLAGS_HIGHMEM_HEAP, hmod) != 0)
            return 0;
        if (_DLL_InitTerm(hmod, 0))
            return 1;
        __libc_ForkDeregisterModule(pModule);
        return 0;
    }
    case 1:
        if (!_DLL_InitTerm(hmod, 1))
            return 0;
        __libc_Back_termDll(1, hmod);
        __libc_ForkDeregisterModule(pModule);
        return 1;
    default:
        return _DLL_InitTerm(hmod, fFlag);
    }
}

// The library's own module handle.
HMODULE selfModule()
{
    HMODULE hmod = NULLHANDLE;
    ULONG iObject, offObject;
    char szName[CCHMAXPATH];
    if (DosQueryModFromEIP(&hmod, &iObject, sizeof(szName), szName, &offObject,
                           reinterpret_cast<ULONG>(&libraryEntry)) != 0)
        return NULLHANDLE;
    return hmod;
}

HMODULE ghmodSelf;

__attribute__((constructor)) void libraryLoad()
{
    ghmodSelf = selfModule();
    if (libraryEntry(ghmodSelf, 0))
        return;
    // The system would refuse to load the process.
    static const char szMsg[] = "\r\ncorvx0.dll: the library failed to initialise\r\n";
    ULONG cbDone;
    DosWrite(HF_STDERR, szMsg, sizeof(szMsg) - 1, &cbDone);
    DosExit(EXIT_PROCESS, 255);
}

__attribute__((destructor)) void libraryUnload()
{
    libraryEntry(ghmodSelf, 1);
}

}  // namespace
