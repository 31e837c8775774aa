/* Memory: private and shared memory objects, their pages and attributes,
   and thread-local memory. */
#ifndef OS2_MEMORY_H
#define OS2_MEMORY_H

#include <os2/types.h>

OS2_EXTERN_C_BEGIN

/* Page attributes (DosAllocMem, DosSetMem, DosQueryMem). */
#define PAG_READ           0x00000001UL
#define PAG_WRITE          0x00000002UL
#define PAG_EXECUTE        0x00000004UL
#define PAG_GUARD          0x00000008UL
#define PAG_COMMIT         0x00000010UL
#define PAG_DECOMMIT       0x00000020UL
#define PAG_DEFAULT        0x00000400UL   /* DosSetMem: commit with the object's attributes */
#define PAG_SHARED         0x00002000UL   /* DosQueryMem: a shared object */
#define PAG_FREE           0x00004000UL   /* DosQueryMem: no object */
#define PAG_BASE           0x00010000UL   /* DosQueryMem: the first page of an object */

/* Object attributes (DosAllocMem, DosAllocSharedMem). */
#define OBJ_TILE           0x00000040UL   /* below the 512 MB line */
#define OBJ_PROTECTED      0x00000080UL
#define OBJ_GETTABLE       0x00000100UL   /* DosGetSharedMem may give access */
#define OBJ_GIVEABLE       0x00000200UL   /* DosGiveSharedMem may give access */
#define OBJ_ANY            0x00000400UL   /* anywhere, above the 512 MB line first */

#define fPERM              (PAG_READ | PAG_WRITE | PAG_EXECUTE)
#define fSHARE             (OBJ_GETTABLE | OBJ_GIVEABLE)
#define fALLOC             (OBJ_TILE | PAG_COMMIT | fPERM | PAG_GUARD | OBJ_ANY)
#define fALLOCSHR          (OBJ_TILE | PAG_COMMIT | fPERM | PAG_GUARD | fSHARE | OBJ_ANY)
#define fGETNMSHR          (fPERM)
#define fGETSHR            (fPERM)
#define fGIVESHR           (fPERM)
#define fSET               (PAG_COMMIT | PAG_DECOMMIT | PAG_DEFAULT | fPERM | PAG_GUARD)

/* The prefix of shared-memory names. */
#define OS2_SHAREMEM_PREFIX "\\SHAREMEM\\"

OS2API APIRET APIENTRY DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag);
OS2API APIRET APIENTRY DosFreeMem(PVOID pb);
OS2API APIRET APIENTRY DosSetMem(PVOID pb, ULONG cb, ULONG flag);
OS2API APIRET APIENTRY DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag);

OS2API APIRET APIENTRY DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
OS2API APIRET APIENTRY DosGetNamedSharedMem(PPVOID ppb, PCSZ pszName, ULONG flag);
OS2API APIRET APIENTRY DosGetSharedMem(PVOID pb, ULONG flag);
OS2API APIRET APIENTRY DosGiveSharedMem(PVOID pb, PID pid, ULONG flag);

/* Not an OS/2 call: gives the pages of [pb, pb + cb) their memory at once,
   for a caller about to write every one of them (one request instead of a
   fault per page). The contents do not change. ERROR_INVALID_ADDRESS when
   some page is not writable or the host has no such request; the pages
   are then given their memory as they are written, as before. */
OS2API APIRET APIENTRY os2PrepareWrite(PVOID pb, ULONG cb);

/* Thread-local memory: cb words, the same address in every thread with
   contents of each thread's own. */
OS2API APIRET APIENTRY DosAllocThreadLocalMemory(ULONG cb, PULONG *p);
OS2API APIRET APIENTRY DosFreeThreadLocalMemory(PULONG p);

/* Thread-local words are handed out at their addresses in the main
   thread's block, which starts here; every thread's block has them at the
   same offset, and FS holds the base of the calling thread's block. The
   words are read and written only through these accessors: one
   FS-relative load or store each. */
#define OS2_TLM_BLOCK_BASE 0x00010000UL

static inline ULONG os2TlmGet(const ULONG *p)
{
    ULONG v;
    __asm__ __volatile__("movl %%fs:(%1), %0" : "=r"(v) : "r"((ULONG)p - OS2_TLM_BLOCK_BASE));
    return v;
}

static inline void os2TlmSet(ULONG *p, ULONG v)
{
    __asm__ __volatile__("movl %1, %%fs:(%0)" : : "r"((ULONG)p - OS2_TLM_BLOCK_BASE), "ri"(v) : "memory");
}

static inline PVOID os2TlmGetPointer(const ULONG *p) { return (PVOID)os2TlmGet(p); }
static inline void os2TlmSetPointer(ULONG *p, PVOID v) { os2TlmSet(p, (ULONG)v); }

OS2_EXTERN_C_END

#endif
