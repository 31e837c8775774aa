// The shared process manager's sub-allocator. The pool is a gap-free chain
// of chunks in address order; free chunks are also on a list sorted by
// address. Process records are carved from the top of the pool, all other
// records from the bottom. When nothing fits, the records of processes
// that are gone are reclaimed and the search runs once more. The area is
// allocated reserved: a chunk's pages are committed when it is handed out
// or split (every chunk header lies in committed memory), so an instance
// takes host memory for what its processes use, not for the whole area.
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <os2/process.h>
#include <os2/sysinfo.h>

#include "sys/sharedpm_internal.h"

namespace {

// spmFree lays a FreeChunk over a chunk it puts on the free list, so the payload has to have room
// for the list links and the size. Smaller requests are raised to this size for that reason.
constexpr unsigned kMinBlock = 16;
// A free chunk is split when the rest can hold a core and a minimal block.
constexpr unsigned kSplitSlack = 24;
// Age limits in milliseconds for embryos and inheritance blocks: reclaim uses this one, five
// minutes, and reclaimHarder the next, fifteen seconds.
constexpr unsigned kStaleMs = 300000;
constexpr unsigned kStaleHardMs = 15000;
constexpr unsigned kSignalPoolAfterShortage = 4;

using Chunk = __LIBC_SPMPOOLCHUNK;
using FreeChunk = __LIBC_SPMPOOLCHUNKFREE;

char *areaEnd()
{
    return reinterpret_cast<char *>(gpSPMHdr) + gpSPMHdr->cb;
}

// A chunk reaches up to its successor, and the last one up to the end of the area. Bytes left over
// when a chunk is handed out whole therefore belong to that chunk.
char *chunkEnd(Chunk *pChunk)
{
    return pChunk->pNext ? reinterpret_cast<char *>(pChunk->pNext) : areaEnd();
}

void *payload(Chunk *pChunk)
{
    return reinterpret_cast<char *>(pChunk) + sizeof(Chunk);
}

// Changes the free list alone. The place in the address chain and cbFree stay as they are, so the
// caller has to settle both.
void unlinkFree(FreeChunk *pFree)
{
    if (pFree->pPrev)
        pFree->pPrev->pNext = pFree->pNext;
    else
        gpSPMHdr->pPoolFreeHead = pFree->pNext;
    if (pFree->pNext)
        pFree->pNext->pPrev = pFree->pPrev;
    else
        gpSPMHdr->pPoolFreeTail = pFree->pPrev;
}

// Links pNew into the address chain right after pChunk.
void linkAfter(Chunk *pChunk, Chunk *pNew)
{
    pNew->pPrev = pChunk;
    pNew->pNext = pChunk->pNext;
    if (pNew->pNext)
        pNew->pNext->pPrev = pNew;
    else
        gpSPMHdr->pPoolTail = pNew;
    pChunk->pNext = pNew;
}

// Unlinks pChunk from the address chain (it merges into its predecessor).
void unlinkChunk(Chunk *pChunk)
{
    // The first chunk of the pool has no predecessor and must not be passed in. spmFree keeps to
    // this, because it merges a chunk only into a free one below it.
    pChunk->pPrev->pNext = pChunk->pNext;
    if (pChunk->pNext)
        pChunk->pNext->pPrev = pChunk->pPrev;
    else
        gpSPMHdr->pPoolTail = pChunk->pPrev;
}

// Hands out a free chunk whole.
void *takeWhole(FreeChunk *pFree)
{
    unlinkFree(pFree);
    // cbFree sums the payload sizes of the free chunks without their headers, so the header is not
    // subtracted here.
    gpSPMHdr->cbFree -= pFree->cb;
    return payload(&pFree->core);
}

// First fit, with the direction chosen by size: a request equal to cbProcess searches down from
// the highest free chunk, any other searches up from the lowest. The result is null when no chunk
// fits or when a commit fails, and in both cases the chain, the free list and cbFree are
// unchanged.
void *spmAllocSub(unsigned cb)
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    if (cb == pHdr->cbProcess) {
        for (FreeChunk *pFree = pHdr->pPoolFreeTail; pFree; pFree = pFree->pPrev) {
            if (pFree->cb < cb)
                continue;
            // With an 8-byte header, a request of 88 from a free chunk of 104 leaves 16, less than
            // the slack of 24, so the chunk goes out whole. A request of 40 leaves 64, of which 8
            // go to a header and 56 remain as free payload.
            if (pFree->cb < cb + kSplitSlack)
                return spmCommit(pFree, chunkEnd(&pFree->core)) ? takeWhole(pFree) : nullptr;
            // The new chunk is the upper end of the free one and stops exactly where pFree
            // stopped. pFree keeps its address and its place in the free list, so only its size
            // has to change.
            auto *pNew = reinterpret_cast<Chunk *>(reinterpret_cast<char *>(pFree) + pFree->cb - cb);
            // linkAfter writes into the new header, so the page below it must be committed first.
            if (!spmCommit(pNew, reinterpret_cast<char *>(pNew) + sizeof(Chunk) + cb))
                return nullptr;
            linkAfter(&pFree->core, pNew);
            // The new header comes out of the free payload too: with an 8-byte header, handing out
            // 40 bytes lowers both counts by 48.
            pFree->cb -= cb + sizeof(Chunk);
            pHdr->cbFree -= cb + sizeof(Chunk);
            return payload(pNew);
        }
        return nullptr;
    }
    for (FreeChunk *pFree = pHdr->pPoolFreeHead; pFree; pFree = pFree->pNext) {
        if (pFree->cb < cb)
            continue;
        if (pFree->cb < cb + kSplitSlack)
            return spmCommit(pFree, chunkEnd(&pFree->core)) ? takeWhole(pFree) : nullptr;
        // Here the request takes the lower end, and the rest becomes a new free chunk above it.
        auto *pRest = reinterpret_cast<FreeChunk *>(reinterpret_cast<char *>(pFree) + sizeof(Chunk) + cb);
        // The range includes the whole FreeChunk of the rest, because its links and size are
        // written below. The remaining pages of the rest may stay uncommitted.
        if (!spmCommit(pFree, pRest + 1))
            return nullptr;
        FreeChunk *pPrevFree = pFree->pPrev;
        FreeChunk *pNextFree = pFree->pNext;
        unsigned cbRest = pFree->cb - cb - sizeof(Chunk);
        linkAfter(&pFree->core, &pRest->core);
        // The rest takes over pFree's place in the free list. It lies between the same two free
        // neighbours, so the list stays sorted without a search.
        pRest->pPrev = pPrevFree;
        pRest->pNext = pNextFree;
        pRest->cb = cbRest;
        if (pPrevFree)
            pPrevFree->pNext = pRest;
        else
            pHdr->pPoolFreeHead = pRest;
        if (pNextFree)
            pNextFree->pPrev = pRest;
        else
            pHdr->pPoolFreeTail = pRest;
        pHdr->cbFree -= cb + sizeof(Chunk);
        return payload(&pFree->core);
    }
    return nullptr;
}

}  // namespace

// Commits the pages touched by the range from pvStart up to, but not including, pvEnd. Pages
// committed before a failure stay committed, and a later call passes over them.
bool spmCommit(void *pvStart, void *pvEnd)
{
    // Rounded down to the 4 KB page, so a start of 0x12F8 becomes 0x1000.
    uintptr_t u = uintptr_t(pvStart) & ~uintptr_t(0xFFF);
    uintptr_t uEnd = uintptr_t(pvEnd);
    while (u < uEnd) {
        // DosQueryMem takes the length to look at in cb and returns the length of the run with
        // equal attributes, so each round handles one run. A length of zero would leave u where it
        // is and loop forever, hence it counts as a failure.
        ULONG cb = ULONG(uEnd - u), fl = 0;
        if (DosQueryMem(reinterpret_cast<void *>(u), &cb, &fl) != NO_ERROR || !cb)
            return false;
        if (!(fl & PAG_COMMIT)) {
            APIRET rc = DosSetMem(reinterpret_cast<void *>(u), cb, PAG_COMMIT | PAG_DEFAULT);
            if (rc != NO_ERROR) {
                SPM_LOG("Committing %#lx bytes of the area at %p failed rc=%d\n", cb, reinterpret_cast<void *>(u), rc);
                return false;
            }
        }
        u += cb;
    }
    return true;
}

namespace {

// The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to 0x100
// gives 0x200, which is 512 ms.
bool isStale(unsigned uTimestamp, unsigned uNow, unsigned cMs)
{
    return uNow - uTimestamp >= cMs;
}

// Frees unreferenced embryos that are old enough or, with fCheckPid, whose process no longer
// exists. A pid of -1 means that the child is not known yet, so such an embryo goes by age alone.
void reapEmbryos(unsigned uNow, unsigned cMs, bool fCheckPid)
{
    __LIBC_PSPMPROCESS pNext;
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_EMBRYO]; p; p = pNext) {
        // Read before p is freed, since its links cannot be relied on afterwards.
        pNext = p->pNext;
        if (p->cReferences)
            continue;
        bool fDead = fCheckPid && p->pid != -1 && DosVerifyPidTid(PID(p->pid), 1) == ERROR_INVALID_PROCID;
        if (!fDead && !isStale(p->uTimestamp, uNow, cMs))
            continue;
        SPM_LOG("Reaping embryo %p pidParent=%#x pid=%#x pForkHandle=%p uTimestamp=%08x (now=%08x) pNext=%p pPrev=%p\n",
                p, p->pidParent, p->pid, p->pvForkHandle, p->uTimestamp, uNow, p->pNext, p->pPrev);
        spmFreeProcess(p);
        spmPostNotify();
    }
}

// Frees old inheritance blocks of processes in the ALIVE list. The process records themselves
// stay.
void reapInheritance(unsigned uNow, unsigned cMs)
{
    for (__LIBC_PSPMPROCESS p = gpSPMHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = p->pNext) {
        if (!p->pInherit || !isStale(p->uTimestamp, uNow, cMs))
            continue;
        // The exchange takes the pointer out of the record before the block is freed, so nobody
        // can fetch it from there later. If it was taken in the meantime, the result is null and
        // nothing is freed.
        void *pv = __atomic_exchange_n(&p->pInherit, nullptr, __ATOMIC_SEQ_CST);
        if (pv) {
            SPM_LOG("Reaping inherit data (%p) of process %p (pid=%#x pidParent=%#x)\n", pv, p, p->pid,
                    p->pidParent);
            spmFree(pv);
        }
    }
}

// The first round: what processes that are gone left behind.
void reclaim()
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    unsigned uNow = spmTimestamp();
    reapEmbryos(uNow, kStaleMs, true);

    // Records of processes killed outright, which never ran their exit list.
    __LIBC_PSPMPROCESS pNext;
    for (__LIBC_PSPMPROCESS p = pHdr->apHeads[__LIBC_PROCSTATE_ALIVE]; p; p = pNext) {
        pNext = p->pNext;
        // The caller's own record is left out, as it is still in use by this very call.
        if (p != gpSPMSelf && spmIsGone(p))
            spmDisposeGone(p);
    }

    // This runs after the embryo and ALIVE walks, so any record those have put on the FREE list
    // goes back to the pool in the same round.
    while (__LIBC_PSPMPROCESS p = pHdr->apHeads[__LIBC_PROCSTATE_FREE]) {
        pHdr->apHeads[__LIBC_PROCSTATE_FREE] = p->pNext;
        if (p->pNext)
            p->pNext->pPrev = nullptr;
        p->enmState = __LIBC_SPMPROCSTAT(-1);
        SPM_LOG("Reaping free process %p (pid=%#x pidParent=%#x)\n", p, p->pid, p->pidParent);
        spmFree(p);
    }

    reapInheritance(uNow, kStaleMs);

    // Spare notification records come last, since ending a process above may have added some.
    while (__LIBC_PSPMCHILDNOTIFY pNotify = pHdr->pChildNotifyFreeHead) {
        pHdr->pChildNotifyFreeHead = pNotify->pNext;
        SPM_LOG("Reaping notification record %p (cb=%d pid=%#x iExitCode=%d enmDeathReason=%d)\n", pNotify,
                pNotify->cb, pNotify->pid, pNotify->iExitCode, pNotify->enmDeathReason);
        spmFree(pNotify);
    }
}

// The second round, for later requests: younger embryos and inheritance
// blocks, and most of the signal pool.
void reclaimHarder()
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    unsigned uNow = spmTimestamp();
    reapEmbryos(uNow, kStaleHardMs, false);
    reapInheritance(uNow, kStaleHardMs);
    // The head is tested as well as the count, so the loop stops at an empty list even if the two
    // disagree.
    while (pHdr->cSigFree > kSignalPoolAfterShortage && pHdr->pSigFreeHead) {
        __LIBC_PSPMSIGNAL pSig = pHdr->pSigFreeHead;
        pHdr->pSigFreeHead = pSig->pNext;
        pHdr->cSigFree--;
        spmFree(pSig);
    }
}

// The chunk of a payload pointer when the pool really holds it as an
// allocated block; NULL when it is no block or lies inside a free chunk.
// pLeftFree gets the highest free chunk below it.
Chunk *allocatedChunk(void *pv, FreeChunk **ppLeftFree, bool *pfFreed)
{
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    auto *pChunk = reinterpret_cast<Chunk *>(static_cast<char *>(pv) - sizeof(Chunk));
    FreeChunk *pLeft = pHdr->pPoolFreeTail;
    while (pLeft && reinterpret_cast<char *>(pLeft) > reinterpret_cast<char *>(pChunk))
        pLeft = pLeft->pPrev;
    *ppLeftFree = pLeft;
    *pfFreed = false;
    // This test must come before pChunk is read: pages inside a free chunk may be uncommitted, and
    // reading them would fault.
    if (pLeft && (&pLeft->core == pChunk || chunkEnd(&pLeft->core) > reinterpret_cast<char *>(pChunk))) {
        *pfFreed = true;
        return nullptr;
    }
    // Both neighbours have to point back to the chunk, while the head and the tail of the pool
    // must have a null link on their outer side. Each link is checked with spmInArea before it is
    // followed, so ordinary data mistaken for a header does not lead outside the area.
    bool fHeld = pChunk == pHdr->pPoolHead ? !pChunk->pPrev
                                           : spmInArea(pChunk->pPrev) && pChunk->pPrev < pChunk &&
                                                 pChunk->pPrev->pNext == pChunk;
    fHeld = fHeld && (pChunk == pHdr->pPoolTail
                          ? !pChunk->pNext
                          : spmInArea(pChunk->pNext) && pChunk->pNext > pChunk && pChunk->pNext->pPrev == pChunk);
    return fHeld ? pChunk : nullptr;
}

// Judges the address alone, by range, 8-byte alignment and distance from the header. No chunk
// header is read, which lets __libc_spmFree call it before it has the mutex.
bool validPointer(const void *pv)
{
    return spmInArea(pv) && !(uintptr_t(pv) & 7) &&
           uintptr_t(pv) - uintptr_t(gpSPMHdr) >= kSpmFirstPayload;
}

}  // namespace

// Milliseconds since the system started, in 32 bits, so the value wraps after about 49.7 days.
// Compare stamps by unsigned difference, as isStale does.
unsigned spmTimestamp()
{
    ULONG ulMs = 0;
    APIRET rc = DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ulMs, sizeof(ulMs));
    if (rc != NO_ERROR) {
        SPM_ASSERTM(rc == NO_ERROR, "DosQuerySysInfo failed rc=%d\n", rc);
        return 0;
    }
    return ulMs;
}

// The caller must hold the mutex, because the pool is changed here without any locking.
void *spmAlloc(size_t cbSize)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "cbSize=%d\n", cbSize);
    // The upper limit also keeps the rounding below from overflowing.
    if (!cbSize || cbSize > gpSPMHdr->cb) {
        SPM_LOG("Invalid size\n");
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret NULL\n");
        return nullptr;
    }
    // A request of 5 becomes 16 and one of 17 becomes 24. Sizes in multiples of 8 keep the
    // payloads on the boundary that validPointer demands.
    unsigned cb = cbSize <= kMinBlock ? kMinBlock : unsigned((cbSize + 7) & ~size_t(7));
    void *pv = spmAllocSub(cb);
    if (!pv) {
        SPM_LOG("SPM IS LOW ON MEMORY!!! cbFree=%d cb=%d (cbSize=%d)\n", gpSPMHdr->cbFree, gpSPMHdr->cb, cbSize);
        spmCheck(0, 1);
        reclaim();
        pv = spmAllocSub(cb);
        if (!pv) {
            SPM_LOG("SPM IS *STILL* LOW ON MEMORY!!! cbFree=%d cb=%d (cbSize=%d)\n", gpSPMHdr->cbFree,
                    gpSPMHdr->cb, cbSize);
            // The result stays null for this request; what is freed here serves the next ones.
            reclaimHarder();
        }
    }
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %p (cb=%d)\n", pv, cb);
    return pv;
}

// Measures the distance to the next chunk, so the size can exceed the one asked for, through
// rounding or a chunk handed out whole. Whether the block is allocated is not checked.
size_t spmBlockSize(const void *pv)
{
    if (!validPointer(pv))
        return 0;
    const auto *pChunk = reinterpret_cast<const Chunk *>(static_cast<const char *>(pv) - sizeof(Chunk));
    const char *pchEnd = pChunk->pNext ? reinterpret_cast<const char *>(pChunk->pNext) : areaEnd();
    // A successor link that points below the payload or past the area would give a senseless size,
    // so it yields 0.
    if (pchEnd <= static_cast<const char *>(pv) || pchEnd > areaEnd())
        return 0;
    return size_t(pchEnd - static_cast<const char *>(pv));
}

// Needs the mutex held by the caller. A null pointer does nothing, and a pointer that is not an
// allocated block gives -1 with EINVAL and leaves the pool unchanged.
int spmFree(void *pv)
{
    if (!pv)
        return 0;
    if (!validPointer(pv)) {
        SPM_ASSERTM(validPointer(pv), "Invalid pointer %p\n", pv);
        errno = EINVAL;
        return -1;
    }
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    FreeChunk *pLeft;
    bool fFreed;
    Chunk *pChunk = allocatedChunk(pv, &pLeft, &fFreed);
    if (!pChunk) {
        if (fFreed)
            SPM_ASSERTM(!fFreed, "Freed twice! pv=%pv\n", pv);
        else
            SPM_ASSERTM(pChunk, "Invalid pointer %p\n", pv);
        errno = EINVAL;
        return -1;
    }

    FreeChunk *pFree;
    // pLeft is the nearest free chunk below, and it touches this one exactly when its successor is
    // pChunk. The merged chunk keeps pLeft's header and place in the list. Its old size leaves
    // cbFree here, and the merged size is added at the end.
    if (pLeft && pLeft->core.pNext == pChunk) {
        pFree = pLeft;
        unlinkChunk(pChunk);
        pHdr->cbFree -= pLeft->cb;
    } else {
        // From here on the list links overwrite the start of the caller's data.
        pFree = reinterpret_cast<FreeChunk *>(pChunk);
        pFree->pPrev = pLeft;
        pFree->pNext = pLeft ? pLeft->pNext : pHdr->pPoolFreeHead;
        if (pFree->pNext)
            pFree->pNext->pPrev = pFree;
        else
            pHdr->pPoolFreeTail = pFree;
        if (pLeft)
            pLeft->pNext = pFree;
        else
            pHdr->pPoolFreeHead = pFree;
    }

    // Holds for both branches: the next entry in the free list is the nearest free chunk above. As
    // neighbours are joined on every free, one merge on each side is enough.
    FreeChunk *pRight = pFree->pNext;
    if (pRight && pFree->core.pNext == &pRight->core) {
        unlinkFree(pRight);
        unlinkChunk(&pRight->core);
        pHdr->cbFree -= pRight->cb;
    }
    // With 8-byte headers, freeing 40 bytes between free chunks of 32 and 64 gives 32 + 8 + 40 + 8
    // + 64 = 152. cbFree lost 96 above and gains 152, a net 56: the block and the two headers that
    // vanished.
    pFree->cb = unsigned(chunkEnd(&pFree->core) - static_cast<char *>(payload(&pFree->core)));
    pHdr->cbFree += pFree->cb;
    return 0;
}

extern "C" {

// Takes no mutex itself, so the caller must already hold it. The same goes for
// __libc_spmFreeLocked.
void *__libc_spmAllocLocked(size_t cbSize)
{
    return spmAlloc(cbSize);
}

int __libc_spmFreeLocked(void *pv)
{
    return spmFree(pv);
}

void *__libc_spmAlloc(size_t cbSize)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "cbSize=%d\n", cbSize);
    // Only zero is refused here. The upper limit needs gpSPMHdr and is left to spmAlloc, which
    // runs under the mutex.
    if (!cbSize) {
        SPM_LOG("Invalid size\n");
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret NULL\n");
        return nullptr;
    }
    __LIBC_SPMXCPTREGREC RegRec;
    int rc = spmRequestMutex(&RegRec);
    if (rc) {
        errno = -rc;
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret NULL (rc=%d)\n", rc);
        return nullptr;
    }
    void *pv = spmAlloc(cbSize);
    spmReleaseMutex(&RegRec);
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %p\n", pv);
    return pv;
}

int __libc_spmFree(void *pv)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "pv=%p\n", pv);
    if (!pv) {
        __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret 0\n");
        return 0;
    }
    // Before the area is open only the alignment can be told.
    if ((uintptr_t(pv) & 7) || (gpSPMHdr && !validPointer(pv))) {
        SPM_ASSERTM(false, "Invalid pointer %p\n", pv);
        errno = EINVAL;
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret -1 (EINVAL)\n");
        return -1;
    }
    __LIBC_SPMXCPTREGREC RegRec;
    int rc = spmRequestMutex(&RegRec);
    if (rc) {
        errno = -rc;
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret -1 (rc=%d)\n", rc);
        return -1;
    }
    rc = spmFree(pv);
    spmReleaseMutex(&RegRec);
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // extern "C"
