// Process records of the shared process manager between a parent and its
// children, in programs of the runtime, chosen by the first word of the
// command tail; results are "key=hex" lines (a child's keys carry the
// prefix it was given).
//   report P        the own record's fields, keys prefixed with P
//   idle            registers and waits to be killed
//   drain           idles; takes in every queued signal once SIGCHLD is
//                   queued, and reports the count
//   term-exit N     records EXIT with N, then ends with DosExit 0
//   term-then-kill N records EXIT with N, then kills itself and ends
//   panic           ends through the panic
//   orphan-parent   starts "wait-parent-gone", says its pid and ends
//   wait-parent-gone waits for its parent to end, then ends with status 9
//   adopt-set, adopt-unset, adopt-other-parent, adopt-sibling, adopt-alive,
//   two-children, plain
//                   registration of a child in the ways the names say
//   notice-exit, notice-kill-after-exit, notice-panic, notice-twice,
//   notice-orphan   exit notices
//   wait-unregistered, wait-ended, wait-inherit
//                   the wait for a started child
//   creds, ipc, sockets, inherit, signals, signal-release
//                   the services of the caller's record
#include <errno.h>
#include <os2.h>
#include <signal.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/sharedpm.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

char gszExe[260];

void outKeyP(const char *pszPrefix, const char *pszKey, ULONG v)
{
    char szKey[64];
    ULONG n = 0;
    for (const char *p = pszPrefix; *p && n < 30; ++p)
        szKey[n++] = *p;
    if (n)
        szKey[n++] = '_';
    for (const char *p = pszKey; *p && n < 62; ++p)
        szKey[n++] = *p;
    szKey[n] = '\0';
    outKey(szKey, v);
}

// Starts this program with the command tail, asynchronously; its pid.
PID start(const char *pszTail)
{
    if (!gszExe[0]) {
        PTIB tib;
        PPIB pib;
        DosGetInfoBlocks(&tib, &pib);
        DosQueryModuleName(pib->pib_hmte, sizeof(gszExe), gszExe);
    }
    char achArgs[300];
    static const char szName[] = "sharedpm_procs";
    ULONG n = 0;
    memcpy(achArgs, szName, sizeof(szName));
    n = sizeof(szName);
    ULONG cchTail = textLength(pszTail);
    memcpy(achArgs + n, pszTail, cchTail);
    n += cchTail;
    achArgs[n++] = '\0';
    achArgs[n++] = '\0';
    RESULTCODES rc = {};
    char szFail[64];
    APIRET rcExec = DosExecPgm(szFail, sizeof(szFail), EXEC_ASYNCRESULT, achArgs, nullptr, &rc, gszExe);
    if (rcExec != NO_ERROR) {
        outKey("exec_failed", rcExec);
        return 0;
    }
    return PID(rc.codeTerminate);
}

RESULTCODES waitFor(PID pid)
{
    RESULTCODES rc = {};
    PID pidEnded;
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &pidEnded, pid);
    return rc;
}

PID ownPid()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    return PID(pib->pib_ulpid);
}

void idleForever()
{
    for (;;)
        DosSleep(1000);
}

// ---- children

void report()
{
    const char *pszPrefix = commandArgument();
    __LIBC_PSPMPROCESS p = __libc_spmSelf();
    outKeyP(pszPrefix, "self", ULONG(p));
    if (!p)
        return;
    outKeyP(pszPrefix, "pid", ULONG(p->pid));
    outKeyP(pszPrefix, "ppid", ULONG(p->pidParent));
    outKeyP(pszPrefix, "uid", p->uid);
    outKeyP(pszPrefix, "euid", p->euid);
    outKeyP(pszPrefix, "gid", p->gid);
    outKeyP(pszPrefix, "group0", p->agidGroups[0]);
    outKeyP(pszPrefix, "pgrp", ULONG(p->pgrp));
    outKeyP(pszPrefix, "sid", ULONG(p->sid));
    outKeyP(pszPrefix, "nice", ULONG(p->iNice));
    outKeyP(pszPrefix, "exeinited", p->fExeInited);
    outKeyP(pszPrefix, "refs", p->cReferences);
    outKeyP(pszPrefix, "state", ULONG(p->enmState));
}

void onChild(int) {}

void drain()
{
    // The signals stay in the manager's queue for the loop below, blocked
    // in every thread; SIGCHLD, which the library takes in whatever the
    // mask, becomes pending here (sigpending also reports what is still
    // queued). SIGTERM stays open: DosKillProcess ends the program through
    // it. The queue is drained once, at the SIGCHLD, which counts once
    // whether the library took it in or it was still queued; what the
    // sender queues afterwards stays queued for it to count.
    signal(SIGCHLD, onChild);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGTERM);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (;;) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGCHLD) == 1) {
            ULONG c = 1;
            siginfo_t si;
            for (int iSig = 1; iSig < 64; ++iSig)
                while (__libc_spmSigDequeue(iSig, &si, 1, sizeof(si)) == 1)
                    c += iSig != SIGCHLD;
            outKey("drained", c);
            idleForever();
        }
        DosSleep(1);
    }
}

void orphanParent()
{
    outKey("grandchild", start("wait-parent-gone"));
}

void waitParentGone()
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    while (DosVerifyPidTid(PID(pib->pib_ulppid), 1) != ERROR_INVALID_PROCID)
        DosSleep(1);
    __libc_spmTerm(__LIBC_EXIT_REASON_EXIT, 9);
    DosExit(EXIT_PROCESS, 9);
}

// ---- registration

__LIBC_PSPMPROCESS embryo()
{
    __LIBC_PSPMPROCESS p = __libc_spmCreateEmbryo(int(ownPid()));
    if (p) {
        p->uid = p->euid = p->svuid = 100;
        p->gid = p->egid = p->svgid = 200;
        p->agidGroups[0] = 300;
        p->pgrp = 0x77;
        p->iNice = 5;
    }
    return p;
}

// Starts a child with the lock held, so that the pid can be set before
// the child registers.
PID startLocked(const char *pszTail, __LIBC_PSPMPROCESS pEmbryo)
{
    __LIBC_SPMXCPTREGREC reg;
    __libc_spmLock(&reg, nullptr);
    PID pid = start(pszTail);
    if (pEmbryo) {
        int iExpected = -1;
        __atomic_compare_exchange_n(&pEmbryo->pid, &iExpected, int(pid), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    }
    __libc_spmUnlock(&reg);
    return pid;
}

void adopt(const char *pszMode)
{
    outKey("parent", ULONG(__libc_spmSelf()));
    outKey("parent_sid", ULONG(__libc_spmSelf()->sid));
    if (!strcmp(pszMode, "adopt-set")) {
        __LIBC_PSPMPROCESS p = embryo();
        outKey("e1", ULONG(p));
        outKey("c1_rc", waitFor(startLocked("report c1", p)).codeResult);
        __libc_spmRelease(p);
    } else if (!strcmp(pszMode, "adopt-unset")) {
        __LIBC_PSPMPROCESS p = embryo();
        outKey("e1", ULONG(p));
        waitFor(start("report c1"));
        __libc_spmRelease(p);
    } else if (!strcmp(pszMode, "adopt-other-parent")) {
        __LIBC_PSPMPROCESS p = __libc_spmCreateEmbryo(1);
        outKey("e1", ULONG(p));
        waitFor(start("report c1"));
        outKey("e1_state", ULONG(p->enmState));
        __libc_spmRelease(p);
    } else if (!strcmp(pszMode, "adopt-sibling")) {
        __LIBC_PSPMPROCESS p = embryo();
        p->pid = 0x7FFE;  // a sibling's, started and not yet registered
        outKey("e1", ULONG(p));
        waitFor(start("report c1"));
        outKey("e1_state", ULONG(p->enmState));
        outKey("e1_pid", ULONG(p->pid));
        __libc_spmRelease(p);
    } else if (!strcmp(pszMode, "two-children")) {
        __LIBC_PSPMPROCESS p1 = embryo();
        __LIBC_PSPMPROCESS p2 = embryo();
        outKey("e1", ULONG(p1));
        outKey("e2", ULONG(p2));
        __LIBC_SPMXCPTREGREC reg;
        __libc_spmLock(&reg, nullptr);
        PID pid1 = start("report c1");
        PID pid2 = start("report c2");
        p1->pid = int(pid1);
        p2->pid = int(pid2);
        __libc_spmUnlock(&reg);
        waitFor(pid1);
        waitFor(pid2);
        __libc_spmRelease(p1);
        __libc_spmRelease(p2);
    } else if (!strcmp(pszMode, "adopt-alive")) {
        __LIBC_SPMXCPTREGREC reg;
        __LIBC_PSPMHEADER pHdr;
        __libc_spmLock(&reg, &pHdr);
        PID pid = start("report c1");
        auto *p = static_cast<__LIBC_PSPMPROCESS>(__libc_spmAllocLocked(pHdr->cbProcess));
        memset(p, 0, pHdr->cbProcess);
        p->uVersion = __LIBC_SPM_VERSION;
        p->cReferences = 1;
        p->enmState = __LIBC_PROCSTATE_ALIVE;
        p->pid = int(pid);
        p->pidParent = int(ownPid());
        p->uid = p->euid = 42;
        p->pgrp = 0x55;
        p->ppvModuleTail = &p->pvModuleHead;
        p->ppChildNotifyTail = &p->pChildNotifyHead;
        p->cPoolPointers = 2;
        p->pNext = pHdr->apHeads[__LIBC_PROCSTATE_ALIVE];
        if (p->pNext)
            p->pNext->pPrev = p;
        pHdr->apHeads[__LIBC_PROCSTATE_ALIVE] = p;
        __libc_spmUnlock(&reg);
        outKey("e1", ULONG(p));
        waitFor(pid);
    } else if (!strcmp(pszMode, "adopt-query")) {
        // The parent looks the child up while it lives.
        __LIBC_PSPMPROCESS p = embryo();
        outKey("e1", ULONG(p));
        PID pid = startLocked("idle", p);
        __LIBC_PSPMPROCESS pChild = nullptr;
        while (!pChild || pChild->enmState != __LIBC_PROCSTATE_ALIVE) {
            if (pChild)
                __libc_spmRelease(pChild);
            DosSleep(1);
            pChild = __libc_spmQueryProcess(int(pid));
        }
        outKey("q_self", ULONG(pChild));
        outKey("q_pid", pChild->pid == int(pid));
        outKey("q_uid", pChild->uid);
        outKey("q_gid", pChild->gid);
        outKey("q_pgrp", ULONG(pChild->pgrp));
        outKey("q_nice", ULONG(pChild->iNice));
        outKey("q_refs", pChild->cReferences);
        __libc_spmRelease(pChild);
        DosKillProcess(DKP_PROCESS, pid);
        waitFor(pid);
        __libc_spmRelease(p);
    } else {
        waitFor(start("report c1"));
    }
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
}

// ---- exit notices

void outNotice(const char *pszPrefix, int rc, const __LIBC_SPMCHILDNOTIFY &n)
{
    outKeyP(pszPrefix, "rc", ULONG(rc));
    outKeyP(pszPrefix, "pid", ULONG(n.pid));
    outKeyP(pszPrefix, "code", ULONG(n.iExitCode));
    outKeyP(pszPrefix, "reason", ULONG(n.enmDeathReason));
}

void notice(const char *pszMode)
{
    if (!strcmp(pszMode, "notice-twice")) {
        __LIBC_SPMXCPTREGREC reg;
        __libc_spmLock(&reg, nullptr);
        __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
        for (int i = 1; i <= 2; ++i) {
            auto *pNotify = static_cast<__LIBC_PSPMCHILDNOTIFY>(__libc_spmAllocLocked(sizeof(__LIBC_SPMCHILDNOTIFY)));
            *pNotify = {nullptr, sizeof(*pNotify), 0x4321, 0x4321, i, __LIBC_EXIT_REASON_EXIT};
            *pSelf->ppChildNotifyTail = pNotify;
            pSelf->ppChildNotifyTail = &pNotify->pNext;
        }
        __libc_spmUnlock(&reg);
        static const char *const apszKeys[] = {"n1", "n2", "n3"};
        for (const char *pszKey : apszKeys) {
            __LIBC_SPMCHILDNOTIFY n;
            memset(&n, 0xEE, sizeof(n));
            int rc = __libc_spmQueryChildNotification(0x4321, &n);
            outNotice(pszKey, rc, n);
        }
        outKey("tail_reset", pSelf->ppChildNotifyTail == &pSelf->pChildNotifyHead);
        return;
    }
    if (!strcmp(pszMode, "notice-orphan")) {
        PID pidMiddle = start("orphan-parent");
        waitFor(pidMiddle);
        return;  // the test looks for the grandchild's notice
    }
    const char *pszChild = !strcmp(pszMode, "notice-exit")              ? "term-exit 5"
                           : !strcmp(pszMode, "notice-kill-after-exit") ? "term-then-kill 7"
                                                                        : "panic";
    PID pid = start(pszChild);
    RESULTCODES rc = waitFor(pid);
    outKey("term", rc.codeTerminate);
    outKey("result", rc.codeResult);
    __LIBC_SPMCHILDNOTIFY n;
    outNotice("n", __libc_spmQueryChildNotification(int(pid), &n), n);
    outNotice("again", __libc_spmQueryChildNotification(int(pid), &n), n);
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
}

// ---- the wait for a child

void waitChild(const char *pszMode)
{
    __LIBC_PSPMPROCESS p = __libc_spmCreateEmbryo(int(ownPid()));
    PID pid = 0;
    if (!strcmp(pszMode, "wait-ended")) {
        pid = startLocked("report c1", p);
        waitFor(pid);
    } else if (!strcmp(pszMode, "wait-inherit")) {
        p->pInherit = __libc_spmAlloc(64);
        pid = startLocked("idle", p);
    }
    ULONG ulStart = os2MsCount();
    int fAlive = __libc_spmWaitForChildToBecomeAlive(p);
    outKey("elapsed", os2MsCount() - ulStart);
    if (!strcmp(pszMode, "wait-inherit")) {
        // The wait gives a child 8 ms to register and then 130 ms to free
        // its block, which a loaded machine may not keep: once it has
        // registered, each wait ends as soon as the block is freed, or
        // gives up with the block still there.
        while (p->enmState == __LIBC_PROCSTATE_EMBRYO)
            DosSleep(1);
        for (int i = 0; !fAlive && i < 100; ++i)
            fAlive = __libc_spmWaitForChildToBecomeAlive(p);
    }
    outKey("alive", ULONG(fAlive));
    outKey("wait_state", ULONG(p->enmState));
    outKey("wait_inherit", ULONG(p->pInherit));
    if (!strcmp(pszMode, "wait-inherit")) {
        DosKillProcess(DKP_PROCESS, pid);
        waitFor(pid);
    }
    __libc_spmRelease(p);
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
}

// ---- services of the own record

void creds()
{
    // Root first: every id of the kind takes the value.
    outKey("root", ULONG(__libc_spmIsSuperUser()));
    outKey("setgid", ULONG(__libc_spmSetGid(20)));
    outKey("v_gid", ULONG(__libc_spmGetId(__LIBC_SPMID_GID)));
    outKey("v_svgid", ULONG(__libc_spmGetId(__LIBC_SPMID_SVGID)));
    outKey("setuidall", ULONG(__libc_spmSetUidAll(10, 11, 12)));
    outKey("v_uid", ULONG(__libc_spmGetId(__LIBC_SPMID_UID)));
    outKey("v_euid", ULONG(__libc_spmGetId(__LIBC_SPMID_EUID)));
    outKey("v_svuid", ULONG(__libc_spmGetId(__LIBC_SPMID_SVUID)));
    // Not root any more: only the real or saved value may become effective.
    outKey("nonroot", ULONG(__libc_spmIsSuperUser()));
    outKey("setuid_saved", ULONG(__libc_spmSetUid(12)));
    outKey("v_euid2", ULONG(__libc_spmGetId(__LIBC_SPMID_EUID)));
    outKey("v_uid2", ULONG(__libc_spmGetId(__LIBC_SPMID_UID)));
    outKey("setuid_other", ULONG(__libc_spmSetUid(99)));
    outKey("setuidall_none", ULONG(__libc_spmSetUidAll(~0u, ~0u, ~0u)));
    outKey("setuidall_bad", ULONG(__libc_spmSetUidAll(10, 99, ~0u)));
    outKey("v_uid3", ULONG(__libc_spmGetId(__LIBC_SPMID_UID)));
    outKey("setuidall_swap", ULONG(__libc_spmSetUidAll(12, 10, ~0u)));
    outKey("v_uid4", ULONG(__libc_spmGetId(__LIBC_SPMID_UID)));
    outKey("v_euid4", ULONG(__libc_spmGetId(__LIBC_SPMID_EUID)));
    outKey("getid10", ULONG(__libc_spmGetId(__LIBC_SPMID(10))));
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    pSelf->agidGroups[3] = 33;
    outKey("member_egid", ULONG(__libc_spmIsGroupMember(20)));
    outKey("member_group", ULONG(__libc_spmIsGroupMember(33)));
    outKey("member_other", ULONG(__libc_spmIsGroupMember(34)));
    __LIBC_SPMPROCESS other = {};
    other.euid = 10;
    outKey("modify_real", ULONG(__libc_spmCanModify(&other)));
    other.euid = 55;
    outKey("modify_other", ULONG(__libc_spmCanModify(&other)));
    outKey("see", ULONG(__libc_spmCanSee(&other)));
}

void ipc()
{
    // A table of owner, group and other against the mode bits, for a
    // caller with euid 10, egid 20 and group 33; then as root.
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    pSelf->uid = pSelf->euid = 10;
    pSelf->gid = pSelf->egid = 20;
    pSelf->agidGroups[0] = 33;
    struct Case {
        const char *pszKey;
        unsigned cuid, uid, cgid, gid;
        int mode;
        unsigned uMode;
    };
    static const Case aCases[] = {
        {"owner_r", 10, 1, 1, 1, 0400, IPC_R},
        {"owner_w_missing", 1, 10, 1, 1, 0400, IPC_W},
        {"owner_m", 10, 1, 1, 1, 0, IPC_M},
        {"group_r", 1, 1, 1, 20, 0040, IPC_R},
        {"group_r_cgid", 1, 1, 33, 1, 0040, IPC_R},
        {"group_w_missing", 1, 1, 1, 20, 0400, IPC_W},
        {"other_r", 1, 1, 1, 1, 0004, IPC_R},
        {"other_owner_bits", 1, 1, 1, 1, 0600, IPC_R},
        {"other_m", 1, 1, 1, 1, 0777, IPC_M},
    };
    for (const Case &c : aCases) {
        struct ipc_perm perm = {c.cuid, c.cgid, c.uid, c.gid, c.mode, 0, 0};
        outKey(c.pszKey, ULONG(__libc_spmCanIPC(&perm, c.uMode)));
    }
    pSelf->euid = 0;
    struct ipc_perm perm = {1, 1, 1, 1, 0, 0, 0};
    outKey("root_r", ULONG(__libc_spmCanIPC(&perm, IPC_R)));
    outKey("root_m", ULONG(__libc_spmCanIPC(&perm, IPC_M)));
}

void sockets()
{
    outKey("new", ULONG(__libc_spmSocketNew(5)));
    outKey("ref", ULONG(__libc_spmSocketRef(5)));
    outKey("deref", ULONG(__libc_spmSocketDeref(5)));
    outKey("deref_last", ULONG(__libc_spmSocketDeref(5)));
    outKey("deref_none", ULONG(__libc_spmSocketDeref(5)));
    outKey("range", ULONG(__libc_spmSocketRef(32768)));
    outKey("negative", ULONG(__libc_spmSocketRef(-1)));
    __libc_spmSocketNew(6);
    ULONG cOk = 0;
    int rc;
    while ((rc = __libc_spmSocketRef(6)) > 0)
        ++cOk;
    outKey("refs_taken", cOk);
    outKey("saturated", ULONG(rc));
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER pHdr;
    __libc_spmLock(&reg, &pHdr);
    outKey("count", pHdr->pTcpip->acRefs[6]);
    __libc_spmUnlock(&reg);
}

void inherit()
{
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    errno = 5;
    outKey("none", ULONG(__libc_spmInheritRequest()));
    outKey("none_errno", ULONG(errno));
    void *pvBlock = __libc_spmAlloc(32);
    pSelf->pInherit = pvBlock;
    outKey("first", __libc_spmInheritRequest() == pvBlock);
    outKey("locked", pSelf->pInheritLocked == pvBlock);
    outKey("second", ULONG(__libc_spmInheritRequest()));
    outKey("second_errno", ULONG(errno));
    outKey("release", ULONG(__libc_spmInheritRelease()));
    outKey("back", pSelf->pInherit == pvBlock && !pSelf->pInheritLocked);
    __libc_spmInheritFree();
    outKey("freed", ULONG(pSelf->pInherit));
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
}

siginfo_t info(int iSignalNo)
{
    siginfo_t si;
    memset(&si, 0, sizeof(si));
    si.si_signo = iSignalNo;
    return si;
}

__LIBC_PSPMHEADER header()
{
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER pHdr = nullptr;
    __libc_spmLock(&reg, &pHdr);
    __libc_spmUnlock(&reg);
    return pHdr;
}

int countPGrp(int iSignalNo, __LIBC_PSPMPROCESS, void *pvUser)
{
    ++*static_cast<int *>(pvUser);
    return 0;
}

void signals()
{
    // What this process queues for itself stays in the manager's queue: no
    // thread takes a signal in while every one is blocked.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    __LIBC_PSPMHEADER pHdr = header();
    const unsigned cActiveBefore = pHdr->cSigActive;
    PID pidTarget = start("drain");
    // The target can take signals once its start-up marked it.
    __LIBC_PSPMPROCESS pTarget = nullptr;
    while (!pTarget || pTarget->enmState != __LIBC_PROCSTATE_ALIVE || !pTarget->fExeInited) {
        if (pTarget)
            __libc_spmRelease(pTarget);
        DosSleep(1);
        pTarget = __libc_spmQueryProcess(int(pidTarget));
    }
    siginfo_t si = info(64);
    outKey("sig64", ULONG(__libc_spmSigQueue(64, &si, int(pidTarget), 0)));
    si = info(10);
    outKey("mismatch", ULONG(__libc_spmSigQueue(11, &si, int(pidTarget), 0)));
    si.auReserved[5] = 1;
    outKey("reserved", ULONG(__libc_spmSigQueue(10, &si, int(pidTarget), 0)));
    outKey("sig0", ULONG(__libc_spmSigQueue(0, nullptr, int(pidTarget), 0)));
    outKey("nobody", ULONG(__libc_spmSigQueue(10, nullptr, 0x7FF0, 0)));
    outKey("queued_after_sig0", ULONG(pTarget->pSigHead != nullptr));
    si = info(10);
    outKey("usr1", ULONG(__libc_spmSigQueue(10, &si, int(pidTarget), 0)));
    outKey("usr1_again", ULONG(__libc_spmSigQueue(10, &si, int(pidTarget), 0)));
    ULONG cQueued = 0;
    for (__LIBC_PSPMSIGNAL p = pTarget->pSigHead; p; p = p->pNext)
        ++cQueued;
    outKey("queued_usr1", cQueued);
    outKey("sender_pid", ULONG(pTarget->pSigHead->Info.si_pid));
    outKey("sent", __libc_spmSelf()->cSigsSent);
    // Queued signals pile up, up to 32 in flight from one sender.
    ULONG cOk = 1;
    si = info(40);
    while (__libc_spmSigQueue(40, &si, int(pidTarget), 1) == 0)
        ++cOk;
    outKey("sent_ok", cOk);
    outKey("limit", ULONG(__libc_spmSigQueue(40, &si, int(pidTarget), 1)));
    // SIGCHLD passes the limit; the target takes everything in once it is there.
    si = info(20);
    outKey("sigchld", ULONG(__libc_spmSigQueue(20, &si, int(pidTarget), 1)));
    while (__libc_spmSelf()->cSigsSent)
        DosSleep(1);
    si = info(40);
    outKey("after_drain", ULONG(__libc_spmSigQueue(40, &si, int(pidTarget), 1)));
    __libc_spmRelease(pTarget);

    // Dequeue arguments.
    siginfo_t asi[4];
    outKey("cb79", ULONG(__libc_spmSigDequeue(40, asi, 1, 79)));

    // A group of the target and this process, the target under another
    // user: EPERM for it counts for nothing when this process succeeds.
    __LIBC_PSPMPROCESS pSelf = __libc_spmSelf();
    pTarget = __libc_spmQueryProcess(int(pidTarget));
    pTarget->pgrp = pSelf->pgrp;
    pTarget->uid = pTarget->svuid = 200;
    pSelf->uid = pSelf->euid = 100;
    int cCalls = 0;
    si = info(12);
    outKey("pgrp", ULONG(__libc_spmSigQueuePGrp(12, &si, 0, 0, countPGrp, &cCalls)));
    outKey("pgrp_calls", ULONG(cCalls));
    outKey("pgrp_valid", ULONG(__libc_spmValidPGrp(0, 0)));
    outKey("pgrp_children", ULONG(__libc_spmValidPGrp(0, 1)));
    outKey("pgrp_none", ULONG(__libc_spmValidPGrp(0x7FF1, 0)));
    pTarget->pgrp = 0x7FF2;
    cCalls = 0;
    si = info(12);
    outKey("pgrp_eperm", ULONG(__libc_spmSigQueuePGrp(12, &si, 0x7FF2, 0, countPGrp, &cCalls)));
    pSelf->uid = pSelf->euid = 0;
    __libc_spmRelease(pTarget);

    // Own queue: the stride of the copies.
    si = info(30);
    si.si_value.sival_int = 1;
    __libc_spmSigQueue(30, &si, int(ownPid()), 1);
    si.si_value.sival_int = 2;
    __libc_spmSigQueue(30, &si, int(ownPid()), 1);
    __sigset_t set;
    outKey("pending", ULONG(__libc_spmSigPending(&set)));
    outKey("pending_set", set.__bitmap[0]);
    unsigned char abSlots[2 * 96 + 4];
    memset(abSlots, 0xCC, sizeof(abSlots));
    outKey("cb96", ULONG(__libc_spmSigDequeue(30, reinterpret_cast<siginfo_t *>(abSlots), 2, 96)));
    outKey("slot0", ULONG(reinterpret_cast<siginfo_t *>(abSlots)->si_value.sival_int));
    outKey("slot1", ULONG(reinterpret_cast<siginfo_t *>(abSlots + 96)->si_value.sival_int));
    outKey("slot1_pid", ULONG(reinterpret_cast<siginfo_t *>(abSlots + 96)->si_pid) == ownPid());
    outKey("slot_gap", abSlots[80]);
    outKey("slot_end", abSlots[192]);

    // The target ends with records still queued for it.
    si = info(41);
    for (int i = 0; i < 5; ++i)
        __libc_spmSigQueue(41, &si, int(pidTarget), 1);
    outKey("active_with_queue", pHdr->cSigActive - cActiveBefore);
    DosKillProcess(DKP_PROCESS, pidTarget);
    waitFor(pidTarget);
    outKey("active_after", pHdr->cSigActive - cActiveBefore);
    outKey("sent_after", __libc_spmSelf()->cSigsSent);
    outKey("check", ULONG(__libc_SpmCheck(0, 0)));
}

}  // namespace

int main()
{
    const char *pszTail = commandTail();
    while (*pszTail == ' ')
        ++pszTail;
    char szCommand[32];
    ULONG n = 0;
    while (pszTail[n] && pszTail[n] != ' ' && n < sizeof(szCommand) - 1) {
        szCommand[n] = pszTail[n];
        ++n;
    }
    szCommand[n] = '\0';
    if (!strcmp(szCommand, "report"))
        report();
    else if (!strcmp(szCommand, "idle"))
        idleForever();
    else if (!strcmp(szCommand, "drain"))
        drain();
    else if (!strcmp(szCommand, "term-exit")) {
        __libc_spmTerm(__LIBC_EXIT_REASON_EXIT, int(parseNumber(commandArgument())));
        DosExit(EXIT_PROCESS, 0);
    } else if (!strcmp(szCommand, "term-then-kill")) {
        __libc_spmTerm(__LIBC_EXIT_REASON_EXIT, int(parseNumber(commandArgument())));
        DosKillProcess(DKP_PROCESS, ownPid());
        DosExit(EXIT_PROCESS, 0);
    } else if (!strcmp(szCommand, "panic"))
        __libc_Back_panic(0, nullptr, "a test panic\n");
    else if (!strcmp(szCommand, "orphan-parent"))
        orphanParent();
    else if (!strcmp(szCommand, "wait-parent-gone"))
        waitParentGone();
    else if (!strncmp(szCommand, "adopt-", 6) || !strcmp(szCommand, "two-children") || !strcmp(szCommand, "plain"))
        adopt(szCommand);
    else if (!strncmp(szCommand, "notice-", 7))
        notice(szCommand);
    else if (!strncmp(szCommand, "wait-", 5))
        waitChild(szCommand);
    else if (!strcmp(szCommand, "creds"))
        creds();
    else if (!strcmp(szCommand, "ipc"))
        ipc();
    else if (!strcmp(szCommand, "sockets"))
        sockets();
    else if (!strcmp(szCommand, "inherit"))
        inherit();
    else if (!strcmp(szCommand, "signals"))
        signals();
    else
        out("unknown command\n");
    return 0;
}
