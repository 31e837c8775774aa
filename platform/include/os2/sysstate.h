/* DosQuerySysState: the processes of the system and their threads, in the
   records OS/2 lays out.

   The buffer starts with the pointer record; the global record follows,
   then one process record per process, each directly followed by its
   thread records; the list ends with a record whose RecType is QS_END.
   The next process record lies behind the thread records of the one
   before it (pThrdRec + cTCB). This system gives process and thread
   records only; the other lists stay empty (null pointers, counts 0). */
#ifndef OS2_SYSSTATE_H
#define OS2_SYSSTATE_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

/* What to report (EntityList). */
#define QS_PROCESS      0x0001UL
#define QS_SEMAPHORE    0x0002UL
#define QS_MTE          0x0004UL
#define QS_FILESYS      0x0008UL
#define QS_SHMEMORY     0x0010UL
#define QS_DISK         0x0020UL
#define QS_HWCONFIG     0x0040UL
#define QS_NAMEDPIPE    0x0080UL
#define QS_THREAD       0x0100UL
#define QS_MODVER       0x0200UL
#define QS_SUPPORTED    (QS_PROCESS | QS_THREAD)

/* Record types. */
#define QS_PROCESS_REC  0x0001UL
#define QS_END          0x0003UL
#define QS_THREAD_REC   0x0100UL

/* Thread states. */
#define QS_THREAD_READY    1
#define QS_THREAD_BLOCKED  2
#define QS_THREAD_SUSPENDED 3
#define QS_THREAD_CRITSEC  4
#define QS_THREAD_RUNNING  5
#define QS_THREAD_READYBOOST 6

#pragma pack(push, 1)

typedef struct qsGrec_s {
    ULONG cThrds;               /* threads in the system */
    ULONG c32SSem;
    ULONG cMFTNodes;
} QSGREC, *PQSGREC;

typedef struct qsTrec_s {
    ULONG  RecType;             /* QS_THREAD_REC */
    USHORT tid;
    USHORT slot;                /* a number of the thread unique in the system */
    ULONG  sleepid;
    ULONG  priority;            /* class in the high byte, level in the low one */
    ULONG  systime;             /* milliseconds in the system */
    ULONG  usertime;            /* milliseconds in the program */
    UCHAR  state;               /* QS_THREAD_* */
    UCHAR  pad1;
    USHORT pad2;
} QSTREC, *PQSTREC;

typedef struct qsPrec_s {
    ULONG   RecType;            /* QS_PROCESS_REC, or QS_END after the last */
    PQSTREC pThrdRec;           /* the thread records, null without QS_THREAD */
    USHORT  pid;
    USHORT  ppid;
    ULONG   type;
    ULONG   stat;
    ULONG   sgid;               /* session */
    USHORT  hMte;
    USHORT  cTCB;               /* threads */
    ULONG   c32PSem;
    PVOID   p32SemRec;
    USHORT  c16Sem;
    USHORT  cLib;
    USHORT  cShrMem;
    USHORT  cFS;
    PUSHORT pSem16Info;
    PUSHORT pLibRec;
    PUSHORT pShrMemRec;
    PUSHORT pFSRec;
} QSPREC, *PQSPREC;

typedef struct qsPtrRec_s {
    PQSGREC pGlobalRec;
    PQSPREC pProcRec;
    PVOID   p16SemRec;
    PVOID   p32SemRec;
    PVOID   pMemRec;
    PVOID   pLibRec;
    PVOID   pShrMemRec;
    PVOID   pFSRec;
} QSPTRREC, *PQSPTRREC;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(QSTREC) == 28, "OS/2's thread record");
static_assert(sizeof(QSPREC) == 60, "OS/2's process record");
static_assert(sizeof(QSPTRREC) == 32, "OS/2's pointer record");
#endif

/* EntityList: QS_PROCESS, with QS_THREAD for the threads (other lists are
   ERROR_INVALID_PARAMETER); EntityLevel 0; pid 0 for every process of the
   system, else that one (ERROR_INVALID_PROCID when there is none); tid 0.
   A buffer too small for the records gives ERROR_BUFFER_OVERFLOW. */
OS2API APIRET APIENTRY DosQuerySysState(ULONG EntityList, ULONG EntityLevel, PID pid, TID tid, PVOID pDataBuf,
                                        ULONG cbBuf);

OS2_EXTERN_C_END

#endif
