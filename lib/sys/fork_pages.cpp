// Sending memory to the other side of a fork: DUPLICATE packets of page
// chunks, one chunk per run of pages with equal attributes, with data
// only for committed runs, cut at page boundaries where the buffer runs
// out; putting a chunk's pages in place on the receiving side; and the
// page copy routine: string moves where the processor makes them fast,
// else 64-byte MMX rounds where it has MMX, else 4-byte moves.
#include <cpuid.h>
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <stdint.h>

#include "sys/fork_internal.h"

namespace {

constexpr uintptr_t kMaxRange = 0x20000000;
constexpr unsigned kDataAlign = 64;
// A packet header with its flags and one chunk header, with a little to spare.
constexpr unsigned kMinRoom = 39;
constexpr unsigned kCpuidMmx = 1u << 23;
constexpr unsigned kCpuidErms = 1u << 9;  // leaf 7, EBX: enhanced rep movsb/stosb

void copyPagesPlain(void *pvDst, const void *pvSrc, size_t cb)
{
    auto *pu = static_cast<uint32_t *>(pvDst);
    auto *puSrc = static_cast<const uint32_t *>(pvSrc);
    for (size_t i = 0; i < cb / 4; ++i)
        pu[i] = puSrc[i];
}

void copyPagesMmx(void *pvDst, const void *pvSrc, size_t cb)
{
    size_t cRounds = cb / 64;
    __asm__ __volatile__("1:\n\t"
                         "movq   (%0), %%mm0\n\t"
                         "movq  8(%0), %%mm1\n\t"
                         "movq 16(%0), %%mm2\n\t"
                         "movq 24(%0), %%mm3\n\t"
                         "movq 32(%0), %%mm4\n\t"
                         "movq 40(%0), %%mm5\n\t"
                         "movq 48(%0), %%mm6\n\t"
                         "movq 56(%0), %%mm7\n\t"
                         "movq %%mm0,   (%1)\n\t"
                         "movq %%mm1,  8(%1)\n\t"
                         "movq %%mm2, 16(%1)\n\t"
                         "movq %%mm3, 24(%1)\n\t"
                         "movq %%mm4, 32(%1)\n\t"
                         "movq %%mm5, 40(%1)\n\t"
                         "movq %%mm6, 48(%1)\n\t"
                         "movq %%mm7, 56(%1)\n\t"
                         "addl $64, %0\n\t"
                         "addl $64, %1\n\t"
                         "decl %2\n\t"
                         "jnz 1b\n\t"
                         "emms"
                         : "+r"(pvSrc), "+r"(pvDst), "+r"(cRounds)
                         :
                         : "memory", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
}

// Whole pages by rep movsl, which processors with enhanced string moves
// run in cache-line units.
void copyPagesString(void *pvDst, const void *pvSrc, size_t cb)
{
    size_t cDwords = cb / 4;
    __asm__ __volatile__("cld\n\trep movsl" : "+D"(pvDst), "+S"(pvSrc), "+c"(cDwords) : : "memory");
}

using CopyPages = void (*)(void *, const void *, size_t);
CopyPages pfnForkBthCopyPages;

CopyPages chooseCopy()
{
    CopyPages pfn = copyPagesPlain;
    unsigned uEax, uEbx, uEcx, uEdx;
    // __get_cpuid checks that the processor has CPUID (the ID flag toggles).
    if (__get_cpuid(1, &uEax, &uEbx, &uEcx, &uEdx) && (uEdx & kCpuidMmx))
        pfn = copyPagesMmx;
    if (__get_cpuid_count(7, 0, &uEax, &uEbx, &uEcx, &uEdx) && (uEbx & kCpuidErms))
        pfn = copyPagesString;
    return pfn;
}

// Pages that hold data: committed, and neither free, decommitted nor guard.
bool exactlyCommitted(ULONG fl)
{
    return (fl & (PAG_COMMIT | PAG_FREE | PAG_DECOMMIT | PAG_GUARD)) == PAG_COMMIT;
}

struct Packet {
    __LIBC_PFORKPKGHDR pHdr;
    char *pWrite;
};

// 0, -E2BIG when the buffer has no room for the packet's head, or -ENOMEM.
int openPacket(__LIBC_PFORKHANDLE h, unsigned fFlags, Packet *pPacket)
{
    constexpr unsigned cbHead = offsetof(__LIBC_FORKPKGHDR, u) + sizeof(unsigned);
    if (h->cbBufLeft < cbHead)
        return -E2BIG;
    char *pCur = static_cast<char *>(h->pBufCur);
    if (int rc = forkBufCommit(h, pCur, pCur + cbHead + kForkPacketMin))
        return rc;
    pPacket->pHdr = forkBufPacket(h, __LIBC_FORK_HDR_TYPE_DUPLICATE, cbHead);
    pPacket->pHdr->u.Duplicate.fFlags = fFlags;
    pPacket->pWrite = static_cast<char *>(h->pBufCur) + cbHead;
    return 0;
}

void closePacket(__LIBC_PFORKHANDLE h, Packet *pPacket)
{
    unsigned cb = unsigned(pPacket->pWrite - reinterpret_cast<char *>(pPacket->pHdr));
    pPacket->pHdr->cb = cb;
    FORK_ASSERTM(h->cbBufLeft >= cb, "pForkHandle->cbBufLeft >= pHdr->cb\n");
    h->pBufCur = pPacket->pWrite;
    h->cbBufLeft -= cb;
}

unsigned roomLeft(__LIBC_PFORKHANDLE h, const Packet &packet)
{
    return h->cbBufLeft - unsigned(packet.pWrite - static_cast<char *>(h->pBufCur));
}

// Pages about to be written whole get their memory in one request.
void placeRun(char *pDst, const char *pSrc, size_t cb)
{
    if (cb > kForkPage)
        os2PrepareWrite(pDst, ULONG(cb));
    forkCopyPages(pDst, pSrc, cb);
}

bool pageIsZero(const void *pv)
{
    auto *pu = static_cast<const uint32_t *>(pv);
    for (unsigned i = 0; i < kForkPage / 4; i += 16) {
        uint32_t u = 0;
        for (unsigned j = 0; j < 16; ++j)
            u |= pu[i + j];
        if (u)
            return false;
    }
    return true;
}

}  // namespace

void forkCopyPages(void *pvDst, const void *pvSrc, size_t cb)
{
    if (!pfnForkBthCopyPages)
        pfnForkBthCopyPages = chooseCopy();
    pfnForkBthCopyPages(pvDst, pvSrc, cb);
}

void forkPlacePages(void *pvDst, const void *pvSrc, size_t cb, bool fFresh)
{
    auto *pDst = static_cast<char *>(pvDst);
    auto *pSrc = static_cast<const char *>(pvSrc);
    size_t cbRun = 0;
    for (size_t off = 0; off < cb; off += kForkPage) {
        if (!pageIsZero(pSrc + off) || (!fFresh && !pageIsZero(pDst + off))) {
            cbRun += kForkPage;
            continue;
        }
        if (cbRun)
            placeRun(pDst + off - cbRun, pSrc + off - cbRun, cbRun);
        cbRun = 0;
    }
    if (cbRun)
        placeRun(pDst + cb - cbRun, pSrc + cb - cbRun, cbRun);
}

int forkDuplicatePages(__LIBC_PFORKHANDLE h, void *pvStart, void *pvEnd, unsigned fFlags)
{
    uintptr_t uStart = uintptr_t(pvStart) & ~uintptr_t(kForkPage - 1);
    uintptr_t uEnd = (uintptr_t(pvEnd) + kForkPage - 1) & ~uintptr_t(kForkPage - 1);
    if (uEnd < uStart) {
        FORK_ASSERTM(uEnd >= uStart, "pvEnd (%p) < pvStart (%p)\n", pvEnd, pvStart);
        return -EINVAL;
    }
    if (uEnd - uStart > kMaxRange) {
        FORK_ASSERTM(false, "cbRange (%#x) > 512MB\n", unsigned(uEnd - uStart));
        return -EINVAL;
    }
    if (fFlags & __LIBC_FORK_FLAGS_INVALID) {
        FORK_ASSERTM(false, "invalid fFlags(%08x)\n", fFlags);
        return -EINVAL;
    }
    if (h->cbBufLeft <= kMinRoom)
        if (int rc = forkFlush(h))
            return rc;
    bool fRaw = fFlags & __LIBC_FORK_FLAGS_RAW;
    bool fQuery = !fRaw || (fFlags & __LIBC_FORK_FLAGS_SYNC_ATTRIBS);
    Packet packet;
    if (int rc = openPacket(h, fFlags, &packet))
        return rc;
    for (uintptr_t uCur = uStart; uCur < uEnd;) {
        ULONG cbRun = ULONG(uEnd - uCur);
        ULONG fl = fFlags & __LIBC_FORK_FLAGS_ATTRIBUTES;
        if (fQuery) {
            APIRET rc = DosQueryMem(reinterpret_cast<void *>(uCur), &cbRun, &fl);
            if (rc != NO_ERROR) {
                FORK_ASSERTM(rc == NO_ERROR, "DosQueryMem(%p, ..:{%x}, ..:{%x}) failed with rc=%d\n",
                             reinterpret_cast<void *>(uCur), unsigned(cbRun), unsigned(fl), rc);
                return -EINVAL;
            }
            cbRun = (cbRun + kForkPage - 1) & ~ULONG(kForkPage - 1);
            if (cbRun > uEnd - uCur)
                cbRun = ULONG(uEnd - uCur);
        }
        bool fData = fRaw || exactlyCommitted(fl);
        char *pChunkAt = packet.pWrite;
        unsigned offData = 0;
        if (fData) {
            uintptr_t uData = uintptr_t(pChunkAt) + sizeof(FORKPGCHUNK);
            offData = unsigned((kDataAlign - uData % kDataAlign) % kDataAlign);
        }
        unsigned cbRoom = roomLeft(h, packet);
        unsigned cbNeed = unsigned(sizeof(FORKPGCHUNK)) + offData;
        ULONG cbVirt = cbRun;
        if (cbRoom < cbNeed + (fData ? kForkPage : 0)) {
            // Not one page fits: close the packet, hand the buffer over and
            // go on in a new packet at the same address; an empty buffer
            // that cannot hold one page never will.
            if (packet.pWrite == reinterpret_cast<char *>(&packet.pHdr->u.Duplicate + 1))
                return -E2BIG;
            closePacket(h, &packet);
            if (int rc = forkFlush(h))
                return rc;
            if (int rc = openPacket(h, fFlags, &packet))
                return rc;
            continue;
        }
        if (fData && cbRoom - cbNeed < cbVirt)
            cbVirt = (cbRoom - cbNeed) & ~ULONG(kForkPage - 1);
        // The chunk, its data and the END after them.
        char *pChunkEnd = pChunkAt + cbNeed + (fData ? cbVirt : 0) + kForkPacketMin;
        if (int rc = forkBufCommit(h, pChunkAt, pChunkEnd))
            return rc;
        auto *pChunk = reinterpret_cast<PFORKPGCHUNK>(pChunkAt);
        pChunk->pv = unsigned(uCur);
        pChunk->cb = fData ? unsigned(cbVirt) : 0;
        pChunk->cbVirt = unsigned(cbVirt);
        pChunk->fFlags = unsigned(fl);
        pChunk->offData = offData;
        char *pData = pChunkAt + sizeof(FORKPGCHUNK) + offData;
        if (pChunk->cb)
            forkCopyPages(pData, reinterpret_cast<void *>(uCur), pChunk->cb);
        FORK_LOG("Chunk %p: pv=%08x cb=%08x cbVirt=%08x fFlags=%08x\n", pChunk, pChunk->pv, pChunk->cb,
                 pChunk->cbVirt, pChunk->fFlags);
        packet.pWrite = pData + pChunk->cb;
        uCur += cbVirt;
    }
    closePacket(h, &packet);
    return 0;
}
