// The library's OS/2 call wrappers, tracked-resource wrappers and registry
// as a host driver reaches them.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>

#include <cstddef>

extern "C" {
APIRET APIENTRY SafeDosOpen(PCSZ, PHFILE, PULONG, ULONG, ULONG, ULONG, ULONG, PEAOP2);
APIRET APIENTRY SafeDosQueryFHState(HFILE, PULONG);
APIRET APIENTRY SafeDosQueryHType(HFILE, PULONG, PULONG);
APIRET APIENTRY SafeDosDupHandle(HFILE, PHFILE);
APIRET APIENTRY SafeDosQueryCp(ULONG, PULONG, PULONG);
APIRET APIENTRY SafeDosQueryCtryInfo(ULONG, PCOUNTRYCODE, PCOUNTRYINFO, PULONG);
APIRET APIENTRY SafeDosOpenL(PCSZ, PHFILE, PULONG, LONGLONG, ULONG, ULONG, ULONG, PEAOP2);
APIRET APIENTRY SafeDosQueryNPHState(HPIPE, PULONG);
APIRET APIENTRY SafeDosSetFilePtr(HFILE, LONG, ULONG, PULONG);
APIRET APIENTRY SafeDosSetFilePtrL(HFILE, LONGLONG, ULONG, PLONGLONG);
APIRET APIENTRY SafeDosCreatePipe(PHFILE, PHFILE, ULONG);
APIRET APIENTRY SafeDosSetDateTime(PDATETIME);
APIRET APIENTRY SafeDosEnumAttribute(ULONG, CPVOID, ULONG, PVOID, ULONG, PULONG, ULONG);
APIRET APIENTRY SafeDosWaitNPipe(PCSZ, ULONG);
APIRET APIENTRY SafeDosForceDelete(PCSZ);
void *_lmalloc(size_t);
void _std_free(void *);

ULONG _libc_32to16(void *);
void *_libc_16to32(ULONG);
ULONG _libc_thunk1(const void *, ULONG);
USHORT DosSetSigHandler(PTR16, PTR16 *, PUSHORT, USHORT, USHORT);
USHORT DosFlagProcess(USHORT, USHORT, USHORT, USHORT);
USHORT KbdGetStatus(PKBDINFO, USHORT);
USHORT VioGetMode(PVIOMODEINFO, USHORT);

// The registry's record as the library lays it out.
struct DosExEntry {
    DosExEntry *pNext;
    // au[0] is the key: address, semaphore handle or module handle. The rest depends on the kind:
    // kMemAlloc keeps the requested size and the flags, kMemOpen the access flags, kMutexCreate
    // the attributes and, in the low 16 bits of au[2], the initial state, and kLoadModule the load
    // count.
    ULONG au[3];
};
// Kinds run from 1 to 7. The registry calls refuse 0 and 8, and the values also index the per-pool
// list heads, so their order must not change.
enum : int { kMemAlloc = 1, kMemOpen, kMutexCreate, kMutexOpen, kEventCreate, kEventOpen, kLoadModule };
constexpr ULONG OBJ_LOCATION = 0x01000000;
// Asks DosAllocMemEx to record the object so that a fork can carry it over. Without the flag no
// record is made, and the flag itself is not kept in the record.
constexpr ULONG OBJ_FORK = 0x02000000;

extern volatile ULONG __libc_gcbDosExMemAlloc;
// The record comes back with key 0, and the caller fills in au[0]. An unknown kind gives null.
DosExEntry *__libc_dosexAlloc(int);
// Gives -1 when no record has the key, otherwise the result of releasing the resource itself.
int __libc_dosexFree(int, ULONG);
DosExEntry *__libc_dosexFind(int, ULONG);
void __libc_dosexRelease(DosExEntry *);
void __libc_dosexGetMemStats(size_t *, size_t *);

APIRET APIENTRY DosAllocMemEx(PPVOID, ULONG, ULONG);
APIRET APIENTRY DosAllocSharedMemEx(PPVOID, PCSZ, ULONG, ULONG);
APIRET APIENTRY DosGetSharedMemEx(PVOID, ULONG);
APIRET APIENTRY DosGetNamedSharedMemEx(PPVOID, PCSZ, ULONG);
APIRET APIENTRY DosFreeMemEx(PVOID);
APIRET APIENTRY DosCreateMutexSemEx(PCSZ, PHMTX, ULONG, BOOL32);
APIRET APIENTRY DosCreateEventSemEx(PCSZ, PHEV, ULONG, BOOL32);
APIRET APIENTRY DosOpenMutexSemEx(PCSZ, PHMTX);
APIRET APIENTRY DosOpenEventSemEx(PCSZ, PHEV);
APIRET APIENTRY DosCloseMutexSemEx(HMTX);
APIRET APIENTRY DosCloseEventSemEx(HEV);
APIRET APIENTRY DosLoadModuleEx(PSZ, ULONG, PCSZ, PHMODULE);
APIRET APIENTRY DosFreeModuleEx(HMODULE);

// The fork handle's services the registry uses, at their offsets.
struct ForkHandle {
    unsigned uVersion;
    int pidParent, pidChild;
    unsigned cb;
    unsigned long hmtx, hevParent, hevChild;
    unsigned cmsecTimeout;
    void *pfnDoFork;
    // Nine four-byte fields take 36 bytes and this padding 220, which puts pfnDuplicatePages at
    // offset 256.
    unsigned auReserved[55];
    int (*pfnDuplicatePages)(ForkHandle *, void *, void *, unsigned);
    int (*pfnInvoke)(ForkHandle *, int (*)(ForkHandle *, void *, size_t), void *, size_t);
    int (*pfnFlush)(ForkHandle *);
    int (*pfnCompletionCallback)(ForkHandle *, void (*)(void *, int, int), void *, int);
    void (*apfn[60])(void);
    unsigned auTail[16];
};
// The kForkExecParent stage must come first. If it succeeds, other threads' recordings wait until
// the kForkForkParent stage or the completion callback. If it fails, the registry is released at
// once.
int dosexForkParent(ForkHandle *, int);
int dosexForkChild(ForkHandle *, int);
int dosexForkChildAlloc(ForkHandle *, void *, size_t);
int dosexForkChildProcess(ForkHandle *, void *, size_t);
void dosexForkCleanup(void *, int, int);
}

constexpr int kForkExecParent = 0x10;
constexpr int kForkForkParent = 0x30;
constexpr int kForkForkChild = 0x40;

// Memory below or above the 512 MB line.
inline char *allocArea(bool fHigh, ULONG cb = 0x10000)
{
    PVOID pv = nullptr;
    // EXPECT rather than ASSERT, because the function returns a value; a failed allocation is
    // reported and the caller still gets the pointer.
    EXPECT_EQ(DosAllocMem(&pv, cb, PAG_COMMIT | PAG_READ | PAG_WRITE | (fHigh ? OBJ_ANY : 0)), NO_ERROR);
    EXPECT_EQ((ULONG)pv >= 0x20000000, fHigh) << pv;
    return static_cast<char *>(pv);
}
