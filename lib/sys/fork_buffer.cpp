// The fork handle's packet buffer: the primitives that fill it, hand it
// to the other process and apply what the other process sent, the
// services that fork callbacks call (invoke, flush, completion
// callbacks), and the handle's creation, opening and closing.
//
// The handle is sized for the largest exchange but allocated reserved: its
// pages are committed as the buffer fills, the front (head and packets)
// upwards and the completion callbacks' table downwards from the end, so a
// fork takes host memory for what it sends and not for the whole handle.
// Only the process holding the buffer commits; the other one sees the new
// pages at its first touch. Once the other side runs, the packets go in
// rounds that end within the handle's first kRoundBytes, so that a large
// exchange reuses those pages round after round (a handed-over round
// costs far less than fresh pages); only a packet larger than a round
// takes more of the buffer.
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <os2/process.h>
#include <os2/semaphore.h>
#include <os2/sysinfo.h>
#include <PellanLIBC/error_mapping.h>
#include <stdint.h>
#include <string.h>

#include "sys/fork_internal.h"

__LIBC_PFORKHANDLE g_pForkHandle;

namespace {

constexpr unsigned kTimeout = 30000;
constexpr unsigned kPeerCheckMs = 100;
constexpr unsigned kBufferAlign = 32;
constexpr unsigned kHandleGranularity = 0x10000;
constexpr uintptr_t kCommitFirst = 0x10000;
constexpr uintptr_t kCommitStepMax = 0x40000;
constexpr uintptr_t kRoundBytes = 0x80000;

PID ownPid()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return pPib->pib_ulpid;
}

HEV ownEvent(__LIBC_PFORKHANDLE h, ForkSide enmSide)
{
    return enmSide == ForkSide::Parent ? h->hevParent : h->hevChild;
}

HEV otherEvent(__LIBC_PFORKHANDLE h, ForkSide enmSide)
{
    return enmSide == ForkSide::Parent ? h->hevChild : h->hevParent;
}

int semError(APIRET rc)
{
    return -__libc_native2errno(rc);
}

char *bufferEnd(__LIBC_PFORKHANDLE h)
{
    return static_cast<char *>(h->pBuf) + h->cbBuf;
}

int applyDuplicate(__LIBC_PFORKPKGHDR pHdr)
{
    unsigned fExpected = pHdr->u.Duplicate.fFlags & __LIBC_FORK_FLAGS_ATTRIBUTES;
    bool fSync = pHdr->u.Duplicate.fFlags & __LIBC_FORK_FLAGS_SYNC_ATTRIBS;
    char *p = reinterpret_cast<char *>(&pHdr->u.Duplicate + 1);
    char *pEnd = reinterpret_cast<char *>(pHdr) + pHdr->cb;
    while (p < pEnd) {
        auto *pChunk = reinterpret_cast<PFORKPGCHUNK>(p);
        // Only the attribute bits: the free, shared and base bits of the
        // sender's query are no request.
        unsigned fAttribs = pChunk->fFlags & __LIBC_FORK_FLAGS_ATTRIBUTES;
        // Pages this call commits are fresh, all zero.
        bool fFresh = false;
        if (fSync && fAttribs != fExpected) {
            APIRET rc = DosSetMem(reinterpret_cast<void *>(pChunk->pv), pChunk->cbVirt, fAttribs);
            fFresh = rc == NO_ERROR && (fAttribs & PAG_COMMIT);
            if (rc != NO_ERROR && (fAttribs & PAG_COMMIT))
                rc = DosSetMem(reinterpret_cast<void *>(pChunk->pv), pChunk->cbVirt, fAttribs & ~PAG_COMMIT);
            if (rc != NO_ERROR) {
                FORK_ASSERTM(rc == NO_ERROR, "DosSetMem(%p, %08x, %08lx) failed with rc=%d\n",
                             reinterpret_cast<void *>(pChunk->pv), pChunk->cbVirt, fAttribs, rc);
                return semError(rc);
            }
        }
        char *pData = p + sizeof(*pChunk) + pChunk->offData;
        if (pChunk->cb)
            forkPlacePages(reinterpret_cast<void *>(pChunk->pv), pData, pChunk->cb, fFresh);
        p = pData + pChunk->cb;
    }
    return 0;
}

void logCloseFailure(APIRET rc, const char *pszFormat, unsigned long h)
{
    if (rc != NO_ERROR)
        FORK_LOG(pszFormat, h, rc);
}

// The memory of the last handle a parent closed, kept for its next fork:
// its committed pages (and their host room) serve again, so forks in a row
// take no fresh pages for the buffer. A process started by fork has a copy
// of the record that is not its own (pid).
struct SpareHandle {
    void *pv;
    size_t cb;
    PID pid;
    unsigned offFront, offBack;
};
SpareHandle gSpare;

// The spare of this process, taken for a handle of cb bytes; one of
// another size goes.
void *takeSpare(size_t cb, unsigned *poffFront, unsigned *poffBack)
{
    SpareHandle spare = gSpare;
    gSpare = SpareHandle{};
    if (!spare.pv || spare.pid != ownPid())
        return nullptr;
    if (spare.cb != cb) {
        DosFreeMem(spare.pv);
        return nullptr;
    }
    *poffFront = spare.offFront;
    *poffBack = spare.offBack;
    return spare.pv;
}

}  // namespace

ForkSide forkOwnSide(__LIBC_PFORKHANDLE pForkHandle)
{
    return PID(pForkHandle->pidParent) == ownPid() ? ForkSide::Parent : ForkSide::Child;
}

int forkBufCommit(__LIBC_PFORKHANDLE h, const void *pvFrom, const void *pvTo)
{
    uintptr_t uBase = uintptr_t(h);
    uintptr_t uFront = uBase + h->auReserved[kForkReservedCommitFront];
    uintptr_t uBack = uBase + h->auReserved[kForkReservedCommitBack];
    uintptr_t uFrom = uintptr_t(pvFrom) > uFront ? uintptr_t(pvFrom) : uFront;
    uintptr_t uTo = uintptr_t(pvTo) < uBack ? uintptr_t(pvTo) : uBack;
    if (uFrom >= uTo)
        return 0;
    uintptr_t uStart = uFront, uEnd = uBack;
    if (uFrom - uFront <= uBack - uTo) {
        // The front grows by what it holds (up to a step), so that a filling
        // buffer commits a few times and the other side's view catches up
        // as few times.
        uintptr_t cbStep = uFront - uBase < kCommitStepMax ? uFront - uBase : kCommitStepMax;
        uintptr_t uWant = uFront + cbStep > uTo ? uFront + cbStep : uTo;
        uWant = (uWant + kForkPage - 1) & ~uintptr_t(kForkPage - 1);
        if (uWant < uBack)
            uEnd = uWant;
    } else {
        uintptr_t uWant = uFrom & ~uintptr_t(kForkPage - 1);
        if (uWant > uFront)
            uStart = uWant;
    }
    APIRET rc = DosSetMem(reinterpret_cast<void *>(uStart), ULONG(uEnd - uStart), PAG_COMMIT | PAG_DEFAULT);
    if (rc != NO_ERROR) {
        FORK_LOG("Committing %#x bytes of the fork handle at %p failed rc=%d\n", unsigned(uEnd - uStart),
                 reinterpret_cast<void *>(uStart), rc);
        return -ENOMEM;
    }
    if (uStart == uFront)
        h->auReserved[kForkReservedCommitFront] = unsigned(uEnd - uBase);
    else
        h->auReserved[kForkReservedCommitBack] = unsigned(uStart - uBase);
    return 0;
}

void forkBufReset(__LIBC_PFORKHANDLE h)
{
    h->pBufCur = h->pBuf;
    h->cbBufLeft = h->cbBuf - kForkPacketMin;
    uintptr_t uRoundEnd = uintptr_t(h) + kRoundBytes;
    if (h->fFlushable && uintptr_t(bufferEnd(h)) > uRoundEnd)
        h->cbBufLeft = unsigned(uRoundEnd - uintptr_t(h->pBuf)) - kForkPacketMin;
}

__LIBC_PFORKPKGHDR forkBufPacket(__LIBC_PFORKHANDLE h, __LIBC_FORKPKGTYPE enmType, unsigned cb)
{
    auto *pHdr = static_cast<__LIBC_PFORKPKGHDR>(h->pBufCur);
    memcpy(pHdr->szMagic, __LIBC_FORK_HDR_MAGIC, sizeof(pHdr->szMagic));
    pHdr->cb = cb;
    pHdr->enmType = enmType;
    return pHdr;
}

void forkBufEnd(__LIBC_PFORKHANDLE h)
{
    forkBufPacket(h, __LIBC_FORK_HDR_TYPE_END, kForkPacketMin);
    h->cbBufLeft = 0;
}

// Advances the write position past a packet of cb bytes.
static void advance(__LIBC_PFORKHANDLE h, unsigned cb)
{
    h->pBufCur = static_cast<char *>(h->pBufCur) + cb;
    h->cbBufLeft -= cb;
}

int forkBufSpace(__LIBC_PFORKHANDLE h, unsigned cb)
{
    if (h->cbBufLeft < cb) {
        int rc = forkFlush(h);
        if (rc)
            FORK_LOG("forkPrmFlush failed rc=%d\n", rc);
        // A packet larger than a round has the whole buffer.
        unsigned cbAll = unsigned(bufferEnd(h) - static_cast<char *>(h->pBufCur)) - kForkPacketMin;
        if (!rc && h->cbBufLeft < cb && cbAll >= cb)
            h->cbBufLeft = cbAll;
        if (h->cbBufLeft < cb)
            return -E2BIG;
    }
    // The packet and the END after it.
    return forkBufCommit(h, h->pBufCur, static_cast<char *>(h->pBufCur) + cb + kForkPacketMin);
}

int forkBufGive(__LIBC_PFORKHANDLE h, ForkSide enmSide)
{
    ULONG cPosts;
    APIRET rc = DosResetEventSem(ownEvent(h, enmSide), &cPosts);
    if (rc != NO_ERROR && rc != ERROR_ALREADY_RESET) {
        FORK_ASSERTM(rc == NO_ERROR, "DosResetEventSem -> %d\n", rc);
        return semError(rc);
    }
    rc = DosPostEventSem(otherEvent(h, enmSide));
    if (rc != NO_ERROR && rc != ERROR_ALREADY_POSTED) {
        FORK_ASSERTM(rc == NO_ERROR, "DosPostEventSem -> %d\n", rc);
        return semError(rc);
    }
    rc = DosReleaseMutexSem(h->hmtx);
    if (rc != NO_ERROR) {
        FORK_ASSERTM(rc == NO_ERROR, "DosReleaseMutexSem -> %d\n", rc);
        return semError(rc);
    }
    return 0;
}

// Waits for an event or the mutex of the exchange in slices, so that a
// peer that is gone ends the wait at once rather than after the time-out.
// A fork is not interruptible: a signal's poke or a process flag that ends
// a wait early only makes it wait again.
template <typename Wait>
APIRET waitForPeer(__LIBC_PFORKHANDLE h, ForkSide enmSide, Wait wait)
{
    for (unsigned cmsLeft = h->cmsecTimeout;;) {
        unsigned cmsSlice = cmsLeft < kPeerCheckMs ? cmsLeft : kPeerCheckMs;
        APIRET rc = wait(cmsSlice);
        if (rc == ERROR_INTERRUPT)
            continue;
        if (rc != ERROR_TIMEOUT && rc != ERROR_SEM_TIMEOUT)
            return rc;
        // The parent watches the pid it started (the child clears pidChild
        // when it gives up), or the one the child stored.
        int pidStarted = int(h->auReserved[kForkReservedChildPid]);
        int pidPeer = enmSide == ForkSide::Child ? h->pidParent : pidStarted > 0 ? pidStarted : h->pidChild;
        if (pidPeer > 0 && DosVerifyPidTid(PID(pidPeer), 1) == ERROR_INVALID_PROCID) {
            // The peer may have handed over its last word (an ABORT packet)
            // and ended between the slice's time-out and the check: what it
            // left counts before its death does.
            rc = wait(0);
            if (rc != ERROR_TIMEOUT && rc != ERROR_SEM_TIMEOUT)
                return rc;
            FORK_LOG("The other side (pid %#x) is gone\n", pidPeer);
            return ERROR_INVALID_PROCID;
        }
        cmsLeft -= cmsSlice;
        if (!cmsLeft)
            return rc;
    }
}

int forkBufWait(__LIBC_PFORKHANDLE h, ForkSide enmSide)
{
    HEV hev = ownEvent(h, enmSide);
    APIRET rc = waitForPeer(h, enmSide, [hev](unsigned cms) { return DosWaitEventSem(hev, cms); });
    if (rc == NO_ERROR) {
        HMTX hmtx = h->hmtx;
        rc = waitForPeer(h, enmSide, [hmtx](unsigned cms) { return DosRequestMutexSem(hmtx, cms); });
    }
    if (rc == ERROR_INVALID_PROCID)
        return -ESRCH;
    if (rc != NO_ERROR) {
        FORK_LOG("waiting for the buffer failed rc=%d\n", rc);
        return semError(rc);
    }
    rc = DosPostEventSem(otherEvent(h, enmSide));
    if (rc != NO_ERROR && rc != ERROR_ALREADY_POSTED)
        return semError(rc);
    return 0;
}

int forkBufProcess(__LIBC_PFORKHANDLE h, ForkSide enmSide, bool *pfNext)
{
    char *p = static_cast<char *>(h->pBuf);
    char *pEnd = bufferEnd(h);
    while (p + kForkPacketMin <= pEnd) {
        auto *pHdr = reinterpret_cast<__LIBC_PFORKPKGHDR>(p);
        if (memcmp(pHdr->szMagic, __LIBC_FORK_HDR_MAGIC, sizeof(pHdr->szMagic))) {
            FORK_ASSERTM(false, "Fork package corrupt! Magic mismatch!\n");
            return -EINVAL;
        }
        if (pHdr->cb < kForkPacketMin || pHdr->cb > unsigned(pEnd - p)) {
            FORK_ASSERTM(false, "Fork package corrupt! cb=%#x\n", pHdr->cb);
            return -EINVAL;
        }
        switch (pHdr->enmType) {
        case __LIBC_FORK_HDR_TYPE_END:
            forkBufReset(h);
            return 0;
        case __LIBC_FORK_HDR_TYPE_NEXT:
            if (pfNext)
                *pfNext = true;
            else
                FORK_ASSERTM(pfNext, "Got NEXT package bug pfNext was NULL!\n");
            break;
        case __LIBC_FORK_HDR_TYPE_ABORT:
            FORK_LOG("ABORT err=%d\n", pHdr->u.Abort.err);
            forkBufReset(h);
            return pHdr->u.Abort.err < 0 ? pHdr->u.Abort.err : -EINTR;
        case __LIBC_FORK_HDR_TYPE_DUPLICATE:
            if (int rc = applyDuplicate(pHdr))
                return rc;
            break;
        case __LIBC_FORK_HDR_TYPE_INVOKE: {
            int rc = pHdr->u.Invoke.pfn(h, &pHdr->u.Invoke + 1, pHdr->u.Invoke.cbArg);
            if (rc < 0) {
                FORK_ASSERTM(rc >= 0, "Function at address %p failed with rc=%d\n", pHdr->u.Invoke.pfn, rc);
                return rc;
            }
            break;
        }
        default:
            FORK_ASSERTM(false, "shouldn't be here!\n");
            return -EINVAL;
        }
        p += pHdr->cb;
    }
    FORK_ASSERTM(false, "Buffer is missing an END packet!\n");
    (void)enmSide;
    return -EINVAL;
}

int forkBufGiveWaitNext(__LIBC_PFORKHANDLE h, ForkSide enmSide)
{
    for (;;) {
        if (int rc = forkBufGive(h, enmSide))
            return rc;
        if (int rc = forkBufWait(h, enmSide))
            return rc;
        bool fNext = false;
        if (int rc = forkBufProcess(h, enmSide, &fNext))
            return rc;
        if (fNext)
            return 0;
        forkBufEnd(h);
    }
}

int forkInvoke(__LIBC_PFORKHANDLE h, int (*pfn)(__LIBC_PFORKHANDLE, void *, size_t), void *pvArg, size_t cbArg)
{
    size_t cb = offsetof(__LIBC_FORKPKGHDR, u) + sizeof(pfn) + sizeof(unsigned) + cbArg;
    if (cb > h->cbBuf)
        return -E2BIG;
    if (int rc = forkBufSpace(h, unsigned(cb)))
        return rc;
    __LIBC_PFORKPKGHDR pHdr = forkBufPacket(h, __LIBC_FORK_HDR_TYPE_INVOKE, unsigned(cb));
    pHdr->u.Invoke.pfn = pfn;
    pHdr->u.Invoke.cbArg = unsigned(cbArg);
    memcpy(&pHdr->u.Invoke + 1, pvArg, cbArg);
    advance(h, unsigned(cb));
    return 0;
}

int forkFlush(__LIBC_PFORKHANDLE h)
{
    if (!h->fFlushable) {
        FORK_ASSERTM(h->fFlushable, "Can't flush buffer before DosExecPgm returns! stage=%d\n", h->enmStage);
        return -1;
    }
    forkBufEnd(h);
    ForkSide enmSide = forkOwnSide(h);
    if (int rc = forkBufGive(h, enmSide))
        return rc;
    if (int rc = forkBufWait(h, enmSide))
        return rc;
    return forkBufProcess(h, enmSide, nullptr);
}

int forkCompletionCallback(__LIBC_PFORKHANDLE h, __LIBC_PFNCOMPLETIONCALLBACK pfnCallback, void *pvArg,
                           __LIBC_FORKCTX enmContext)
{
    constexpr unsigned cbEntry = sizeof(__LIBC_FORKCOMPLETIONCALLBACK);
    if (int rc = forkBufSpace(h, cbEntry))
        return rc;
    auto *pa = static_cast<__LIBC_PFORKCOMPLETIONCALLBACK>(h->papfnCompletionCallbacks) - 1;
    if (int rc = forkBufCommit(h, pa, pa + 1))
        return rc;
    h->cbBuf -= cbEntry;
    h->cbBufLeft -= cbEntry;
    h->papfnCompletionCallbacks = pa;
    unsigned c = ++h->cCompletionCallbacks;
    __LIBC_PFORKCOMPLETIONCALLBACK pNew = pa;
    if (enmContext & __LIBC_FORK_CTX_FLAGS_LAST) {
        memmove(pa, pa + 1, (c - 1) * cbEntry);
        pNew = pa + c - 1;
    }
    pNew->pfnCallback = pfnCallback;
    pNew->enmContext = enmContext & __LIBC_FORK_CTX_MASK;
    pNew->pvArg = pvArg;
    return 0;
}

ForkHandleSems forkHandleSems(__LIBC_PFORKHANDLE h)
{
    return ForkHandleSems{h->hmtx, h->hevParent, h->hevChild};
}

void forkHandleRelease(__LIBC_PFORKHANDLE h, const ForkHandleSems &sems, bool fKeep)
{
    if (g_pForkHandle == h)
        g_pForkHandle = nullptr;
    logCloseFailure(DosCloseEventSem(sems.hevChild), "DosCloseEventSem(%lx) failed rc=%d (child)\n", sems.hevChild);
    logCloseFailure(DosCloseEventSem(sems.hevParent), "DosCloseEventSem(%lx) failed rc=%d (parent)\n", sems.hevParent);
    APIRET rc = DosCloseMutexSem(sems.hmtx);
    if (rc == ERROR_SEM_BUSY) {
        DosReleaseMutexSem(sems.hmtx);
        rc = DosCloseMutexSem(sems.hmtx);
    }
    logCloseFailure(rc, "DosCloseMutexSem(%lx) failed rc=%d\n", sems.hmtx);
    if (fKeep && !gSpare.pv) {
        gSpare = SpareHandle{h, h->cb, ownPid(), h->auReserved[kForkReservedCommitFront],
                             h->auReserved[kForkReservedCommitBack]};
        return;
    }
    rc = DosFreeMem(h);
    if (rc != NO_ERROR)
        FORK_LOG("DosFreeMem(%p) failed rc=%d\n", h, rc);
}

extern "C" {

void __libc_back_forkCompletionRun(__LIBC_PFORKHANDLE h, int rc)
{
    ForkSide enmSide = forkOwnSide(h);
    unsigned *pi = enmSide == ForkSide::Parent ? &h->iCompletionCallbackParent : &h->iCompletionCallbackChild;
    unsigned enmMine = enmSide == ForkSide::Parent ? __LIBC_FORK_CTX_PARENT : __LIBC_FORK_CTX_CHILD;
    auto *pa = static_cast<__LIBC_PFORKCOMPLETIONCALLBACK>(h->papfnCompletionCallbacks);
    while (*pi < h->cCompletionCallbacks) {
        __LIBC_FORKCOMPLETIONCALLBACK Entry = pa[(*pi)++];
        if (Entry.enmContext == enmMine || Entry.enmContext == __LIBC_FORK_CTX_BOTH)
            Entry.pfnCallback(Entry.pvArg, rc, __LIBC_FORKCTX(enmMine));
    }
}

int __libc_back_forkHandleCreate(size_t cb, __LIBC_PFORKHANDLE *ppForkHandle)
{
    *ppForkHandle = nullptr;
    cb = (cb + kHandleGranularity - 1) & ~size_t(kHandleGranularity - 1);
    ULONG cMB = 512;
    if (DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &cMB, sizeof(cMB)) != NO_ERROR)
        cMB = 512;
    unsigned offFront = 0, offBack = 0;
    void *pv = takeSpare(cb, &offFront, &offBack);
    if (!pv) {
        ULONG fl = PAG_READ | PAG_WRITE | OBJ_GETTABLE | (cMB > 512 ? OBJ_ANY : 0);
        if (DosAllocSharedMem(&pv, nullptr, ULONG(cb), fl) != NO_ERROR)
            return -ENOMEM;
        // The head with the first packets, and the last page for the
        // completion callbacks.
        size_t cbFront = cb < kCommitFirst + kForkPage ? cb : kCommitFirst;
        if (DosSetMem(pv, ULONG(cbFront), PAG_COMMIT | PAG_DEFAULT) != NO_ERROR ||
            (cbFront < cb && DosSetMem(static_cast<char *>(pv) + cb - kForkPage, kForkPage, PAG_COMMIT | PAG_DEFAULT) != NO_ERROR)) {
            DosFreeMem(pv);
            return -ENOMEM;
        }
        offFront = unsigned(cbFront);
        offBack = unsigned(cbFront < cb ? cb - kForkPage : cb);
    }
    auto *h = static_cast<__LIBC_PFORKHANDLE>(pv);
    memset(h, 0, sizeof(*h));
    h->auReserved[kForkReservedCommitFront] = offFront;
    h->auReserved[kForkReservedCommitBack] = offBack;
    h->uVersion = __LIBC_FORK_VERSION;
    h->pidParent = int(ownPid());
    h->pidChild = -1;
    h->cb = unsigned(cb);
    h->cmsecTimeout = kTimeout;
    h->pfnDuplicatePages = forkDuplicatePages;
    h->pfnInvoke = forkInvoke;
    h->pfnFlush = forkFlush;
    h->pfnCompletionCallback = forkCompletionCallback;
    HMTX hmtx = 0;
    HEV hevParent = 0, hevChild = 0;
    APIRET rc = DosCreateMutexSem(nullptr, &hmtx, DC_SEM_SHARED, TRUE);
    if (rc != NO_ERROR)
        FORK_ASSERTM(rc == NO_ERROR, "DosCreateMutexSem() -> %d\n", rc);
    if (rc == NO_ERROR && (rc = DosCreateEventSem(nullptr, &hevParent, DC_SEM_SHARED, FALSE)) != NO_ERROR)
        FORK_ASSERTM(rc == NO_ERROR, "DosCreateEventSem(parent) -> %d\n", rc);
    if (rc == NO_ERROR && (rc = DosCreateEventSem(nullptr, &hevChild, DC_SEM_SHARED, TRUE)) != NO_ERROR)
        FORK_ASSERTM(rc == NO_ERROR, "DosCreateEventSem(child) -> %d\n", rc);
    if (rc != NO_ERROR) {
        if (hevParent)
            DosCloseEventSem(hevParent);
        if (hmtx) {
            DosReleaseMutexSem(hmtx);
            DosCloseMutexSem(hmtx);
        }
        DosFreeMem(pv);
        return -ENOMEM;
    }
    h->hmtx = hmtx;
    h->hevParent = hevParent;
    h->hevChild = hevChild;
    uintptr_t uBuf = (uintptr_t(h) + sizeof(*h) + kBufferAlign - 1) & ~uintptr_t(kBufferAlign - 1);
    h->pBuf = reinterpret_cast<void *>(uBuf);
    h->cbBuf = unsigned(uintptr_t(h) + cb - uBuf);
    h->papfnCompletionCallbacks = reinterpret_cast<char *>(h) + cb;
    h->enmStage = __LIBC_FORK_STAGE_PRE_EXEC;
    forkBufReset(h);
    FORK_LOG("Created fork handle %p of size %d and buffer size %d; hmtx=%08lx hevParent=%08lx hevChild=%08lx\n", h,
             h->cb, h->cbBuf, h->hmtx, h->hevParent, h->hevChild);
    *ppForkHandle = h;
    return 0;
}

int __libc_back_forkHandleOpen(__LIBC_PFORKHANDLE h)
{
    APIRET rc = DosGetSharedMem(h, PAG_READ | PAG_WRITE);
    if (rc != NO_ERROR) {
        FORK_ASSERTM(rc == NO_ERROR, "DosGetSharedMem(%p,..) -> %d\n", h, rc);
        return semError(rc);
    }
    if (h->enmStage != __LIBC_FORK_STAGE_EXEC)
        return 0;
    int iErr = 0;
    if (h->uVersion != __LIBC_FORK_VERSION) {
        FORK_ASSERTM(h->uVersion == __LIBC_FORK_VERSION, "pForkHandle->uVersion (%#x) != __LIBC_FORK_VERSION (%#x)\n",
                     h->uVersion, __LIBC_FORK_VERSION);
        iErr = -EINVAL;
    }
    HMTX hmtx = h->hmtx;
    if (!iErr && (rc = DosOpenMutexSem(nullptr, &hmtx)) != NO_ERROR) {
        FORK_ASSERTM(rc == NO_ERROR, "DosOpenMutexSem(NULL,..:{%lx}) -> %d\n", h->hmtx, rc);
        iErr = semError(rc);
    }
    HEV hev = h->hevParent;
    if (!iErr && (rc = DosOpenEventSem(nullptr, &hev)) != NO_ERROR) {
        FORK_ASSERTM(rc == NO_ERROR, "DosOpenEventSem(NULL,..:{%lx}) -> %d (parent)\n", h->hevParent, rc);
        iErr = semError(rc);
    }
    hev = h->hevChild;
    if (!iErr && (rc = DosOpenEventSem(nullptr, &hev)) != NO_ERROR) {
        FORK_ASSERTM(rc == NO_ERROR, "DosOpenEventSem(NULL,..:{%lx}) -> %d (child)\n", h->hevChild, rc);
        iErr = semError(rc);
    }
    if (iErr) {
        DosFreeMem(h);
        return iErr;
    }
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    h->pidChild = int(pPib->pib_ulpid);
    if (PID(h->pidParent) != pPib->pib_ulppid)
        FORK_ASSERTM(PID(h->pidParent) == pPib->pib_ulppid,
                     "Invalid parent pid... pidParent=%04x pib_ulppid=%04lx (pib_ulpid=%04lx).\n", h->pidParent,
                     pPib->pib_ulppid, pPib->pib_ulpid);
    return 0;
}

int __libc_back_forkHandleReceive(__LIBC_PFORKHANDLE h)
{
    if (int rc = forkBufWait(h, ForkSide::Child))
        return rc;
    bool fNext = false;
    if (int rc = forkBufProcess(h, ForkSide::Child, &fNext))
        return rc;
    while (!fNext) {
        forkBufEnd(h);
        if (int rc = forkBufGive(h, ForkSide::Child))
            return rc;
        if (int rc = forkBufWait(h, ForkSide::Child))
            return rc;
        if (int rc = forkBufProcess(h, ForkSide::Child, &fNext))
            return rc;
    }
    return 0;
}

int __libc_back_forkHandleNext(__LIBC_PFORKHANDLE h)
{
    if (int rc = forkBufSpace(h, kForkPacketMin))
        return rc;
    forkBufPacket(h, __LIBC_FORK_HDR_TYPE_NEXT, kForkPacketMin);
    advance(h, kForkPacketMin);
    forkBufEnd(h);
    ForkSide enmSide = forkOwnSide(h);
    // The last word of an exchange: the child hands the buffer back and
    // expects nothing more.
    if (enmSide == ForkSide::Child)
        return forkBufGive(h, enmSide);
    return forkBufGiveWaitNext(h, enmSide);
}

void __libc_back_forkHandleClose(__LIBC_PFORKHANDLE h)
{
    forkHandleRelease(h, forkHandleSems(h), false);
}

}  // extern "C"
