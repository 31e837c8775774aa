// Module handles and the pseudo-modules.
//
// Handles: 1 is the executable; the pseudo-modules of <os2/ordinals.h>
// have 2, 3, ... in the order of OS2_PSEUDO_MODULES; every other module
// gets kFirstLibraryHandle + n, where n numbers the full host paths of
// modules in the instance in the order any process first met them. So the
// same module has the same handle in every process of the instance,
// whatever the order of loading, and a forked child that loads by name
// finds the handles its parent's data holds.
#pragma once

#include <os2/module.h>
#include <stddef.h>

namespace os2 {

constexpr HMODULE kFirstPseudoModuleHandle = 2;
constexpr HMODULE kFirstLibraryHandle = 0x100;

// ---- the instance's numbering (module_registry.cpp) ----

// The handle of the module at a full host path (realpath form); 0 when the
// instance's table is full.
HMODULE libraryHandleForPath(const char *hostPath);
// The full host path that a library handle stands for.
bool libraryPathForHandle(HMODULE hmod, char *out, size_t cbOut);

// The instance hides the large-file entries of DOSCALLS (ordinals 981,
// 986, 988, 989) when OS2_NO_LFS was set in the environment of the process
// that first used modules in it, so that programs take their paths for a
// system without them.
bool largeFileCallsHidden();

// ---- the pseudo-modules (module_pseudo.cpp) ----

struct PseudoEntry {
    ULONG       ordinal;
    const char *name;
    int         bits;       // 32 or 16
};

struct PseudoModule {
    const char        *name;   // "DOSCALLS"
    HMODULE            handle;
    int                index;  // 0 for DOSCALLS, in the order of OS2_PSEUDO_MODULES
    const PseudoEntry *entries;
    size_t             count;
};

// By module name ("DOSCALLS", "doscalls.dll"), or by handle; null if none.
const PseudoModule *pseudoModuleByName(const char *name);
const PseudoModule *pseudoModuleByHandle(HMODULE hmod);
// An entry by ordinal (name null) or by name; ERROR_PROC_NOT_FOUND if none.
APIRET pseudoProcAddr(const PseudoModule &m, ULONG ordinal, const char *name, PFN *ppfn, ULONG *procType);

// The short name of a module file: its name without folder and extension,
// in capitals. False when it does not fit.
bool moduleShortName(const char *path, char *out, size_t cbOut);

}  // namespace os2
