// Descriptors across the making of a process. A spawned child gets the
// inheritable descriptors as bundles in its inheritance block and its
// table is rebuilt from them at start-up; a forked child gets the OS/2
// handles themselves, every one of them: the no-inherit state is lifted
// for the fork and put back on both sides afterwards. The table's mutex is
// held from the packing to the child's start, and through the fork.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fhdir.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/fsinfo.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/tcpip.h>

#include "sys/filehandles_internal.h"

using namespace corvx0::fh;

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
constexpr unsigned char kTypePlain = 0xF4;
constexpr unsigned char kTypeSocket43 = 0x86;
constexpr unsigned char kTypeSocket44 = 0xA6;
constexpr unsigned char kTypeDirectory = 0xD8;
constexpr size_t kBufferStep = 8192;
constexpr size_t kWorstBundle = 6152;  // a full bundle of the largest records and the end header
constexpr size_t kStringStep = 4096;
constexpr ULONG kStateKept = 0x7000;

#define FH_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, __VA_ARGS__)

bool inheritable(const __libc_FileHandle *pFH)
{
    return pFH && !(pFH->fFlags & __LIBC_FH_NOINHERIT_MASK);
}

// The bundle type of a descriptor's kind; 0 for a kind children cannot get.
unsigned char typeOf(const __libc_FileHandle *pFH)
{
    if (!pFH->pOps)
        return kTypePlain;
    switch (pFH->pOps->enmType) {
    case enmFH_File:
        return kTypePlain;
    case enmFH_Socket43:
        return kTypeSocket43;
    case enmFH_Socket44:
        return kTypeSocket44;
    case enmFH_Directory:
        return kTypeDirectory;
    default:
        return 0;
    }
}

bool sameKind(const __libc_FileHandle *pA, const __libc_FileHandle *pB)
{
    return typeOf(pA) == typeOf(pB) && !pA->pOps == !pB->pOps;
}

void put32(unsigned char *pb, unsigned u)
{
    memcpy(pb, &u, 4);
}

void put24(unsigned char *pb, unsigned u)
{
    pb[0] = (unsigned char)u;
    pb[1] = (unsigned char)(u >> 8);
    pb[2] = (unsigned char)(u >> 16);
}

unsigned get24(const unsigned char *pb)
{
    return pb[0] | (unsigned(pb[1]) << 8) | (unsigned(pb[2]) << 16);
}

// The caller's string area while a pack runs: exactly its used length on
// entry, grown in whole pages.
struct StringArea {
    char **ppsz;
    size_t *pcbUsed;
    size_t cbSize;

    // The offset of psz appended, or 0 when the area cannot grow.
    unsigned append(const char *psz)
    {
        size_t cch = strlen(psz) + 1;
        size_t cbLead = *pcbUsed ? 0 : 1;  // offset 0 never names a path
        size_t cbNeed = *pcbUsed + cbLead + cch;
        if (cbNeed > 0xFFFFFF)
            return 0;
        if (cbNeed > cbSize) {
            size_t cbNew = (cbNeed + kStringStep - 1) & ~(kStringStep - 1);
            char *pszNew = static_cast<char *>(realloc(*ppsz, cbNew));
            if (!pszNew)
                return 0;
            *ppsz = pszNew;
            cbSize = cbNew;
        }
        if (cbLead)
            (*ppsz)[(*pcbUsed)++] = '\0';
        unsigned off = unsigned(*pcbUsed);
        memcpy(*ppsz + off, psz, cch);
        *pcbUsed += cch;
        return off;
    }
};

// Sets or lifts the no-inherit state of every descriptor the table keeps
// from children: 0 or the first failure.
APIRET markNoInherit(bool fSet)
{
    APIRET rcFirst = NO_ERROR;
    for (unsigned fh = 0; fh < gcFHs; fh++) {
        __LIBC_PFH pFH = gpapFHs[fh];
        if (!pFH || inheritable(pFH))
            continue;
        ULONG fulState = 0;
        APIRET rc = DosQueryFHState(HFILE(fh), &fulState);  // no heap: the fork holds its lock
        if (rc == NO_ERROR)
            rc = DosSetFHState(HFILE(fh), (fulState & kStateKept) | (fSet ? OPEN_FLAGS_NOINHERIT : 0));
        if (rc != NO_ERROR) {
            FH_LOG("DosSetFHState or DosQueryFHState failed with rc=%d for handle %d\n", int(rc), int(fh));
            if (rcFirst == NO_ERROR)
                rcFirst = rc;
        }
    }
    return rcFirst;
}

int negated(int rc)
{
    return rc > 0 ? -__libc_native2errno(unsigned(rc)) : rc;
}

// Each descriptor's fork routine of its kind, for the parent's stages.
int forkParentOfKinds(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    for (unsigned fh = 0; fh < gcFHs; fh++) {
        __LIBC_PFH pFH = gpapFHs[fh];
        if (!pFH || !pFH->pOps || !pFH->pOps->pfnForkParent)
            continue;
        if (int rc = pFH->pOps->pfnForkParent(pFH, int(fh), pForkHandle, enmOperation); rc) {
            __LIBC_ASSERTM(kGroup, !rc, "pfnForkParent(=%p) for handle %d failed with rc=%d\n",
                           reinterpret_cast<void *>(pFH->pOps->pfnForkParent), int(fh), rc);
            return negated(rc);
        }
    }
    return 0;
}

void fhForkCompletion(void *, int rc, __LIBC_FORKCTX enmContext)
{
    if (gfForkCleanupDone)
        return;
    if (rc >= 0 || enmContext == __LIBC_FORK_CTX_PARENT)
        markNoInherit(true);
    gfForkCleanupDone = 1;
    unlock();
}

int fhForkParent1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation == __LIBC_FORK_OP_FORK_PARENT)
        return forkParentOfKinds(pForkHandle, enmOperation);
    if (enmOperation != __LIBC_FORK_OP_EXEC_PARENT)
        return 0;
    if (int rc = lock(); rc) {
        __LIBC_ASSERTM(kGroup, !rc, "failed to get the filehandle mutex. rc=%d\n", rc);
        return rc;
    }
    gfForkCleanupDone = 0;
    if (int rc = pForkHandle->pfnCompletionCallback(pForkHandle, fhForkCompletion, nullptr, __LIBC_FORK_CTX_BOTH);
        rc < 0) {
        unlock();
        return rc;
    }
    if (int rc = forkParentOfKinds(pForkHandle, enmOperation); rc)
        return rc;
    // The child is to get every handle, those kept from spawned children
    // too.
    if (APIRET rc = markNoInherit(false); rc != NO_ERROR)
        return -__libc_native2errno(rc);
    return 0;
}

int fhForkChild1(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD)
        return 0;
    int rcRet = 0;
    for (unsigned fh = 0; fh < gcFHs; fh++) {
        __LIBC_PFH pFH = gpapFHs[fh];
        if (!pFH || !pFH->pOps || !pFH->pOps->pfnForkChild)
            continue;
        if (int rc = pFH->pOps->pfnForkChild(pFH, int(fh), pForkHandle, enmOperation); rc) {
            __LIBC_ASSERTM(kGroup, !rc, "pfnForkChild(=%p) for handle %d (type %d) failed with rc=%d\n",
                           reinterpret_cast<void *>(pFH->pOps->pfnForkChild), int(fh), int(pFH->pOps->enmType), rc);
            return negated(rc);
        }
    }
    markNoInherit(true);
    if (unsigned rc = _fmutex_release(&gmtx); rc) {
        FH_LOG("_fmutex_release failed rc=%d\n", int(rc));
        if (!rcRet)
            rcRet = -__libc_native2errno(rc);
    }
    gfForkCleanupDone = 1;
    return rcRet;
}

}  // namespace

__LIBC_FORK_PARENT1(fhForkParent1, 0xFFFFF000U);
__LIBC_FORK_CHILD1(fhForkChild1, 0xFFFFFF00U);

extern "C" {

void *__libc_fhInheritPack(size_t *pcb, char **ppszStrings, size_t *pcbStrings)
{
    size_t cbBuf = kBufferStep;
    auto *pb = static_cast<unsigned char *>(_hmalloc(cbBuf));
    if (!pb)
        return nullptr;
    if (lock()) {
        free(pb);
        return nullptr;
    }
    StringArea strings = {ppszStrings, pcbStrings, *pcbStrings};
    size_t off = 0;
    for (unsigned fh = 0; fh < gcFHs;) {
        __LIBC_PFH pFH = gpapFHs[fh];
        if (!inheritable(pFH)) {
            fh++;
            continue;
        }
        unsigned char uchType = typeOf(pFH);
        if (!uchType) {
            while (fh < gcFHs && gpapFHs[fh] && gpapFHs[fh]->pOps == pFH->pOps)
                fh++;
            continue;
        }
        if (off + kWorstBundle > cbBuf) {
            auto *pbNew = static_cast<unsigned char *>(realloc(pb, cbBuf + kBufferStep));
            if (!pbNew) {
                unlock();
                free(pb);
                return nullptr;
            }
            pb = pbNew;
            cbBuf += kBufferStep;
        }
        auto *pHdr = reinterpret_cast<__LIBC_PSPMINHFHBHDR>(pb + off);
        pHdr->uchType = uchType;
        pHdr->StartFH = (unsigned short)fh;
        unsigned cHandles = 0;
        off += sizeof(*pHdr);
        do {
            __LIBC_PFH p = gpapFHs[fh];
            unsigned char *pRec = pb + off;
            put32(pRec, p->fFlags);
            if (uchType == kTypePlain) {
                memcpy(pRec + 4, &p->Inode, 8);
                put32(pRec + 12, p->Dev);
                put24(pRec + 16, p->pszNativePath ? strings.append(p->pszNativePath) : 0);
                pRec[19] = 0;
            } else if (uchType == kTypeDirectory) {
                // A directory goes by its path, or the whole pack fails.
                auto *pDir = reinterpret_cast<__LIBC_PFHDIR>(p);
                __LIBC_ASSERTM(kGroup, p->pszNativePath && *p->pszNativePath,
                               "gpapFHs[iFH]->pszNativePath && *gpapFHs[iFH]->pszNativePath");
                unsigned offPath = p->pszNativePath && *p->pszNativePath ? strings.append(p->pszNativePath) : 0;
                if (!offPath) {
                    unlock();
                    free(pb);
                    return nullptr;
                }
                memcpy(pRec + 4, &p->Inode, 8);
                put32(pRec + 12, p->Dev);
                put24(pRec + 16, offPath);
                pRec[19] = pDir->fInUnixTree ? 1 : 0;
                put32(pRec + 20, pDir->uCurEntry);
            } else {
                unsigned short usSocket = (unsigned short)reinterpret_cast<__LIBC_PSOCKETHANDLE>(p)->iSocket;
                memcpy(pRec + 4, &usSocket, 2);
            }
            off += uchType & 0x1F;
            cHandles++;
            fh++;
        } while (cHandles < 255 && fh < gcFHs && inheritable(gpapFHs[fh]) && sameKind(gpapFHs[fh], pFH));
        pHdr->cHandles = (unsigned char)cHandles;
    }
    auto *pEnd = reinterpret_cast<__LIBC_PSPMINHFHBHDR>(pb + off);
    pEnd->uchType = 0;
    pEnd->cHandles = 0;
    pEnd->StartFH = 0xFFFF;
    *pcb = (off + sizeof(*pEnd) + 3) & ~size_t(3);
    return pb;
}

void __libc_fhInheritDone(void)
{
    unlock();
}

void __libc_fhExecDone(void)
{
    for (unsigned fh = 0; fh < gcFHs; fh++)
        if (gpapFHs[fh])
            __libc_FHClose(int(fh));
}

}  // extern "C"

namespace {

// An inheritance block as far as its reader may trust it: any process can
// write the pool, so every bundle must lie in the bundles' part of the
// block and every path in the string area, terminated within 260 bytes.
class InheritedBlock {
public:
    InheritedBlock(const __LIBC_SPMINHERIT *pInherit, size_t cbBlock)
    {
        auto *pbBlock = reinterpret_cast<const unsigned char *>(pInherit);
        const unsigned char *pbEnd = pbBlock + cbBlock;
        auto inside = [&](const void *pv) {
            return pv >= pbBlock + sizeof(*pInherit) && pv < static_cast<const void *>(pbEnd);
        };
        if (cbBlock < sizeof(*pInherit) || !inside(pInherit->pFHBundles))
            return;
        pbBundles_ = static_cast<const unsigned char *>(pInherit->pFHBundles);
        // The bundles end where the next part of the block starts.
        pbBundlesEnd_ = pbEnd;
        const void *const apvParts[] = {pInherit->pFS, pInherit->pFS2, pInherit->pSig, pInherit->pszStrings};
        for (const void *pv : apvParts)
            if (inside(pv) && pv > static_cast<const void *>(pbBundles_) && pv < static_cast<const void *>(pbBundlesEnd_))
                pbBundlesEnd_ = static_cast<const unsigned char *>(pv);
        if (inside(pInherit->pszStrings)) {
            pszStrings_ = pInherit->pszStrings;
            cbStrings_ = size_t(pbEnd - reinterpret_cast<const unsigned char *>(pszStrings_));
        }
    }

    // The bundle header at pb, or false when it does not lie in the part.
    bool header(const unsigned char *pb, __LIBC_SPMINHFHBHDR *pHdr) const
    {
        if (!pb || pb < pbBundles_ || size_t(pbBundlesEnd_ - pb) < sizeof(*pHdr))
            return false;
        memcpy(pHdr, pb, sizeof(*pHdr));
        return true;
    }
    // Whether the records of the header at pb lie in the part.
    bool recordsFit(const unsigned char *pb, const __LIBC_SPMINHFHBHDR &hdr) const
    {
        return size_t(pbBundlesEnd_ - pb) - sizeof(hdr) >= size_t(hdr.uchType & 0x1F) * hdr.cHandles;
    }
    // The path at a record's offset: NULL unless it lies in the string area
    // and ends there within 260 bytes.
    const char *path(unsigned off) const
    {
        if (!off || off >= cbStrings_)
            return nullptr;
        size_t cbMax = cbStrings_ - off < 260 ? cbStrings_ - off : 260;
        return memchr(pszStrings_ + off, '\0', cbMax) ? pszStrings_ + off : nullptr;
    }
    const unsigned char *first() const { return pbBundles_; }

private:
    const unsigned char *pbBundles_ = nullptr;
    const unsigned char *pbBundlesEnd_ = nullptr;
    const char *pszStrings_ = nullptr;
    size_t cbStrings_ = 0;
};

bool plainKind(unsigned fFlags)
{
    unsigned fKind = fFlags & __LIBC_FH_TYPEMASK;
    return fKind == F_FILE || fKind == F_DEV || fKind == F_PIPE;
}

[[noreturn]] void failedHandle(int fh)
{
    __libc_Back_panic(0, nullptr, "Failed to allocated inherited file handle! iFH=%d\n", fh);
}

[[noreturn]] void failedDirectory(int rc, int fh, const char *pszPath)
{
    __libc_Back_panic(0, nullptr, "Failed to allocated inherited directory handle! rc=%d iFH=%d path=%s\n", rc, fh,
                      pszPath);
}

}  // namespace

namespace corvx0::fh {

// The table of a spawned child: the descriptors of its parent's bundles at
// their numbers. A record that cannot be made again, or that lies or
// points outside the block, ends the child.
void adoptInherited(const __LIBC_SPMINHERIT *pInherit, size_t cbBlock)
{
    const InheritedBlock block(pInherit, cbBlock);
    for (const unsigned char *pb = block.first();;) {
        __LIBC_SPMINHFHBHDR hdr;
        if (!block.header(pb, &hdr))
            failedHandle(-1);
        if (!hdr.uchType)
            return;
        if (!block.recordsFit(pb, hdr))
            failedHandle(hdr.StartFH);
        const unsigned cbRecord = hdr.uchType & 0x1F;
        const unsigned char *pRec = pb + sizeof(hdr);
        for (unsigned i = 0; i < hdr.cHandles; i++, pRec += cbRecord) {
            const int fh = int(hdr.StartFH + i);
            unsigned fFlags;
            memcpy(&fFlags, pRec, 4);
            if (hdr.uchType == kTypePlain) {
                const unsigned offPath = get24(pRec + 16);
                const char *pszPath = block.path(offPath);
                if (!plainKind(fFlags) || (offPath && !pszPath))
                    failedHandle(fh);
                __LIBC_PFH pFH = nullptr;
                if (__libc_FHAllocate(fh, fFlags, sizeof(__libc_FileHandle), nullptr, &pFH, nullptr) || !pFH)
                    failedHandle(fh);
                memcpy(&pFH->Inode, pRec + 4, 8);
                memcpy(&pFH->Dev, pRec + 12, 4);
                pFH->pFsInfo = __libc_back_fsInfoObjByDev(pFH->Dev);
                if (pszPath)
                    pFH->pszNativePath = _hstrdup(pszPath);
            } else if (hdr.uchType == kTypeSocket43 || hdr.uchType == kTypeSocket44) {
                unsigned short usSocket;
                memcpy(&usSocket, pRec + 4, 2);
                const bool f43 = hdr.uchType == kTypeSocket43;
                int rc = f43 ? __libc_TcpipAllocFHEx43(fh, usSocket, fFlags, 0, nullptr, nullptr)
                             : __libc_TcpipAllocFHEx44(fh, usSocket, fFlags, 0, nullptr, nullptr);
                if (rc)
                    __libc_Back_panic(0, nullptr, "Failed to allocated inherited socket (%s) handle! rc=%d iFH=%d iSocket=%d\n",
                                      f43 ? "4.3" : "4.4", rc, fh, int(usSocket));
            } else if (hdr.uchType == kTypeDirectory) {
                unsigned long long Inode;
                unsigned Dev, uCurEntry;
                memcpy(&Inode, pRec + 4, 8);
                memcpy(&Dev, pRec + 12, 4);
                memcpy(&uCurEntry, pRec + 20, 4);
                const char *pszPath = block.path(get24(pRec + 16));
                if (!pszPath || (fFlags & (O_BINARY | __LIBC_FH_TYPEMASK)) != (O_BINARY | F_DIR))
                    failedDirectory(-EINVAL, fh, pszPath ? pszPath : "");
                if (int rc = __libc_back_dirInherit(fh, pszPath, pRec[19] & 1, fFlags, ino_t(Inode), dev_t(Dev),
                                                    uCurEntry))
                    failedDirectory(rc, fh, pszPath);
            }
        }
        pb = pRec;
    }
}

}  // namespace corvx0::fh
