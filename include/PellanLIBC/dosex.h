/* Tracked OS/2 resources: the Ex wrappers, which make an OS/2 call and
   record the object they create, open or load, and the fork-aware
   registry that holds the records and re-creates the objects in a child
   made by fork. Internal to the library; the wrappers are exported. */
#ifndef _PELLANLIBC_DOSEX_H_
#define _PELLANLIBC_DOSEX_H_

#include <os2.h>
#include <stddef.h>
#include <sys/cdefs.h>
#include <PellanLIBC/fork.h>

/* Memory flags of the wrappers, removed before the OS/2 call. */
#define OBJ_LOCATION    0x01000000UL    /* DosAllocMemEx: *ppv is the address the object must have */
#define OBJ_FORK        0x02000000UL    /* record the object so that a forked child gets it too */

typedef enum DOSEXTYPE {
    DOSEX_TYPE_FREE = 0,
    DOSEX_TYPE_MEM_ALLOC = 1,
    DOSEX_TYPE_MEM_OPEN = 2,
    DOSEX_TYPE_MUTEX_CREATE = 3,
    DOSEX_TYPE_MUTEX_OPEN = 4,
    DOSEX_TYPE_EVENT_CREATE = 5,
    DOSEX_TYPE_EVENT_OPEN = 6,
    DOSEX_TYPE_LOAD_MODULE = 7,
    DOSEX_TYPE_MAX = 8
} DOSEXTYPE;

/* One record, 16 bytes; the first word of the union is the key. */
typedef struct _DOSEXENTRY {
    struct _DOSEXENTRY *pNext;
    union {
        ULONG uKey;
        struct { PVOID pv; ULONG cb; ULONG flFlags; } MemAlloc;
        struct { PVOID pv; ULONG flFlags; } MemOpen;
        struct { HMTX hmtx; ULONG flFlags; USHORT fInitialState; USHORT cCurState; } MutexCreate;
        struct { HMTX hmtx; } MutexOpen;
        struct { HEV hev; ULONG flFlags; USHORT fInitialState; USHORT cCurState; } EventCreate;
        struct { HEV hev; } EventOpen;
        struct { HMODULE hmte; ULONG cLoads; } LoadModule;
        ULONG au[3];
    } u;
} DOSEXENTRY, *PDOSEXENTRY;

/* The header at the start of each pool; the entries follow it. */
typedef struct _DOSEXHDR {
    PDOSEXENTRY apHeads[DOSEX_TYPE_MAX];    /* index 0: the pool's free list */
    PDOSEXENTRY apTails[DOSEX_TYPE_MAX];
    ULONG cb;                               /* pool size in bytes */
    PVOID pvFreeSpace;                      /* next never-used entry */
    ULONG cbFreeSpace;                      /* bytes of never-used space */
    struct _DOSEXHDR *pNext;
    char achReserved[8];
} DOSEXHDR, *PDOSEXHDR;

/* The argument of the child's pool allocation. */
typedef struct _DOSEXFORKCHILDALLOC {
    PVOID pv;
    ULONG cb;
} DOSEXFORKCHILDALLOC, *PDOSEXFORKCHILDALLOC;

__BEGIN_DECLS

/* Total bytes (each object rounded up to 4 KiB) of the memory recorded as
   DOSEX_TYPE_MEM_ALLOC. */
__LIBC_EXPORT extern volatile ULONG __libc_gcbDosExMemAlloc;

/* The registry. */
void dosexInit(void);
__LIBC_EXPORT PDOSEXENTRY __libc_dosexAlloc(DOSEXTYPE enmType);
__LIBC_EXPORT int __libc_dosexFree(DOSEXTYPE enmType, ULONG uKey);
__LIBC_EXPORT PDOSEXENTRY __libc_dosexFind(DOSEXTYPE enmType, ULONG uKey);
__LIBC_EXPORT void __libc_dosexRelease(PDOSEXENTRY pEntry);
__LIBC_EXPORT void __libc_dosexGetMemStats(size_t *pcbPools, size_t *pcbMemAlloc);

/* Its fork callbacks and the routines the parent has run in the child. */
__LIBC_EXPORT int dosexForkParent(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation);
__LIBC_EXPORT int dosexForkChild(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation);
__LIBC_EXPORT int dosexForkChildAlloc(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg);
__LIBC_EXPORT int dosexForkChildProcess(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg);
__LIBC_EXPORT void dosexForkCleanup(void *pvArg, int rc, __LIBC_FORKCTX enmCtx);

/* The wrappers: the OS/2 call of the same name without Ex, recorded. */
__LIBC_EXPORT APIRET APIENTRY DosAllocMemEx(PPVOID ppv, ULONG cb, ULONG flFlags);
__LIBC_EXPORT APIRET APIENTRY DosAllocSharedMemEx(PPVOID ppv, PCSZ pszName, ULONG cb, ULONG flFlags);
__LIBC_EXPORT APIRET APIENTRY DosGetSharedMemEx(PVOID pv, ULONG flFlags);
__LIBC_EXPORT APIRET APIENTRY DosGetNamedSharedMemEx(PPVOID ppv, PCSZ pszName, ULONG flFlags);
__LIBC_EXPORT APIRET APIENTRY DosFreeMemEx(PVOID pv);
__LIBC_EXPORT APIRET APIENTRY DosCreateMutexSemEx(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState);
__LIBC_EXPORT APIRET APIENTRY DosCreateEventSemEx(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState);
__LIBC_EXPORT APIRET APIENTRY DosOpenMutexSemEx(PCSZ pszName, PHMTX phmtx);
__LIBC_EXPORT APIRET APIENTRY DosOpenEventSemEx(PCSZ pszName, PHEV phev);
__LIBC_EXPORT APIRET APIENTRY DosCloseMutexSemEx(HMTX hmtx);
__LIBC_EXPORT APIRET APIENTRY DosCloseEventSemEx(HEV hev);
__LIBC_EXPORT APIRET APIENTRY DosLoadModuleEx(PSZ pszObject, ULONG cbObject, PCSZ pszModule, PHMODULE phmod);
__LIBC_EXPORT APIRET APIENTRY DosFreeModuleEx(HMODULE hmod);

__END_DECLS

#endif
