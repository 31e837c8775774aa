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

namespace corvx0::fh {

// The table of a spawned child: the descriptors of its parent's bundles at
// their numbers. One that cannot be made again ends the child.
void adoptInherited(const void *pvBundles, const char *pszStrings)
{
    auto *pb = static_cast<const unsigned char *>(pvBundles);
    for (;;) {
        __LIBC_SPMINHFHBHDR hdr;
        memcpy(&hdr, pb, sizeof(hdr));
        if (!hdr.uchType)
            return;
        const unsigned cbRecord = hdr.uchType & 0x1F;
        const unsigned char *pRec = pb + sizeof(hdr);
        for (unsigned i = 0; i < hdr.cHandles; i++, pRec += cbRecord) {
            const int fh = int(hdr.StartFH + i);
            unsigned fFlags;
            memcpy(&fFlags, pRec, 4);
            if (hdr.uchType == kTypePlain) {
                __LIBC_PFH pFH = nullptr;
                if (__libc_FHAllocate(fh, fFlags, sizeof(__libc_FileHandle), nullptr, &pFH, nullptr) || !pFH)
                    __libc_Back_panic(0, nullptr, "Failed to allocated inherited file handle! iFH=%d\n", fh);
                memcpy(&pFH->Inode, pRec + 4, 8);
                memcpy(&pFH->Dev, pRec + 12, 4);
                pFH->pFsInfo = __libc_back_fsInfoObjByDev(pFH->Dev);
                if (unsigned offPath = get24(pRec + 16); offPath && pszStrings)
                    pFH->pszNativePath = _hstrdup(pszStrings + offPath);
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
                const char *pszPath = pszStrings ? pszStrings + get24(pRec + 16) : "";
                if (int rc = __libc_back_dirInherit(fh, pszPath, pRec[19] & 1, fFlags, ino_t(Inode), dev_t(Dev),
                                                    uCurEntry))
                    __libc_Back_panic(0, nullptr, "Failed to allocated inherited directory handle! rc=%d iFH=%d path=%s\n",
                                      rc, fh, pszPath);
            }
        }
        pb += sizeof(hdr) + cbRecord * hdr.cHandles;
    }
}

}  // namespace corvx0::fh
