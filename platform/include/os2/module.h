/* Modules: loading libraries by name, their handles, names and entry points.

   A library module is an ELF shared object named as OS/2 names it
   ("modtest.dll"). DosLoadModule finds a name without a path in the
   directories of BEGINLIBPATH, LIBPATH, the executable's folder,
   ENDLIBPATH and the system folder, in that order (the variables of the
   process's environment block), matching names without regard to case and
   adding ".DLL" to a name without an extension.

   Module handles are the same in every process of the machine instance for
   the same module: the instance numbers the modules by their full path the
   first time any process meets them. The executable is handle 1 (pib_hmte);
   the pseudo-modules of <os2/ordinals.h> have fixed handles from 2 up.

   Entry points by ordinal: a module exports an ordinal table under the name
   OS2_ORDINAL_TABLE_SYMBOL, an array of OS2ORDINALENTRY ended by an entry
   with ordinal 0. */
#ifndef OS2_MODULE_H
#define OS2_MODULE_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

typedef int (APIENTRY *PFN)(void);
typedef PFN *PPFN;

/* DosQueryProcType */
#define PT_16BIT 0
#define PT_32BIT 1

#ifndef CCHMAXPATH
#define CCHMAXPATH 260
#endif

typedef struct _OS2ORDINALENTRY {
    ULONG ordinal;
    PCSZ  name;
} OS2ORDINALENTRY;

#define OS2_ORDINAL_TABLE_SYMBOL "__os2_ordinal_table"

OS2API APIRET APIENTRY DosLoadModule(PSZ pszObject, ULONG cbObject, PCSZ pszName, PHMODULE phmod);
OS2API APIRET APIENTRY DosFreeModule(HMODULE hmod);
OS2API APIRET APIENTRY DosQueryModuleHandle(PCSZ pszName, PHMODULE phmod);
OS2API APIRET APIENTRY DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch);
/* By name when pszName is not null (a name "#123" is ordinal 123), else by
   ordinal. A 16-bit entry gives its 16:16 far address. */
OS2API APIRET APIENTRY DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN *ppfn);
OS2API APIRET APIENTRY DosQueryProcType(HMODULE hmod, ULONG ordinal, PCSZ pszName, PULONG pulProcType);
/* The module holding an address: its handle, the number of the object
   (segment) counted from 0, the offset in it and the short name (the
   file name without folder and extension, in capitals). */
OS2API APIRET APIENTRY DosQueryModFromEIP(PHMODULE phmod, PULONG pulObjNum, ULONG cbName, PCHAR pchName,
                                          PULONG pulOffset, ULONG eip);

OS2_EXTERN_C_END

#endif
