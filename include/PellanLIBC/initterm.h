/* Library start-up and shutdown: the bootstrap, the C runtime
   initialisation and termination, the constructor and destructor lists,
   and the process-wide values start-up sets. Internal to the library. */
#ifndef _PELLANLIBC_INITTERM_H_
#define _PELLANLIBC_INITTERM_H_

#include <stddef.h>
#include <sys/cdefs.h>
#include <sys/fmutex.h>
#include <PellanLIBC/fork.h>

/* Flags of __init_dll and __init_app. */
#define __LIBC_INIT_FLAGS_HIGHMEM_HEAP  0x1     /* this caller accepts a default heap in high memory */
#define __LIBC_INIT_FLAGS_NO_UNIX       0x2     /* no Unix emulation */

__BEGIN_DECLS

/* The per-process bootstrap: 0, or -1 when it failed. hmod is the
   library's module handle, or 0 from a program's start-up. Only the first
   call does the work; every call casts its heap vote. */
__LIBC_EXPORT int __init_dll(int fFlags, unsigned long hmod);
/* flag 0 initialises the C runtime, 1 terminates it: 1 for success, 0
   for failure or any other flag. */
__LIBC_EXPORT unsigned long _DLL_InitTerm(unsigned long hmod, unsigned long fFlag);
/* Reference-counted: the first _CRT_init runs __crtinit1__, the last
   _CRT_term runs __crtexit1__ backwards. */
__LIBC_EXPORT int _CRT_init(void);
__LIBC_EXPORT void _CRT_term(void);
/* The library's own module end, after every other user of the runtime has
   ended: the terminations still owed are done, so __crtexit1__ runs once
   also when the program never called _CRT_term (DosExit, the end of the
   last thread). */
void __libc_CrtTermAtModuleEnd(void);
/* Run one constructor or destructor list (set or counted form) forwards
   or backwards. */
__LIBC_EXPORT void __ctordtorInit1(int *piList);
__LIBC_EXPORT void __ctordtorTerm1(int *piList);
/* The termination back end of a module: its atexit records are marked
   unloaded. */
__LIBC_EXPORT void __libc_Back_termDll(unsigned fFlag, unsigned long hmod);
/* Stores the current millisecond counter where pms points. */
__LIBC_EXPORT void _sys_get_clock(unsigned long *pms);

/* The start-up fork callbacks (priority 0xFFFFFFFF): the parent asks the
   child to run initdllForkTLM with the thread-local word's address and
   contents; the child's callback takes its own ids, information blocks
   and clock base. */
__LIBC_EXPORT int initdllForkParent1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation);
__LIBC_EXPORT int initdllForkChild1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation);
__LIBC_EXPORT int initdllForkTLM(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg);

extern __LIBC_EXPORT unsigned char _osmajor;
extern __LIBC_EXPORT unsigned char _osminor;
/* Bytes of address space a process may use, or 0 when memory above
   512 MB is not to be used. */
extern __LIBC_EXPORT unsigned long _sys_gcbVirtualAddressLimit;
extern __LIBC_EXPORT int _sys_pid;
extern __LIBC_EXPORT int _sys_ppid;
/* The millisecond counter when the process started: the base of clock. */
extern __LIBC_EXPORT unsigned long _sys_clock0_ms;
extern __LIBC_EXPORT _fmutex _sys_heap_fmutex;       /* "LIBC SYS Heap Mutex" */
extern __LIBC_EXPORT _fmutex _sys_gmtxHimem;         /* "LIBC SYS Highmem Mutex" */
extern __LIBC_EXPORT _fmutex __libc_gmtxExec;        /* "LIBC SYS Exec Mutex" */
/* Set when a start-up caller asked for no Unix emulation. */
extern __LIBC_EXPORT int __libc_gfNoUnix;

__END_DECLS

#endif
