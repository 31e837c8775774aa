/* Hook libraries: the libraries named in LIBC_HOOK_DLLS, loaded at
   start-up, and what their entry points are called with. Internal to the
   library; the resolver is exported.

   A hook of type "generic" is called as
       int entry(unsigned long hmodHook, __LIBC_PFNLDRSYMBOL pfnResolve);
   a hook of type "pathrewrite" as
       int entry(pfnPathRewriteAdd, pfnPathRewriteRemove, pfnPathRewrite,
                 unsigned long hmodHook);
   with the three exported functions of the path-rewrite engine. Their
   results are not used. */
#ifndef _PELLANLIBC_HOOKS_H_
#define _PELLANLIBC_HOOKS_H_

#include <sys/cdefs.h>

/* Resolves a symbol of a module: a name, or an ordinal passed as a pointer
   value below 10000. 0 with the entry point in *ppfn, or the OS/2 error
   code (ERROR_PROC_NOT_FOUND for the module handle -2). */
typedef int (*__LIBC_PFNLDRSYMBOL)(unsigned long hmod, const char *pszSymbol, void **ppfn);

#include <PellanLIBC/loader.h>

#endif
