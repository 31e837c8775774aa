// The consistency check of the shared process manager's area: the
// header's pointers, the five process lists, the free list and the chain
// of all chunks. It counts what it finds, may log each finding and stop
// in the debugger at each one, and changes nothing.
#include <errno.h>
#include <stdarg.h>

#include "sys/log_format.h"
#include "sys/sharedpm_internal.h"

namespace {

using Chunk = __LIBC_SPMPOOLCHUNK;
using FreeChunk = __LIBC_SPMPOOLCHUNKFREE;

// Walks the linked structures of the shared area and reports each broken rule through one Checker,
// whose count becomes the result. spmCheck dumps and checks the header, then walks one process
// list per state, the free list and the chunk chain. A finding does not end the run; a walk stops
// early only at a pointer it must not follow or at a cycle it recognises. The exported entry holds
// the shared mutex around all of this, while spmCheck takes no lock itself.
class Checker {
public:
    Checker(int fBreakpoint, int fVerbose) : fBreakpoint_(fBreakpoint), fVerbose_(fVerbose) {}

    int errors() const { return cErrors_; }
    bool verbose() const { return fVerbose_; }

    // One finding.
    void error(const char *pszFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        // Text is formatted only when verbose, but the breakpoint and the count below apply in
        // quiet mode too.
        if (fVerbose_) {
            char szLine[256];
            va_list args;
            va_start(args, pszFormat);
            corvx0::log::formatV(szLine, sizeof(szLine), pszFormat, args);
            va_end(args);
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kSpmGroup, "spmCheck", "%s", szLine);
        }
        // Comes after the message, so the finding is logged before the debugger stops. Under
        // __libc_SpmCheck the shared mutex is held during the stop.
        if (fBreakpoint_)
            __asm__ __volatile__("int3");
        ++cErrors_;
    }

    // Plain output that never adds to the error count.
    void log(const char *pszFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!fVerbose_)
            return;
        // dumpHeader sends several lines in one call, so this buffer has to hold more than a
        // single finding.
        char szLine[512];
        va_list args;
        va_start(args, pszFormat);
        corvx0::log::formatV(szLine, sizeof(szLine), pszFormat, args);
        va_end(args);
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kSpmGroup, "spmCheck", "%s", szLine);
    }

    // The pointer must lie in the area (or be NULL when fNullOk).
    bool pointer(const void *pv, bool fNullOk, const char *pszExpr, const char *pszContext)
    {
        if ((fNullOk && !pv) || spmInArea(pv))
            return true;
        // The finding is counted here, so callers use the result only to decide whether the
        // pointer may be followed.
        error("Invalid pointer %p (%s). %s\n", pv, pszExpr, pszContext);
        return false;
    }

private:
    int fBreakpoint_;
    int fVerbose_;
    int cErrors_ = 0;
};

// Builds the text that pointer() appends to a finding to tell which list or record was being
// walked. It lives in the caller's buffer of cb bytes.
void context(char *pszBuf, size_t cb, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    corvx0::log::formatV(pszBuf, cb, pszFormat, args);
    va_end(args);
}

// One byte past the area, taken from the size in the header; it closes the last chunk, which has
// no successor.
char *areaEnd(__LIBC_PSPMHEADER pHdr)
{
    return reinterpret_cast<char *>(pHdr) + pHdr->cb;
}

// Where a chunk ends: its successor, or the end of the area.
char *chunkEnd(__LIBC_PSPMHEADER pHdr, const Chunk *pChunk)
{
    return pChunk->pNext ? reinterpret_cast<char *>(pChunk->pNext) : areaEnd(pHdr);
}

// Runs ahead of the checks, so a verbose log shows the raw header even when they find it damaged.
// The header is read for the arguments in quiet mode as well.
void dumpHeader(Checker &chk, __LIBC_PSPMHEADER pHdr)
{
    chk.log("\nSPM Dump\n========\n\nuVersion               %#x\ncb                     %#x\n"
            "cbFree                 %#x\npPoolHead              %p\npPoolTail              %p\n"
            "pPoolFreeHead          %p\npPoolFreeTail          %p\ncbProcess              %d\n",
            pHdr->uVersion, pHdr->cb, pHdr->cbFree, pHdr->pPoolHead, pHdr->pPoolTail, pHdr->pPoolFreeHead,
            pHdr->pPoolFreeTail, pHdr->cbProcess);
    for (int i = 0; i < __LIBC_PROCSTATE_MAX; ++i)
        chk.log("apHeads[%d]             %p\n", i, pHdr->apHeads[i]);
    const __LIBC_SPMDATETIME &dt = pHdr->dtCreate;
    chk.log("pTcpip                 %p\npidCreate              %#x (%d)\n"
            "dtCreate               %04d-%02d-%02d %02d:%02d:%02d.%02d\n",
            pHdr->pTcpip, pHdr->pidCreate, pHdr->pidCreate, dt.year, dt.month, dt.day, dt.hours, dt.minutes,
            dt.seconds, dt.hundredths);
}

// The pool must have a first and a last chunk, while both free pointers may be NULL when nothing
// is free. The results are dropped because the walks test each head again before they read through
// it.
void checkHeader(Checker &chk, __LIBC_PSPMHEADER pHdr)
{
    chk.pointer(pHdr->pPoolHead, false, "gpSPMHdr->pPoolHead", "");
    chk.pointer(pHdr->pPoolTail, false, "gpSPMHdr->pPoolTail", "");
    chk.pointer(pHdr->pPoolFreeHead, true, "gpSPMHdr->pPoolFreeHead", "");
    chk.pointer(pHdr->pPoolFreeTail, true, "gpSPMHdr->pPoolFreeTail", "");
    chk.pointer(pHdr->pTcpip, true, "gpSPMHdr->pTcpip", "");
}

// List i must hold just the records in state i, linked both ways, with NULL before the first and
// after the last.
void checkProcessList(Checker &chk, __LIBC_PSPMHEADER pHdr, int i)
{
    char szContext[64];
    context(szContext, sizeof(szContext), "i=%d\n", i);
    __LIBC_PSPMPROCESS pHead = pHdr->apHeads[i];
    if (!chk.pointer(pHead, true, "gpSPMHdr->apHeads[i]", szContext))
        return;
    // Such a head is counted here and again in the walk, where pLast starts as NULL; the total
    // counts findings, not separate damages.
    if (pHead && pHead->pPrev)
        chk.error("Invalid list head in list %i. pPrev != NULL. pPrev=%p pProcess=%p pid=%#x\n", i, pHead->pPrev,
                  pHead, pHead->pid);

    int cProcesses = 0;
    __LIBC_PSPMPROCESS pLast = nullptr;
    // pLast trails one record behind p, which gives the value each back pointer must have.
    for (__LIBC_PSPMPROCESS p = pHead; p; pLast = p, p = p->pNext) {
        // The address is tested before any field of the record is read.
        if (!chk.pointer(p, false, "pProcess", szContext))
            break;
        ++cProcesses;
        char szRecord[64];
        context(szRecord, sizeof(szRecord), "i=%d pid=%#06x\n", i, p->pid);
        chk.log("pProcess=%08x enmState=%d cReferences=%d pid=%#06x pidParent=%#06x pInherit=%08x cSPMOpens=%d "
                "pNext=%08x pPrev=%08x\n",
                unsigned(uintptr_t(p)), p->enmState, p->cReferences, p->pid, p->pidParent,
                unsigned(uintptr_t(p->pInherit)), p->cSPMOpens, unsigned(uintptr_t(p->pNext)),
                unsigned(uintptr_t(p->pPrev)));
        chk.pointer(p->pInherit, true, "pProcess->pInherit", szRecord);
        // Kept for the end of the pass, because the loop may only advance through a valid or NULL
        // pointer.
        bool fNextOk = chk.pointer(p->pNext, true, "pProcess->pNext", szRecord);
        chk.pointer(p->pPrev, true, "pProcess->pPrev", szRecord);
        if (p->enmState != i)
            chk.error("Invalid state! enmState=%d i=%d\n", p->enmState, i);
        // For a list A, B the expected back pointers are NULL at A and A at B.
        if (p->pPrev != pLast)
            chk.error("Invalid back pointer! pPrev=%p pProcessLast=%p\n", p->pPrev, pLast);
        bool fCycle = false;
        // The cycle tests only set a flag, so a damaged record still goes through all the
        // remaining tests before the walk ends.
        if (p->pPrev == p) {
            chk.error("Cylic back pointer! pPrev=%p pProcessLast=%p pProcess=%p\n", p->pPrev, pLast, p);
            fCycle = true;
        }
        if (p->pNext == p) {
            chk.error("Cylic next pointer! pNext=%p pProcessLast=%p pProcess=%p\n", p->pNext, pLast, p);
            fCycle = true;
        }
        if (p->pNext && p->pNext == pHead) {
            chk.error("Cylic next pointer (to head)! pNext=%p pHead=%p pProcess=%p\n", p->pNext, pHead, p);
            fCycle = true;
        }
        // Equal neighbours mean the walk would go back to where it came from. The NULL test spares
        // a sole record, whose two links are both NULL.
        if (p->pNext && p->pPrev == p->pNext) {
            chk.error("Cylic back & next pointers! pPrev=%p pNext=%p pProcessLast=%p pProcess=%p\n", p->pPrev,
                      p->pNext, pLast, p);
            fCycle = true;
        }
        // Going on would read through a bad pointer or circle in the list.
        if (fCycle || !fNextOk)
            break;
    }
    chk.log("%d processes of type %d\n", cProcesses, i);
}

// A free chunk is in two lists at once: pNext and pPrev link the free chunks, while the core links
// join it to its neighbours in the chain of all chunks. Both pairs are tested, but only the first
// is followed.
void checkFreeList(Checker &chk, __LIBC_PSPMHEADER pHdr)
{
    unsigned cbTotal = 0, cbOverhead = 0;
    FreeChunk *pFreePrev = nullptr;
    FreeChunk *pHead = pHdr->pPoolFreeHead;
    for (FreeChunk *pFree = pHead; pFree; pFreePrev = pFree, pFree = pFree->pNext) {
        char szContext[64];
        context(szContext, sizeof(szContext), "pFree=%p\n", pFree);
        if (!chk.pointer(pFree, false, "pFree", szContext))
            break;
        chk.log("pFree=%08x pNext=%08x pPrev=%08x cb=%08x Core.pNext=%08x Core.pPrev=%08x\n",
                unsigned(uintptr_t(pFree)), unsigned(uintptr_t(pFree->pNext)), unsigned(uintptr_t(pFree->pPrev)),
                pFree->cb, unsigned(uintptr_t(pFree->core.pNext)), unsigned(uintptr_t(pFree->core.pPrev)));
        bool fNextOk = chk.pointer(pFree->pNext, true, "pFree->pNext", szContext);
        chk.pointer(pFree->pPrev, true, "pFree->pPrev", szContext);
        // Remembered apart from fNextOk, since the size test below depends on this link and the
        // walk does not.
        bool fCoreNextOk = chk.pointer(pFree->core.pNext, true, "pFree->core.pNext", szContext);
        chk.pointer(pFree->core.pPrev, true, "pFree->core.pPrev", szContext);
        if (pFree->pPrev != pFreePrev)
            chk.error("Invalid back pointer! pFree=%p pPrev=%p pFreePrev=%p\n", pFree, pFree->pPrev, pFreePrev);
        bool fCycle = false;
        if (pFree->pPrev == pFree) {
            chk.error("Cyclic back pointer!  pFree=%p pPrev=%p pFreePrev=%p\n", pFree, pFree->pPrev, pFreePrev);
            fCycle = true;
        }
        if (pFree->pNext == pFree) {
            chk.error("Cyclic next pointer!  pFree=%p pNext=%p pFreePrev=%p\n", pFree, pFree->pNext, pFreePrev);
            fCycle = true;
        }
        if (pFree->pNext && pFree->pNext == pFree->pPrev) {
            chk.error("Cyclic next & back pointer!  pFree=%p pNext=%p pPrev=%p pFreePrev=%p\n", pFree, pFree->pNext,
                      pFree->pPrev, pFreePrev);
            fCycle = true;
        }
        if (pFree->pNext && pFree->pNext == pHead) {
            chk.error("Cyclic next pointer (to head)!  pFree=%p pNext=%p pFreePrev=%p pHead=%p\n", pFree,
                      pFree->pNext, pFreePrev, pHead);
            fCycle = true;
        }
        // The chunk without a successor must be the one the header names as the tail.
        if (!pFree->pNext && pFree != pHdr->pPoolFreeTail)
            chk.error("Invalid tail pointer!  pFree=%p pHead=%p pTail=%p\n", pFree, pHead, pHdr->pPoolFreeTail);
        // Free chunks must lie in strictly ascending address order, so an equal address is a
        // finding too.
        if (pFreePrev && pFree <= pFreePrev)
            chk.error("Invalid storting! pFree=%p pFreePrev=%p\n", pFree, pFreePrev);
        if (fCoreNextOk) {
            // The size runs from behind the chunk header to the next chunk of any kind. With an
            // 8-byte header, a chunk at 0x1000 followed by one at 0x1040 must claim 56 bytes. The
            // signed result shows a successor at a lower address as a negative size.
            int cbActual = int(chunkEnd(pHdr, &pFree->core) - (reinterpret_cast<char *>(pFree) + sizeof(Chunk)));
            if (int(pFree->cb) != cbActual)
                chk.error("Invalid size of free block %p. Claimed %d, actual %d\n", pFree, pFree->cb, cbActual);
        }
        // Adds the claimed size, not the computed one, because the header's cbFree is compared
        // with the sum of the claims.
        cbTotal += pFree->cb;
        cbOverhead += sizeof(Chunk);
        if (fCycle || !fNextOk)
            break;
    }
    chk.log("Free: cbTotal=%d cbOverhead=%d (core); cbFree=%d cb=%d\n", cbTotal, cbOverhead, pHdr->cbFree, pHdr->cb);
    // A walk that stopped early leaves a partial sum, so one bad link can bring this finding along
    // as well.
    if (cbTotal != pHdr->cbFree)
        chk.error("Free memory count is bad. cbFree=%d in free list %d\n", pHdr->cbFree, cbTotal);
}

// Follows every chunk, used or free, from the pool's head to its tail and accounts for each byte
// on the way. The link tests match those of the free list; the sizes come from the distance
// between neighbours, as a plain chunk's size is not read from a field.
void checkChunkChain(Checker &chk, __LIBC_PSPMHEADER pHdr)
{
    unsigned cbTotal = 0, cbOverhead = 0;
    Chunk *pChunkPrev = nullptr;
    Chunk *pHead = pHdr->pPoolHead;
    for (Chunk *pChunk = pHead; pChunk; pChunkPrev = pChunk, pChunk = pChunk->pNext) {
        char szContext[64];
        context(szContext, sizeof(szContext), "pChunk=%p\n", pChunk);
        if (!chk.pointer(pChunk, false, "pChunk", szContext))
            break;
        chk.log("pChunk=%08x pNext=%08x pPrev=%08x\n", unsigned(uintptr_t(pChunk)),
                unsigned(uintptr_t(pChunk->pNext)), unsigned(uintptr_t(pChunk->pPrev)));
        bool fNextOk = chk.pointer(pChunk->pNext, true, "pChunk->pNext", szContext);
        chk.pointer(pChunk->pPrev, true, "pChunk->pPrev", szContext);
        if (pChunk->pPrev != pChunkPrev)
            chk.error("Invalid back pointer! pChunk=%p pPrev=%p pChunkPrev=%p\n", pChunk, pChunk->pPrev, pChunkPrev);
        bool fCycle = false;
        if (pChunk->pPrev == pChunk) {
            chk.error("Cyclic back pointer!  pChunk=%p pPrev=%p pChunkPrev=%p\n", pChunk, pChunk->pPrev, pChunkPrev);
            fCycle = true;
        }
        if (pChunk->pNext == pChunk) {
            chk.error("Cyclic next pointer!  pChunk=%p pNext=%p pChunkPrev=%p\n", pChunk, pChunk->pNext, pChunkPrev);
            fCycle = true;
        }
        if (pChunk->pNext && pChunk->pNext == pChunk->pPrev) {
            chk.error("Cyclic next & back pointer!  pChunk=%p pNext=%p pPrev=%p pChunkPrev=%p\n", pChunk,
                      pChunk->pNext, pChunk->pPrev, pChunkPrev);
            fCycle = true;
        }
        if (pChunk->pNext && pChunk->pNext == pHead) {
            chk.error("Cyclic next pointer (to head)!  pChunk=%p pNext=%p pChunkPrev=%p pHead=%p\n", pChunk,
                      pChunk->pNext, pChunkPrev, pHead);
            fCycle = true;
        }
        // The chain has to end at the chunk the header records as the pool's tail.
        if (!pChunk->pNext && pChunk != pHdr->pPoolTail)
            chk.error("Invalid tail pointer!  pChunk=%p pHead=%p pTail=%p\n", pChunk, pHead, pHdr->pPoolTail);
        // Chunks must ascend in memory, as a chunk's end is taken to be the start of its
        // successor.
        if (pChunkPrev && pChunk <= pChunkPrev)
            chk.error("Invalid storting! pChunk=%p pChunkPrev=%p\n", pChunk, pChunkPrev);
        // With an 8-byte header, a chunk at 0x100 followed by one at 0x140 adds 56 bytes here and
        // 8 to the overhead. After a bad link the chunk's end is unknown, so only its header is
        // counted.
        if (fNextOk)
            cbTotal += unsigned(chunkEnd(pHdr, pChunk) - reinterpret_cast<char *>(pChunk)) - sizeof(Chunk);
        cbOverhead += sizeof(Chunk);
        if (fCycle || !fNextOk)
            break;
    }
    chk.log("Memory: cbTotal=%d cbOverhead=%d gpSPMHdr->cb=%d\n", cbTotal, cbOverhead, pHdr->cb);
    // The pool is everything behind the header and its reserved bytes.
    unsigned cbExpected = pHdr->cb - __LIBC_SPM_POOL_OFFSET;
    // The spans of an unbroken chain add up to the distance from the first chunk to the end of the
    // area. A gap before the first chunk or a walk cut short therefore shows up here.
    if (cbTotal + cbOverhead != cbExpected)
        chk.error("Memory accouting count is bad. Found %d expected %d ; cbTotal=%d cbOverhead=%d gpSPMHdr->cb=%d\n",
                  cbTotal + cbOverhead, cbExpected, cbTotal, cbOverhead, pHdr->cb);
}

}  // namespace

// Returns the number of findings, 0 if there were none. The area must be mapped, since the header
// is read without a test, and the lists should not change during the walks.
int spmCheck(int fBreakpoint, int fVerbose)
{
    Checker chk(fBreakpoint, fVerbose);
    __LIBC_PSPMHEADER pHdr = gpSPMHdr;
    dumpHeader(chk, pHdr);
    checkHeader(chk, pHdr);
    // The index serves both as the list number and as the state its records must carry.
    for (int i = 0; i < __LIBC_PROCSTATE_MAX; ++i)
        checkProcessList(chk, pHdr, i);
    checkFreeList(chk, pHdr);
    checkChunkChain(chk, pHdr);
    chk.log("spmCheck returns cErrors=%d\n", chk.errors());
    return chk.errors();
}

// Returns the number of findings, or -1 with errno set when the mutex cannot be had; a caller has
// to tell -1 from a count.
extern "C" int __libc_SpmCheck(int fBreakpoint, int fVerbose)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSpmGroup, __func__, "fBreakpoint=%d fVerbose=%d\n", fBreakpoint, fVerbose);
    __LIBC_SPMXCPTREGREC RegRec;
    // The same registration record goes to the request and the release, so it must stay in this
    // frame until the mutex is given back.
    int rc = spmRequestMutex(&RegRec);
    if (rc) {
        // The request reports a negated errno, which is turned positive here.
        errno = -rc;
        __libc_LogErrorLeave(uTS, nullptr, kSpmGroup, __func__, __FILE__, __LINE__, "ret -1 (rc=%d)\n", rc);
        return -1;
    }
    // Nothing may return between the check and the release, or the mutex would stay held.
    int cErrors = spmCheck(fBreakpoint, fVerbose);
    spmReleaseMutex(&RegRec);
    __libc_LogLeave(uTS, nullptr, kSpmGroup, __func__, "ret %d\n", cErrors);
    return cErrors;
}
