/* Processes: information blocks, starting, waiting for, killing and ending them. */
#ifndef OS2_PROCESS_H
#define OS2_PROCESS_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

/* Thread information block, second part (per thread). */
typedef struct _TIB2 {
    ULONG  tib2_ultid;          /* thread id */
    ULONG  tib2_ulpri;          /* priority: class in bits 8-15, level in bits 0-7 */
    ULONG  tib2_version;
    USHORT tib2_usMCCount;      /* must-complete nesting count */
    USHORT tib2_fMCForceFlag;
} TIB2, *PTIB2;

/* Thread information block (per thread); FS points at it. */
typedef struct _TIB {
    PVOID  tib_pexchain;        /* head of the exception-registration chain */
    PVOID  tib_pstack;          /* stack base (lowest address) */
    PVOID  tib_pstacklimit;     /* stack end (one past the highest address) */
    PTIB2  tib_ptib2;
    ULONG  tib_version;
    ULONG  tib_ordinal;         /* thread slot number */
} TIB, *PTIB;

/* Process information block. */
typedef struct _PIB {
    ULONG  pib_ulpid;
    ULONG  pib_ulppid;
    ULONG  pib_hmte;            /* module handle of the executable */
    PCHAR  pib_pchcmd;          /* "program\0arguments\0\0" */
    PCHAR  pib_pchenv;          /* "NAME=value\0...\0\0" */
    ULONG  pib_flstatus;
    ULONG  pib_ultype;
} PIB, *PPIB;

/* pib_flstatus and the local information segment's rfProcStatus. */
#define PS_EXITLIST        0x01     /* the exit list is running */
#define PS_KILLED          0x02     /* the process is being killed */
#define PS_TERMINATING     0x04     /* the process is ending */
#define PS_FREEZE          0x40     /* all threads but the ending one are stopped */
#define PS_ENDING_MASK     0x47

/* pib_ultype */
#define PT_FULLSCREEN      0
#define PT_REALMODE        1
#define PT_WINDOWABLEVIO   2
#define PT_PM              3
#define PT_DETACHED        4

typedef struct _RESULTCODES {
    ULONG codeTerminate;        /* TC_* (or the child's pid for the asynchronous forms) */
    ULONG codeResult;           /* the child's exit code, all 16 bits */
} RESULTCODES, *PRESULTCODES;

/* DosExecPgm flags */
#define EXEC_SYNC          0
#define EXEC_ASYNC         1
#define EXEC_ASYNCRESULT   2
#define EXEC_TRACE         3
#define EXEC_BACKGROUND    4
#define EXEC_LOAD          5
#define EXEC_ASYNCRESULTDB 6

/* Termination codes */
#define TC_EXIT            0
#define TC_HARDERROR       1
#define TC_TRAP            2
#define TC_KILLPROCESS     3
#define TC_EXCEPTION       4

/* DosWaitChild */
#define DCWA_PROCESS       0
#define DCWA_PROCESSTREE   1
#define DCWW_WAIT          0
#define DCWW_NOWAIT        1

/* DosKillProcess */
#define DKP_PROCESSTREE    0
#define DKP_PROCESS        1

/* DosExit */
#define EXIT_THREAD        0
#define EXIT_PROCESS       1

/* DosExitList: function in the low byte, order in bits 8-15 for EXLST_ADD */
#define EXLST_ADD          1
#define EXLST_REMOVE       2
#define EXLST_EXIT         3

typedef void (APIENTRY *PFNEXITLIST)(ULONG ulTermCode);

OS2API APIRET APIENTRY DosGetInfoBlocks(PTIB *pptib, PPIB *pppib);
OS2API APIRET APIENTRY DosExecPgm(PCHAR pObjname, LONG cbObjname, ULONG execFlag,
                                  PCSZ pArg, PCSZ pEnv, PRESULTCODES pRes, PCSZ pName);
OS2API APIRET APIENTRY DosWaitChild(ULONG action, ULONG option, PRESULTCODES pres,
                                    PPID ppid, PID pid);
OS2API APIRET APIENTRY DosKillProcess(ULONG action, PID pid);
OS2API APIRET APIENTRY DosVerifyPidTid(PID pid, TID tid);
OS2API void   APIENTRY DosExit(ULONG action, ULONG result) __attribute__((noreturn));
OS2API APIRET APIENTRY DosExitList(ULONG ordercode, PFNEXITLIST pfn);
OS2API APIRET APIENTRY DosScanEnv(PCSZ pszName, PCSZ *ppszValue);
OS2API APIRET APIENTRY DosDumpProcess(ULONG flag, ULONG drive, PID pid);

/* The platform's own entries of the process's end, not part of the OS/2 API.
   os2SetModuleTermination takes the finaliser that the host loader hands to
   a program's entry point (in EDX); every normal end of the process (DosExit
   with EXIT_PROCESS, the end of thread 1) then runs it once, and with it the
   termination of every module in reverse order of initialisation. A kill, a
   trap and os2ExitProcessNow run no module termination. A second call keeps
   the first finaliser.
   os2ExitProcessNow ends the process as DosExit(EXIT_PROCESS, result) does
   (the exit list runs, the parent gets the result) without the termination
   of the modules: the end that _exit asks for. */
OS2API void   APIENTRY os2SetModuleTermination(void (*pfnFinaliser)(void));
OS2API void   APIENTRY os2ExitProcessNow(ULONG result) __attribute__((noreturn));

/* Not an OS/2 call: with fBind, writes the set of processors the calling
   thread may run on into pvSet (cb bytes, bit n of byte n / 8 for processor
   n) and keeps the thread on the processor it runs on; without, gives the
   thread the set in pvSet. A process that DosExecPgm starts from a kept
   thread starts on the same processor. For two processes that hand work
   back and forth, so that each hand-over is a switch on one processor
   instead of waking another. ERROR_BUFFER_OVERFLOW (nothing changed) when
   the set does not fit in cb bytes; ERROR_INVALID_PARAMETER for an empty
   set or one the system refuses. */
OS2API APIRET APIENTRY os2BindThreadToProcessor(BOOL fBind, PVOID pvSet, ULONG cb);

/* The selector of the TIB that FS holds in every thread. */
extern char DosTIB[];
#define OS2_TIB_SELECTOR ((USHORT)(ULONG)DosTIB)

/* The calling thread's TIB, read through FS. */
static inline PTIB os2CurrentTib(void)
{
    PTIB2 ptib2;
    __asm__ __volatile__("movl %%fs:12, %0" : "=r"(ptib2));
    return (PTIB)((char *)ptib2 - sizeof(TIB));
}

/* The calling thread's id, one FS-relative load and one dereference. */
static inline TID os2CurrentTid(void)
{
    PTIB2 ptib2;
    __asm__ __volatile__("movl %%fs:12, %0" : "=r"(ptib2));
    return ptib2->tib2_ultid;
}

OS2_EXTERN_C_END

#endif
