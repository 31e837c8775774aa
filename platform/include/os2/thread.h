/* Threads: creation, ending, waiting, killing, suspension, sleeping,
   priorities and must-complete sections. */
#ifndef OS2_THREAD_H
#define OS2_THREAD_H

#include <os2/types.h>

/* Gives C and C++ callers the same unmangled thread entry points. Each call reports its outcome as
   an APIRET, so results such as a new thread's ID or a nesting count travel through pointer
   arguments. */
OS2_EXTERN_C_BEGIN

typedef void (APIENTRY *PFNTHREAD)(ULONG ulArg);

/* DosCreateThread flags */
#define CREATE_READY            0x00
/* The creation flags are independent bits: 0x01 | 0x02 = 0x03 asks for both. CREATE_READY and
   STACK_SPARSE are 0, so only the absence of the other bit shows them. */
#define CREATE_SUSPENDED        0x01
#define STACK_SPARSE            0x00
#define STACK_COMMITTED         0x02

/* DosWaitThread options */
#define DCWW_WAIT               0
#define DCWW_NOWAIT             1

/* DosSetPriority scopes and classes; levels run from 0 to 31 */
#define PRTYS_PROCESS           0
#define PRTYS_PROCESSTREE       1
#define PRTYS_THREAD            2
#define PRTYC_NOCHANGE          0
#define PRTYC_IDLETIME          1
#define PRTYC_REGULAR           2
#define PRTYC_TIMECRITICAL      3
#define PRTYC_FOREGROUNDSERVER  4
/* A delta spans the whole level range: 31 - 31 = 0. */
#define PRTYD_MINIMUM           (-31)
#define PRTYD_MAXIMUM           31

#ifndef ERROR_NOT_FROZEN
#define ERROR_NOT_FROZEN        90
#endif

OS2API APIRET APIENTRY DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG ulParam, ULONG flFlags, ULONG cbStack);
OS2API APIRET APIENTRY DosWaitThread(PTID ptid, ULONG ulOption);
OS2API APIRET APIENTRY DosKillThread(TID tid);
OS2API APIRET APIENTRY DosSuspendThread(TID tid);
OS2API APIRET APIENTRY DosResumeThread(TID tid);
OS2API APIRET APIENTRY DosSleep(ULONG msec);
/* PorTid is a thread ID under PRTYS_THREAD, a process ID under the other scopes. */
OS2API APIRET APIENTRY DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG PorTid);
OS2API APIRET APIENTRY DosEnterMustComplete(PULONG pulNesting);
OS2API APIRET APIENTRY DosExitMustComplete(PULONG pulNesting);

OS2_EXTERN_C_END

#endif
