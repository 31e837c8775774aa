// fork's back end. The parent makes the fork handle, lets every module
// prepare (EXEC_PARENT), starts its own executable again with the handle
// in the child's embryo, sends its stack and every module's state
// (FORK_PARENT) and waits for the child's word that it is done. The child
// receives the first batch in its library's registration, and in its
// program's registration moves below the parent's stack pointer, takes
// in the parent's memory, runs FORK_CHILD and resumes where the parent
// called fork, with the result 0.
#include <cpuid.h>
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <os2/module.h>
#include <os2/process.h>
#include <os2/sysinfo.h>
#include <os2/thread.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/process_wait.h>
#include <PellanLIBC/sharedpm.h>
#include <stdint.h>
#include <string.h>
#include <sys/fmutex.h>

#include "sys/fork_internal.h"

extern "C" int forkSaveAndRun(int (*pfnWork)(void *, void *, void *), void *pvUser);
extern "C" void forkChildSwitch(void *pvNewStack, void *(*pfnRest)(void *), void *pvArg);

void forkProcessorsBack(__LIBC_PFORKHANDLE h)
{
    if (h->auReserved[kForkReservedBound])
        os2BindThreadToProcessor(FALSE, &h->auReserved[kForkReservedProcessors],
                                 kForkProcessorWords * sizeof(unsigned));
}

void forkWriteAbort(__LIBC_PFORKHANDLE h, int rc)
{
    forkBufReset(h);
    __LIBC_PFORKPKGHDR pHdr = forkBufPacket(h, __LIBC_FORK_HDR_TYPE_ABORT, 20);
    pHdr->u.Abort.err = rc;
    h->pBufCur = static_cast<char *>(h->pBufCur) + 20;
    h->cbBufLeft -= 20;
    forkBufEnd(h);
}

namespace {

constexpr unsigned kMinHandle = 0x80000;
constexpr unsigned kLowLimit = 0x200000;
constexpr unsigned kHighLimit = 0x800000;

int gfHaveFXSR = -1;

bool haveFxsr()
{
    if (gfHaveFXSR < 0) {
        unsigned a, b, c, d;
        gfHaveFXSR = __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 24)) ? 1 : 0;
    }
    return gfHaveFXSR;
}

struct FpuState {
    unsigned char ab[512 + 16];
    unsigned char *aligned() { return reinterpret_cast<unsigned char *>((uintptr_t(ab) + 15) & ~uintptr_t(15)); }
    void save()
    {
        if (haveFxsr())
            __asm__ __volatile__("fxsave (%0)" : : "r"(aligned()) : "memory");
        else
            __asm__ __volatile__("fnsave (%0)\n\tfrstor (%0)" : : "r"(aligned()) : "memory");
    }
    void restore()
    {
        if (haveFxsr())
            __asm__ __volatile__("fxrstor (%0)" : : "r"(aligned()) : "memory");
        else
            __asm__ __volatile__("frstor (%0)" : : "r"(aligned()) : "memory");
    }
};

PPIB ownPib()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return pPib;
}

PTIB ownTib()
{
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    return pTib;
}

size_t handleSize(__LIBC_PSPMPROCESS pSelf)
{
    size_t cbPools = 0, cbMemAlloc = 0;
    __libc_dosexGetMemStats(&cbPools, &cbMemAlloc);
    size_t cbMin = cbPools + 16956;
    if (cbMin < kMinHandle)
        cbMin = kMinHandle;
    size_t cbSum = cbPools + cbMemAlloc + 262716;
    for (auto *p = static_cast<__LIBC_PFORKMODULE>(pSelf->pvModuleHead); p; p = p->pNext) {
        uintptr_t uStart = uintptr_t(p->pvDataSegBase) & ~uintptr_t(kForkPage - 1);
        uintptr_t uEnd = (uintptr_t(p->pvDataSegEnd) + kForkPage - 1) & ~uintptr_t(kForkPage - 1);
        cbSum += uEnd - uStart + 64;
    }
    if (cbSum < cbMin)
        cbSum = cbMin;
    ULONG cMB = 512;
    if (DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &cMB, sizeof(cMB)) != NO_ERROR)
        cMB = 512;
    size_t cb;
    if (cMB <= 512)
        cb = cbSum + 0x40000 < kLowLimit ? cbSum : kLowLimit;
    else
        cb = cbSum + 0x100000 < kHighLimit ? cbSum : kHighLimit;
    if (cb < cbMin)
        cb = cbMin;
    FORK_LOG("cbMin=%d cbSum=%d cb=%d\n", cbMin, cbSum, cb);
    return cb;
}

// The forking thread on the processor it runs on while the child starts
// and the two hand the buffer back and forth, so that each hand-over is a
// switch on one processor; the child starts there too (it inherits the
// binding) and takes the thread's processors back from the handle before
// its last word. The thread gets them back when the fork is over.
struct ProcessorBinding {
    unsigned auSet[kForkProcessorWords];
    bool fBound;
    explicit ProcessorBinding(__LIBC_PFORKHANDLE h)
    {
        fBound = os2BindThreadToProcessor(TRUE, auSet, sizeof(auSet)) == NO_ERROR;
        h->auReserved[kForkReservedBound] = fBound;
        memcpy(&h->auReserved[kForkReservedProcessors], auSet, sizeof(auSet));
    }
    ~ProcessorBinding()
    {
        if (fBound)
            os2BindThreadToProcessor(FALSE, auSet, sizeof(auSet));
    }
};

struct ParentArgs {
    PID pidChild;
    ForkParentXcptRecord *pXcpt;
};

// The parent's completion callbacks, unless the exception handler ran them.
void parentCompletion(ParentArgs *pArgs, __LIBC_PFORKHANDLE h, int rc)
{
    if (!pArgs->pXcpt->fCompletionDone)
        __libc_back_forkCompletionRun(h, rc);
}

int forkDoFork(__LIBC_PFORKHANDLE h, __LIBC_PFORKMODULE pModule, int fExecutable);

// Tells a started child that the fork failed, or ends it.
void abortChild(__LIBC_PFORKHANDLE h, int rc)
{
    PID pidChild = PID(h->auReserved[kForkReservedChildPid]);
    PID pidOwner;
    TID tidOwner;
    ULONG cRequests;
    bool fOwner = DosQueryMutexSem(h->hmtx, &pidOwner, &tidOwner, &cRequests) == NO_ERROR &&
                  pidOwner == ownPib()->pib_ulpid;
    bool fTold = false;
    if (fOwner) {
        forkWriteAbort(h, rc);
        fTold = !forkBufGive(h, ForkSide::Parent) && !forkBufWait(h, ForkSide::Parent);
    }
    if (!fTold && pidChild)
        DosKillProcess(DKP_PROCESS, pidChild);
    RESULTCODES res;
    PID pid;
    DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &res, &pid, pidChild);
}

int parentWork(void *pvStackRet, void *pvForkRet, void *pvUser)
{
    auto *pArgs = static_cast<ParentArgs *>(pvUser);
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    if (!pSelf)
        return -ENOSYS;
    bool fForkable = false;
    for (auto *p = static_cast<__LIBC_PFORKMODULE>(pSelf->pvModuleHead); p; p = p->pNext) {
        if ((p->uVersion & __LIBC_FORKMODULE_VERSION_MAJOR_MASK) != (__LIBC_FORKMODULE_VERSION & __LIBC_FORKMODULE_VERSION_MAJOR_MASK)) {
            FORK_LOG("Encountered a new and incompatible module version, %#x. pModule=%p\n", p->uVersion, p);
            return -EPROTONOSUPPORT;
        }
        fForkable |= (p->fFlags & __LIBC_FORKMODULE_FLAGS_EXECUTABLE) != 0;
    }
    if (!fForkable) {
        FORK_LOG("Can't fork this process, the executable wasn't built with -Zfork!\n");
        return -ENOSYS;
    }

    __LIBC_PFORKHANDLE h = nullptr;
    if (__libc_back_forkHandleCreate(handleSize(pSelf), &h))
        return -ENOMEM;
    PTIB pTib = ownTib();
    h->pvStackHigh = pTib->tib_pstacklimit;
    h->pvStackLow = pTib->tib_pstack;
    h->pvStackRet = pvStackRet;
    h->fStackAlloc = pTib->tib_ptib2->tib2_ultid != 1;
    h->pvForkRet = pvForkRet;
    h->pfnDoFork = forkDoFork;
    h->auReserved[kForkReservedChain] = unsigned(uintptr_t(pTib->tib_pexchain));
    g_pForkHandle = h;

    int rc = __libc_back_forkModulesRun(h, __LIBC_FORK_OP_EXEC_PARENT);
    FORK_LOG("%d bytes of the fork buffer was used during EXEC_PARENT.\n", h->cbBuf - 16 - h->cbBufLeft);
    if (rc < 0) {
        parentCompletion(pArgs, h, rc);
        __libc_back_forkHandleClose(h);
        return rc;
    }

    __LIBC_PSPMPROCESS pEmbryo = __libc_spmCreateEmbryo(int(ownPib()->pib_ulpid));
    if (!pEmbryo) {
        rc = -errno;
        parentCompletion(pArgs, h, rc);
        __libc_back_forkHandleClose(h);
        return rc;
    }
    pEmbryo->pvForkHandle = h;
    forkBufEnd(h);
    forkBufGive(h, ForkSide::Parent);
    h->enmStage = __LIBC_FORK_STAGE_EXEC;

    ProcessorBinding binding(h);
    char szExe[260];
    APIRET arc = DosQueryModuleName(ownPib()->pib_hmte, sizeof(szExe), szExe);
    RESULTCODES res = {};
    char szErr[64] = "";
    if (arc == NO_ERROR)
        arc = DosExecPgm(szErr, sizeof(szErr), EXEC_ASYNCRESULT, ownPib()->pib_pchcmd, nullptr, &res, szExe);
    if (arc != NO_ERROR) {
        FORK_LOG("DosExecPgm(,,,%s,,,%s..) failed with rc=%d, szErr=%s\n", ownPib()->pib_pchcmd, szExe, arc, szErr);
        rc = -__libc_native2errno(arc);
        __libc_spmRelease(pEmbryo);
        parentCompletion(pArgs, h, rc);
        __libc_back_forkHandleClose(h);
        return rc;
    }
    PID pidChild = PID(res.codeTerminate);
    int iExpected = -1;
    __atomic_compare_exchange_n(&pEmbryo->pid, &iExpected, int(pidChild), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    pArgs->pidChild = pidChild;
    h->auReserved[kForkReservedChildPid] = pidChild;
    h->fFlushable = 1;
    FORK_LOG("DosExecPgm created process 0x%04x (%d); pidChild=0x%04x\n", pidChild, pidChild, h->pidChild);

    rc = forkBufWait(h, ForkSide::Parent);
    if (!rc && PID(h->pidChild) != pidChild) {
        FORK_LOG("Invalid child process id! pidChild=%04x *ppid=%04x\n", h->pidChild, pidChild);
        rc = -ESRCH;
    }
    if (!rc) {
        bool fNext = false;
        rc = forkBufProcess(h, ForkSide::Parent, &fNext);
        if (!rc && !fNext) {
            forkBufEnd(h);
            rc = forkBufGiveWaitNext(h, ForkSide::Parent);
        }
    }
    if (pEmbryo->enmState == __LIBC_PROCSTATE_EMBRYO) {
        FORK_LOG("The embryo %p wasn't used. pNext=%p pPrev=%p\n", pEmbryo, pEmbryo->pNext, pEmbryo->pPrev);
        __libc_SpmCheck(0, 1);
    }
    __libc_spmRelease(pEmbryo);

    if (!rc && (rc = h->pfnDuplicatePages(h, pvStackRet, h->pvStackHigh, __LIBC_FORK_FLAGS_RAW)) != 0)
        FORK_LOG("Failed to duplicate stack rc=%d\n", rc);
    if (!rc)
        rc = __libc_back_forkModulesRun(h, __LIBC_FORK_OP_FORK_PARENT);
    if (rc >= 0)
        rc = __libc_back_forkHandleNext(h);
    if (rc < 0) {
        abortChild(h, rc);
        parentCompletion(pArgs, h, rc);
        __libc_back_forkHandleClose(h);
        return rc;
    }
    parentCompletion(pArgs, h, 0);
    forkHandleRelease(h, forkHandleSems(h), true);
    __libc_back_processWaitNotifyExec(int(pidChild));
    return int(pidChild);
}

// ---- the child

struct Resume {
    void *pvStackRet;
    void *pvForkRet;
};
Resume gResume;

}  // namespace

void forkChildFatal(__LIBC_PFORKHANDLE h, int rc, void *pvCtx)
{
    __libc_back_forkCompletionRun(h, rc);
    PID pid;
    TID tid;
    ULONG c;
    if ((DosQueryMutexSem(h->hmtx, &pid, &tid, &c) == NO_ERROR && pid == ownPib()->pib_ulpid) ||
        DosRequestMutexSem(h->hmtx, 50) == NO_ERROR) {
        // The parent takes the buffer as this child's word only while
        // pidChild names it: the pid stays until the ABORT is read, however
        // late the parent comes to it.
        forkWriteAbort(h, rc);
        forkBufGive(h, ForkSide::Child);
        DosSleep(1);
        FORK_LOG("Abort packet sent.\n");
    } else {
        FORK_LOG("Cannot send abort packet, not buffer owner.\n");
        h->pidChild = -1;
    }
    __libc_back_forkHandleClose(h);
    __libc_Back_panic(__LIBC_PANIC_NO_SPM, pvCtx, "LIBC fork: Child aborting fork()! rc=%x\n", rc);
}

namespace {

// On the stack below the parent's: the parent's memory, FORK_CHILD, the
// last word, and where to resume.
void *childRest(void *pvArg)
{
    auto *h = static_cast<__LIBC_PFORKHANDLE>(pvArg);
    // The records of the chain so far lie in the stack the parent's is
    // about to overwrite: the fork's own handler is the only one until the
    // parent's chain is back at the resume.
    EXCEPTIONREGISTRATIONRECORD reg = {END_OF_CHAIN, forkChildXcptHandler};
    ownTib()->tib_pexchain = &reg;
    g_pForkHandle = h;
    int rc = forkBufSpace(h, kForkPacketMin);
    if (!rc)
        rc = __libc_back_forkHandleNext(h) ? -EIO : 0;
    if (!rc) {
        // The parent's memory has arrived: receive until its NEXT.
        rc = __libc_back_forkHandleReceive(h);
    }
    g_pForkHandle = h;
    if (!rc)
        rc = __libc_back_forkModulesRun(h, __LIBC_FORK_OP_FORK_CHILD);
    if (rc < 0)
        forkChildFatal(h, rc, nullptr);
    __libc_back_forkCompletionRun(h, 0);
    gResume.pvStackRet = h->pvStackRet;
    gResume.pvForkRet = h->pvForkRet;
    void *pvChain = reinterpret_cast<void *>(uintptr_t(h->auReserved[kForkReservedChain]));
    // Once the last word is out the parent has its child: from here a
    // fault or a kill ends this process like any other, not the fork.
    g_pForkHandle = nullptr;
    forkProcessorsBack(h);
    // The parent may use the handle's memory for its next fork as soon as
    // it has the last word: nothing of it is read after.
    ForkHandleSems sems = forkHandleSems(h);
    if (__libc_back_forkHandleNext(h))
        FORK_LOG("the last word to the parent failed\n");
    forkHandleRelease(h, sems, false);
    if (__LIBC_PSPMPROCESS pSelf = __libc_spmSelf())
        pSelf->pvForkHandle = nullptr;
    else
        FORK_LOG("No self process!!!\n");
    __libc_spmExeInited();
    ownTib()->tib_pexchain = pvChain;
    return &gResume;
}

// The parent forked on a thread other than its first: the child's thread 1
// lives on that thread's stack, allocated at the same address.
void takeThreadStack(__LIBC_PFORKHANDLE h)
{
    constexpr uintptr_t kObjectAlign = 0x10000;
    uintptr_t uBase = uintptr_t(h->pvStackLow) & ~(kObjectAlign - 1);
    uintptr_t uEnd = (uintptr_t(h->pvStackHigh) + kObjectAlign - 1) & ~(kObjectAlign - 1);
    PVOID pv = reinterpret_cast<PVOID>(uBase);
    APIRET arc = DosAllocMemEx(&pv, ULONG(uEnd - uBase), PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_LOCATION);
    if (arc != NO_ERROR) {
        FORK_LOG("DosAllocMemEx(={%p},%#lx,OBJ_LOCATION) for the stack -> rc=%d\n", pv, ULONG(uEnd - uBase), arc);
        forkChildFatal(h, -__libc_native2errno(arc), nullptr);
    }
    PTIB pTib = ownTib();
    pTib->tib_pstack = h->pvStackLow;
    pTib->tib_pstacklimit = h->pvStackHigh;
}

int forkDoFork(__LIBC_PFORKHANDLE h, __LIBC_PFORKMODULE pModule, int fExecutable)
{
    if (h->enmStage == __LIBC_FORK_STAGE_EXEC) {
        int rc = forkBufWait(h, ForkSide::Child);
        h->enmStage = __LIBC_FORK_STAGE_INIT_CHILD;
        if (!rc)
            rc = forkBufProcess(h, ForkSide::Child, nullptr);
        if (rc)
            forkChildFatal(h, rc, nullptr);
    }
    int rc = pModule->pfnAtFork(pModule, h, __LIBC_FORK_OP_EXEC_CHILD);
    if (rc < 0)
        forkChildFatal(h, rc, nullptr);
    if (!fExecutable)
        return 0;

    h->enmStage = __LIBC_FORK_STAGE_INIT_DONE;
    uintptr_t uTop = uintptr_t(h->pvStackHigh);
    uintptr_t uLow = (uintptr_t(h->pvStackRet) & ~uintptr_t(kForkPage - 1)) - kForkPage;
    if (h->fStackAlloc) {
        takeThreadStack(h);
    } else {
        // The child's own stack down to the page below the parent's stack
        // pointer, then a page lower for the rest.
        for (uintptr_t u = uTop - kForkPage; u >= uLow; u -= kForkPage)
            *reinterpret_cast<volatile char *>(u);
    }
    forkChildSwitch(reinterpret_cast<void *>(uLow), childRest, h);
    __builtin_unreachable();
}

}  // namespace

extern "C" int __libc_Back_processFork(void)
{
    FpuState fpu;
    fpu.save();
    unsigned rcMutex = _fmutex_request(&__libc_gmtxExec, _FMR_IGNINT);
    if (rcMutex)
        return -__libc_native2errno(rcMutex);
    g_pForkHandle = nullptr;
    ForkParentXcptRecord xcpt = {{nullptr, forkParentXcptHandler}, 0};
    DosSetExceptionHandler(&xcpt.Core);
    ULONG ulNesting;
    DosEnterMustComplete(&ulNesting);
    ParentArgs args = {0, &xcpt};
    int rc = forkSaveAndRun(parentWork, &args);
    // The child resumes here too, with this record at the head of the
    // parent's chain in its copy of the stack.
    DosUnsetExceptionHandler(&xcpt.Core);
    DosExitMustComplete(&ulNesting);
    _fmutex_release(&__libc_gmtxExec);
    fpu.restore();
    return rc;
}
