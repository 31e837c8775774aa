/* The services of other parts of the library that the per-process
   bootstrap calls, in the order it calls them. Internal to the library. */
#ifndef _PELLANLIBC_STARTUP_SERVICES_H_
#define _PELLANLIBC_STARTUP_SERVICES_H_

#include <sys/cdefs.h>

struct __libc_SPMProcess;

__BEGIN_DECLS

/* Heaps: a module's vote whether its default heap may lie in high memory. */
__LIBC_EXPORT void __libc_HeapVote(int fDefaultHeapInHighMem);

/* Environment: builds the environment array (environ and _org_environ)
   from the process's environment block; 0, or non-zero when the array
   cannot be allocated. */
int _sys_init_environ(const char *pszEnvBlock);

/* Shared process manager: the process's own record, attaching the
   process on the first call; NULL on failure (<PellanLIBC/sharedpm.h>). */
__LIBC_EXPORT struct __libc_SPMProcess *__libc_spmSelf(void);

/* File-system layer: takes the Unix root and umask a parent left; 0 or
   non-zero. */
int __libc_back_fsInit(void);

/* Descriptor table: takes over the descriptors a parent left; 0 or -1. */
int __libc_fhInit(void);

/* Hook libraries named in LIBC_HOOK_DLLS; errors never fail start-up. */
void __libc_back_hooksInit(const char *pszSpec, unsigned long hmod);

/* Marks every atexit/on_exit record of a module as unloaded. */
__LIBC_EXPORT int __libc_atexit_unload(unsigned long hmod);

/* Program start-up, after the argument vector is built: frees the
   inheritance block the parent left (shared process manager), installs
   the main thread's exception handler in the caller's registration
   record, which stays in place for the life of the thread (signal
   engine: 0, or a negated errno), and marks the process as started
   (shared process manager: the previous mark). */
struct _EXCEPTIONREGISTRATIONRECORD;
__LIBC_EXPORT void __libc_spmInheritFree(void);
__LIBC_EXPORT int __libc_back_signalInitExe(struct _EXCEPTIONREGISTRATIONRECORD *pRegRec);
__LIBC_EXPORT int __libc_spmExeInited(void);

/* Process end: records the end in the shared process manager and ends
   the process with the status, 255 when it lies outside 0 to 255. */
__LIBC_EXPORT __attribute__((__noreturn__)) void __exit(int iStatus);

__END_DECLS

#endif
