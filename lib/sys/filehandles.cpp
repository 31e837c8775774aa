// The descriptor table: lookup and adoption of OS/2 handles, allocation of
// entries (also at numbers that need an OS/2 handle on the null device),
// close, flag changes, growth together with the OS/2 handle limit, and
// start-up.
//
// Every entry carries a reference count in a small head in front of its
// record: the table holds one reference while the entry is in its slot,
// and each transfer call holds one from its lookup (__libc_FHUse) to its
// end. Close takes the entry out of its slot and drops the table's
// reference; whoever drops the last one frees the record, so an entry
// never goes away under a thread that is still reading or writing it.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>
#include <unistd.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/startup_services.h>

#include "sys/filehandles_internal.h"

extern "C" {
unsigned _sys_ino = 0x100000;
int _fmode_bin = 0;
}

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
constexpr unsigned kPreAllocated = 40;
constexpr unsigned kGrowStep = 64;
constexpr unsigned kAutomaticLimit = 10000;
constexpr unsigned kLargestNumber = 65535;
constexpr ULONG kNulOpenMode = OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY;    // 0x41
constexpr ULONG kStateBitsSet = OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NO_CACHE
                                | OPEN_FLAGS_NOINHERIT;                          // 0x7080
constexpr unsigned kCloExec = FD_CLOEXEC << __LIBC_FH_FDFLAGS_SHIFT;

// The head in front of every record.
struct EntryHead {
    unsigned cRefs;        // 0: a free record of the pool
    unsigned fPool;        // the record belongs to gaPreAllocated
};

struct PoolRecord {
    EntryHead Head;
    __libc_FileHandle FH;
};
static_assert(sizeof(__libc_FileHandle) == 32);
static_assert(sizeof(EntryHead) == 8);

PoolRecord gaPreAllocated[kPreAllocated];
unsigned gcPreAllocatedAvail;

}  // namespace

namespace corvx0::fh {

__libc_FileHandle **gpapFHs;
unsigned gcFHs;
_fmutex gmtx;
int gfForkCleanupDone;

// Takes the table's mutex: 0 or a negated errno.
int lock()
{
    unsigned rc = _fmutex_request(&gmtx, _FMR_IGNINT);
    return rc ? -__libc_native2errno(rc) : 0;
}

void unlock()
{
    _fmutex_release(&gmtx);
}

}  // namespace corvx0::fh

namespace {

using namespace corvx0::fh;

EntryHead *headOf(__LIBC_PFH pFH)
{
    return reinterpret_cast<EntryHead *>(reinterpret_cast<char *>(pFH) - sizeof(EntryHead));
}

void setErrnoFrom(int rc)
{
    errno = rc < 0 ? -rc : __libc_native2errno(unsigned(rc));
}

// A record of cb bytes, from the pool when it has the plain size; NULL
// without memory. Mutex held.
__LIBC_PFH newRecordLocked(size_t cb)
{
    if (cb == sizeof(__libc_FileHandle) && gcPreAllocatedAvail) {
        for (PoolRecord &r : gaPreAllocated)
            if (!r.Head.cRefs) {
                gcPreAllocatedAvail--;
                r.Head.cRefs = 1;
                r.Head.fPool = 1;
                return &r.FH;
            }
    }
    EntryHead *pHead = static_cast<EntryHead *>(_hmalloc(sizeof(EntryHead) + cb));
    if (!pHead)
        return nullptr;
    pHead->cRefs = 1;
    pHead->fPool = 0;
    return reinterpret_cast<__LIBC_PFH>(pHead + 1);
}

// Clears an entry nobody references any more and gives its record back.
// Mutex held.
void freeRecordLocked(__LIBC_PFH pFH)
{
    EntryHead *pHead = headOf(pFH);
    __libc_FileSystemInfo *pFsInfo = pFH->pFsInfo;
    char *pszNativePath = pFH->pszNativePath;
    memset(pFH, 0, sizeof(*pFH));
    if (pFsInfo)
        __libc_back_fsInfoObjRelease(pFsInfo);
    if (pszNativePath)
        free(pszNativePath);
    if (pHead->fPool) {
        __atomic_store_n(&pHead->cRefs, 0, __ATOMIC_RELEASE);
        gcPreAllocatedAvail++;
    } else {
        free(pHead);
    }
}

// Drops one reference; the last one frees the record. Mutex held.
void dropLocked(__LIBC_PFH pFH)
{
    if (__atomic_sub_fetch(&headOf(pFH)->cRefs, 1, __ATOMIC_ACQ_REL) == 0)
        freeRecordLocked(pFH);
}

// Grows the table (and the OS/2 limit) for cRequested descriptors, or by
// one step when cRequested is below the current count. Mutex held.
APIRET growLocked(ULONG cRequested)
{
    LONG lDelta = 0;
    ULONG cCurrent = 0;
    if (DosSetRelMaxFH(&lDelta, &cCurrent) != NO_ERROR || cCurrent < gcFHs)
        cCurrent = gcFHs;
    ULONG cNew = cRequested;
    if (cRequested < cCurrent) {
        cNew = cCurrent + kGrowStep;
        if (cNew > kAutomaticLimit) {
            if (gcFHs >= kAutomaticLimit)
                return ERROR_TOO_MANY_OPEN_FILES;
            cNew = kAutomaticLimit;
        }
    }
    lDelta = LONG(cNew - cCurrent);
    ULONG cNow = 0;
    if (APIRET rc = DosSetRelMaxFH(&lDelta, &cNow); rc != NO_ERROR)
        return rc;
    if (cNow < cNew) {
        if (APIRET rc = DosSetMaxFH(cNew); rc != NO_ERROR)
            return rc;
        cNow = cNew;
    }
    if (cNow > gcFHs) {
        void *pv = _hrealloc(gpapFHs, cNow * sizeof(gpapFHs[0]));
        if (!pv)
            return ERROR_NOT_ENOUGH_MEMORY;
        gpapFHs = static_cast<__libc_FileHandle **>(pv);
        memset(gpapFHs + gcFHs, 0, (cNow - gcFHs) * sizeof(gpapFHs[0]));
        gcFHs = cNow;
    }
    return NO_ERROR;
}

int allocateLocked(int fh, unsigned fFlags, size_t cb, const __libc_FileHandleOperations *pOps, __LIBC_PFH *ppFH,
                   int *pfh);

// Finds (or adopts) the entry of fh: 0 or a negated errno. Mutex held.
int lookupLocked(int fh, __LIBC_PFH *ppFH)
{
    if (unsigned(fh) >= gcFHs && unsigned(fh) <= kLargestNumber) {
        LONG lDelta = 0;
        ULONG cLimit = 0;
        if (DosSetRelMaxFH(&lDelta, &cLimit) == NO_ERROR && cLimit != gcFHs)
            growLocked(cLimit);
    }
    if (fh < 0 || unsigned(fh) >= gcFHs)
        return -EBADF;
    if (__LIBC_PFH pFH = gpapFHs[fh]) {
        *ppFH = pFH;
        return 0;
    }
    ULONG ulType = 0, fulAttr = 0, fulState = 0;
    if (SafeDosQueryHType(HFILE(fh), &ulType, &fulAttr) != NO_ERROR
        || SafeDosQueryFHState(HFILE(fh), &fulState) != NO_ERROR)
        return -EBADF;
    unsigned fKind, Dev;
    __libc_back_ioKindOfType(ulType, fulAttr, &fKind, &Dev);
    unsigned fAccess = fulState & 3;
    unsigned fFlags = fKind | (fAccess == 3 ? O_RDWR : fAccess);
    if (!_fmode_bin)
        fFlags |= O_TEXT;
    if (fulState & OPEN_FLAGS_NOINHERIT)
        fFlags |= O_NOINHERIT | kCloExec;
    __LIBC_PFH pFH;
    if (int rc = allocateLocked(fh, fFlags, sizeof(__libc_FileHandle), nullptr, &pFH, nullptr); rc != 0)
        return -__libc_native2errno(unsigned(rc));
    pFH->Dev = Dev;
    *ppFH = pFH;
    return 0;
}

// Opens "\DEV\NUL" for a number of its own, growing the table while the
// process is out of handles.
APIRET openNulLocked(HFILE *phFile)
{
    for (;;) {
        ULONG ulAction = 0;
        APIRET rc = SafeDosOpen("\\DEV\\NUL", phFile, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                                kNulOpenMode, nullptr);
        if (rc != ERROR_TOO_MANY_OPEN_FILES)
            return rc;
        if (APIRET rc2 = growLocked(0); rc2 != NO_ERROR)
            return rc;
    }
}

int allocateLocked(int fh, unsigned fFlags, size_t cb, const __libc_FileHandleOperations *pOps, __LIBC_PFH *ppFH,
                   int *pfh)
{
    if (ppFH)
        *ppFH = nullptr;
    if (pfh)
        *pfh = -1;
    if (cb < sizeof(__libc_FileHandle))
        cb = sizeof(__libc_FileHandle);
    __LIBC_PFH pFH = newRecordLocked(cb);
    if (!pFH) {
        errno = ENOMEM;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    memset(pFH, 0, cb);
    pFH->fFlags = fFlags;
    pFH->iLookAhead = -1;
    pFH->pOps = pOps;
    if (++_sys_ino == 0)
        ++_sys_ino;
    pFH->Inode = static_cast<unsigned long long>(static_cast<long long>(static_cast<int>(_sys_ino)));

    APIRET rc = NO_ERROR;
    HFILE hNul = HFILE(-1);
    if (fh == -1) {
        __LIBC_ASSERTM(kGroup, pOps, "cannot open a non-standard handle without giving pOps!\n");
        rc = openNulLocked(&hNul);
        if (rc == NO_ERROR) {
            fh = int(hNul);
            if (unsigned(fh) >= gcFHs)
                rc = growLocked(ULONG(fh) + 1);
        }
    } else {
        if (unsigned(fh) >= gcFHs)
            rc = growLocked(ULONG(fh) + 1);
        __LIBC_PFH pPrev = rc == NO_ERROR ? gpapFHs[fh] : nullptr;
        if (pPrev && pPrev->pOps && pPrev->pOps->pfnClose) {
            if (int rcClose = pPrev->pOps->pfnClose(pPrev, fh); rcClose != 0) {
                freeRecordLocked(pFH);
                setErrnoFrom(rcClose);
                return rcClose;
            }
        }
        if (rc == NO_ERROR && pOps) {
            HFILE hNew;
            rc = openNulLocked(&hNew);
            if (rc == NO_ERROR && hNew != HFILE(fh)) {
                HFILE hTarget = HFILE(fh);
                rc = SafeDosDupHandle(hNew, &hTarget);
                DosClose(hNew);
            }
        }
        if (rc == NO_ERROR && pPrev) {
            gpapFHs[fh] = nullptr;
            dropLocked(pPrev);
        }
    }
    if (rc != NO_ERROR) {
        freeRecordLocked(pFH);
        if (hNul != HFILE(-1))
            DosClose(hNul);
        errno = __libc_native2errno(rc);
        return int(rc);
    }
    gpapFHs[fh] = pFH;
    if (ppFH)
        *ppFH = pFH;
    if (pfh)
        *pfh = fh;
    return 0;
}

}  // namespace

extern "C" {

void __libc_back_ioKindOfType(ULONG ulType, ULONG fulAttr, unsigned *pfKind, unsigned *pDev)
{
    switch (ulType & 0xFF) {
    case HANDTYPE_DEVICE:
        *pfKind = F_DEV;
        *pDev = fulAttr & 1   ? 0x6301
                : fulAttr & 2 ? 0x6302
                : fulAttr & 4 ? 0x6304
                : fulAttr & 8 ? 0x6308
                              : 0x6300;
        return;
    case HANDTYPE_PIPE:
        *pfKind = F_PIPE;
        *pDev = 0x7000;
        return;
    default:
        *pfKind = F_FILE;
        *pDev = 0;
    }
}

int __libc_FHEx(int fh, __LIBC_PFH *ppFH)
{
    if (unsigned(fh) > kLargestNumber)
        return -EBADF;
    if (int rc = lock(); rc != 0)
        return rc;
    int rc = lookupLocked(fh, ppFH);
    unlock();
    return rc;
}

__LIBC_PFH __libc_FH(int fh)
{
    __LIBC_PFH pFH;
    if (int rc = __libc_FHEx(fh, &pFH); rc != 0) {
        errno = -rc;
        return nullptr;
    }
    return pFH;
}

int __libc_FHUse(int fh, __LIBC_PFH *ppFH)
{
    if (unsigned(fh) > kLargestNumber)
        return -EBADF;
    if (int rc = lock(); rc != 0)
        return rc;
    int rc = lookupLocked(fh, ppFH);
    if (rc == 0)
        __atomic_add_fetch(&headOf(*ppFH)->cRefs, 1, __ATOMIC_RELAXED);
    unlock();
    return rc;
}

void __libc_FHUnuse(__LIBC_PFH pFH)
{
    // Only a closed entry can lose its last reference here, and nobody can
    // find it any more, so the mutex is needed only for the pool.
    if (__atomic_sub_fetch(&headOf(pFH)->cRefs, 1, __ATOMIC_ACQ_REL) == 0) {
        if (lock() == 0) {
            freeRecordLocked(pFH);
            unlock();
        }
    }
}

int __libc_FHAllocate(int fh, unsigned fFlags, size_t cb, const __libc_FileHandleOperations *pOps, __LIBC_PFH *ppFH,
                      int *pfh)
{
    if (int rc = lock(); rc != 0) {
        if (ppFH)
            *ppFH = nullptr;
        if (pfh)
            *pfh = -1;
        errno = -rc;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    int rc = allocateLocked(fh, fFlags, cb, pOps, ppFH, pfh);
    unlock();
    return rc;
}

int __libc_FHClose(int fh)
{
    if (unsigned(fh) > kLargestNumber) {
        errno = EBADF;
        return -1;
    }
    if (int rc = lock(); rc != 0) {
        errno = -rc;
        return -1;
    }
    __LIBC_PFH pFH;
    if (lookupLocked(fh, &pFH) != 0) {
        unlock();
        errno = EBADF;
        return -1;
    }
    int rc = 0;
    if (pFH->pOps && pFH->pOps->pfnClose) {
        rc = pFH->pOps->pfnClose(pFH, fh);
        if (rc != 0 && rc != ERROR_INVALID_HANDLE && rc != -EBADF && rc != -ENOTSOCK) {
            unlock();
            setErrnoFrom(rc);
            return rc;
        }
    }
    if (APIRET rc2 = DosClose(HFILE(fh)); rc2 != NO_ERROR) {
        // A program may have closed the handle behind the table's back.
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_FHClose", "DosClose(%d) -> rc2=%d (rc=%d)\n", fh,
                      int(rc2), rc);
        if (!pFH->pOps && rc2 != ERROR_INVALID_HANDLE) {
            unlock();
            errno = __libc_native2errno(rc2);
            return int(rc2);
        }
    }
    gpapFHs[fh] = nullptr;
    dropLocked(pFH);
    unlock();
    return 0;
}

int __libc_FHSetFlags(__LIBC_PFH pFH, int fh, unsigned fFlags)
{
    __LIBC_ASSERTM(kGroup, ((fFlags & O_NOINHERIT) != 0) == ((fFlags & (FD_CLOEXEC << __LIBC_FH_FDFLAGS_SHIFT)) != 0),
                   "((fFlags & O_NOINHERIT) != 0) == ((fFlags & (FD_CLOEXEC << __LIBC_FH_FDFLAGS_SHIFT)) != 0)");
    ULONG fulState = 0;
    if (APIRET rc = SafeDosQueryFHState(HFILE(fh), &fulState); rc != NO_ERROR)
        return -__libc_native2errno(rc);
    bool fNoInheritNow = (pFH->fFlags & __LIBC_FH_NOINHERIT_MASK) != 0;
    if (fNoInheritNow != ((fulState & OPEN_FLAGS_NOINHERIT) != 0))
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_FHSetFlags",
                      "Inherit flags are out of sync for file hFile %d (%#x)! fulState=%08lx fFlags=%08x\n", fh, fh,
                      fulState, pFH->fFlags);
    ULONG fulNew = (fulState & ~ULONG(OPEN_FLAGS_NOINHERIT)) | ((fFlags & kCloExec) ? OPEN_FLAGS_NOINHERIT : 0);
    if (fulNew != fulState) {
        if (APIRET rc = DosSetFHState(HFILE(fh), fulNew & kStateBitsSet); rc != NO_ERROR)
            return -__libc_native2errno(rc);
    }
    __atomic_exchange_n(&pFH->fFlags, fFlags, __ATOMIC_SEQ_CST);
    return 0;
}

int __libc_FHEnsureHandles(int fh)
{
    if (lock() != 0)
        return -1;
    APIRET rc = unsigned(fh) >= gcFHs ? growLocked(ULONG(fh) + 1) : NO_ERROR;
    unlock();
    return int(rc);
}

int __libc_FHMoreHandles(void)
{
    if (lock() != 0)
        return -1;
    APIRET rc = growLocked(0);
    unlock();
    return int(rc);
}

int __libc_fhInit(void)
{
    if (gcFHs) {
        __LIBC_ASSERTM(kGroup, !gcFHs, "already initialized!\n");
        return 0;
    }
    if (unsigned rc = _fmutex_create2(&gmtx, _FMC_MUST_COMPLETE, "LIBC SYS Filehandle Mutex"); rc != 0)
        return int(rc);
    LONG lDelta = 0;
    ULONG cLimit = 0;
    if (APIRET rc = DosSetRelMaxFH(&lDelta, &cLimit); rc != NO_ERROR) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_fhInit",
                      "DosSetRelMaxFH failed with rc=%d when querying current values\n", int(rc));
        cLimit = 20;
    }
    unsigned cFHs = (cLimit + 3) & ~3U;
    gpapFHs = static_cast<__libc_FileHandle **>(_hcalloc(cFHs, sizeof(gpapFHs[0])));
    if (!gpapFHs)
        return -1;
    gcFHs = cFHs;
    gcPreAllocatedAvail = kPreAllocated;
    // A spawned child's descriptors from its parent, at their numbers.
    if (auto *pInherit = static_cast<const __LIBC_SPMINHERIT *>(__libc_spmInheritRequest())) {
        size_t cbBlock = __libc_spmInheritSize();
        if (cbBlock < sizeof(*pInherit) || pInherit->pFHBundles)
            corvx0::fh::adoptInherited(pInherit, cbBlock);
        __libc_spmInheritRelease();
    }
    // The standard handles get their entries from the start.
    for (int fh = 0; fh < 3 && ULONG(fh) < cLimit; fh++) {
        __LIBC_PFH pFH;
        if (lock() == 0) {
            lookupLocked(fh, &pFH);
            unlock();
        }
    }
    return 0;
}

}  // extern "C"
