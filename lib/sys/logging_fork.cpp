// The log across fork: the child's own log handle and mutex take the
// parent's numbers before the parent's data replaces the child's, so that
// the copied default instance stays valid in the child.
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/os2calls.h>

#include "sys/logging_internal.h"

namespace corvx0::log {

namespace {

constexpr const char kRelocate[] = "__libc_logForkChildRelocate";
// Mutex handles whose low word is this or more are never reached by
// creating private mutexes one after another.
constexpr ULONG kHighestMutexSlot = 0x3000;
constexpr unsigned kParkChunk = 128;
// The state bits a relocated handle keeps, and no inheritance.
constexpr ULONG kKeptStateBits = OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NO_CACHE
                                 | OPEN_FLAGS_NOINHERIT;

void relocateFile(Instance *pInst, HFILE hParent)
{
    HFILE hOld = pInst->hFile;
    HFILE hNew = hParent;
    APIRET rc = SafeDosDupHandle(hOld, &hNew);
    if (rc == ERROR_TOO_MANY_OPEN_FILES) {
        DosSetMaxFH(hParent + 1);
        hNew = hParent;
        rc = SafeDosDupHandle(hOld, &hNew);
    }
    if (rc != NO_ERROR) {
        __libc_LogError(0, nullptr, __LIBC_LOG_GRP_ALWAYS, kRelocate, __FILE__, __LINE__,
                        "DosDupHandle(%ld, %ld) -> %ld\n", hOld, hParent, rc);
        return;
    }
    ULONG fState = 0;
    rc = SafeDosQueryFHState(hNew, &fState);
    if (rc == NO_ERROR)
        rc = DosSetFHState(hNew, (fState & kKeptStateBits) | OPEN_FLAGS_NOINHERIT);
    if (rc == NO_ERROR)
        __libc_LogMsg(0, nullptr, __LIBC_LOG_GRP_ALWAYS, kRelocate,
                      "Successfully relocated the log handle from %ld to %ld\n", hOld, hNew);
    else
        __libc_LogMsg(0, nullptr, __LIBC_LOG_GRP_ALWAYS, kRelocate,
                      "Failed to modify the inherit flag of %ld. rc=%ld. fulFlags=%lx\n", hNew, rc, fState);
    DosClose(hOld);
    pInst->hFile = hNew;
}

// Creates private mutexes one after another until the parent's number
// comes back, parking the lower ones in chunks on the stack; closes what
// it parked on the way back. Returns the result of the last creation, or
// ERROR_INVALID_HANDLE when the numbers went past the parent's.
APIRET createMutexAt(HMTX hmtxWanted)
{
    HMTX ahmtxParked[kParkChunk];
    unsigned cParked = 0;
    APIRET rc = ERROR_INVALID_HANDLE;
    for (;;) {
        HMTX hmtx = 0;
        rc = DosCreateMutexSem(nullptr, &hmtx, 0, FALSE);
        if (rc != NO_ERROR)
            break;
        if (hmtx == hmtxWanted)
            break;
        if (hmtx > hmtxWanted) {
            DosCloseMutexSem(hmtx);
            rc = ERROR_INVALID_HANDLE;
            break;
        }
        ahmtxParked[cParked++] = hmtx;
        if (cParked == kParkChunk) {
            rc = createMutexAt(hmtxWanted);
            break;
        }
    }
    while (cParked)
        DosCloseMutexSem(ahmtxParked[--cParked]);
    return rc;
}

void relocateMutex(Instance *pInst, HMTX hmtxParent)
{
    APIRET rc = ERROR_INVALID_HANDLE;
    if ((hmtxParent & 0xFFFF) < kHighestMutexSlot) {
        rc = createMutexAt(hmtxParent);
        if (rc == NO_ERROR) {
            HMTX hmtxOld = pInst->hmtx;
            __libc_LogMsg(0, nullptr, __LIBC_LOG_GRP_ALWAYS, kRelocate,
                          "Successfully relocated the log mutex from %ld to %ld\n", hmtxOld, hmtxParent);
            pInst->hmtx = hmtxParent;
            DosCloseMutexSem(hmtxOld);
        }
    }
    if (pInst->hmtx != hmtxParent)
        __libc_LogMsg(0, nullptr, __LIBC_LOG_GRP_ALWAYS, kRelocate,
                      "Failed to relocate the mutex.  parent=%#lx child=%#lx rc=%ld\n", hmtxParent, pInst->hmtx, rc);
}

}  // namespace

}  // namespace corvx0::log

using namespace corvx0::log;

// Both are exported so that they can be tested without the fork engine.
extern "C" {

__LIBC_EXPORT int __libc_logForkChildRelocate(__LIBC_PFORKHANDLE pForkHandle, void *pvArg, size_t cbArg)
{
    if (cbArg != sizeof(Instance))
        return 0;
    const Instance parent = *static_cast<const Instance *>(pvArg);
    Instance *pInst = defaultInstance();
    if (!pInst)
        return 0;
    if (parent.hFile != pInst->hFile)
        relocateFile(pInst, parent.hFile);
    if (parent.hmtx && pInst->hmtx && parent.hmtx != pInst->hmtx)
        relocateMutex(pInst, parent.hmtx);
    return 0;
}

__LIBC_EXPORT int __libc_logForkParent(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    Instance *pInst = currentDefault();
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT || !pInst)
        return 0;
    Instance copy = *pInst;
    return pForkHandle->pfnInvoke(pForkHandle, __libc_logForkChildRelocate, &copy, sizeof(copy));
}

}  // extern "C"

__LIBC_FORK_PARENT1(__libc_logForkParent, 0xFFFFFFF0);
