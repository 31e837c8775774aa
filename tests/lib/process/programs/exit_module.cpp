// A library module that registers an exit handler of its own, and whose
// termination tells the library so, as the library's own termination does:
// once it is unloaded, exit skips the handler, whose code is gone.
#include <os2.h>
#include <stdlib.h>
#include <PellanLIBC/initterm.h>

#include "../../../platform/programs/out.h"

namespace {

void moduleHandler() { out("module handler\n"); }

HMODULE ownModule()
{
    HMODULE hmod = NULLHANDLE;
    ULONG iObject, offObject;
    char szName[CCHMAXPATH];
    DosQueryModFromEIP(&hmod, &iObject, sizeof(szName), szName, &offObject, ULONG(&moduleHandler));
    return hmod;
}

__attribute__((destructor)) void moduleEnds() { __libc_Back_termDll(1, ownModule()); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int registerModuleHandler() { return atexit(moduleHandler); }
