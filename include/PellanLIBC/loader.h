/* The loader back ends under dlopen, dlsym and dlclose, and the state of
   their last failure. Unlike the other back ends they return 0 or a
   positive OS/2 error code. Module handles are OS/2 module handles; -2
   stands for the main program. Internal to the library; exported for the
   hook libraries and the tests. */
#ifndef _PELLANLIBC_LOADER_H_
#define _PELLANLIBC_LOADER_H_

#include <sys/cdefs.h>

/* The handle of the main program. */
#define __LIBC_LDR_MAIN_PROGRAM ((unsigned long)-2)

/* The operation whose outcome dlerror reports. */
typedef enum dlfcn_enmOp {
    dlfcn_none = 0,
    dlfcn_dlopen = 1,
    dlfcn_dlsym = 2,
    dlfcn_dlclose = 3,
    dlfcn_dlerror = 4
} dlfcn_enmOp;

/* Size of the text buffer of the last failure. */
#define __LIBC_DLFCN_TEXT_SIZE 512

__BEGIN_DECLS

extern __LIBC_EXPORT dlfcn_enmOp __libc_dlfcn_enmLastOp;
extern __LIBC_EXPORT unsigned __libc_dlfcn_uLastError;
extern __LIBC_EXPORT char __libc_dlfcn_szLastError[__LIBC_DLFCN_TEXT_SIZE];

/* Loads a module: a null name gives the main program. A name with a
   drive or a slash is a path, resolved as the file calls resolve it; any
   other is searched on the loader's library path. On failure the system
   writes the name of the module that could not be loaded into
   pszFailing (cchFailing bytes). */
__LIBC_EXPORT int __libc_Back_ldrOpen(const char *pszLibrary, int fFlags, unsigned long *phmod, char *pszFailing,
                                      unsigned cchFailing);
/* An entry point by name, or by ordinal when pszSymbol is a value below
   10000. */
__LIBC_EXPORT int __libc_Back_ldrSymbol(unsigned long hmod, const char *pszSymbol, void **ppfn);
/* Frees a module; the main program is never freed. */
__LIBC_EXPORT int __libc_Back_ldrClose(unsigned long hmod);

__END_DECLS

#endif
