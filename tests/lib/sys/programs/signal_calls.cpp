// Signal dispositions and the signal part of a child's inheritance block,
// in a program of the runtime; results are "key=hex" lines.
//   (nothing)  dispositions and the packed record
//   parent     starts "child" with an inheritance block whose signal part
//              lists 1, 15, SIGCHLD and 63, and reports the child's result
//   child      ends with a bit for each of 1, 15, 20, 63 and 2 it finds
//              ignored
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/signals.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

// Never raised here; only its address matters, as a disposition that is neither SIG_DFL nor
// SIG_IGN.
void handler(int)
{
}

// Yields 1 only when the call both returns SIG_ERR and sets EINVAL, so main can shift each answer
// into a bit mask.
ULONG refused(int iSignalNo, __sighandler_t pfn)
{
    // Cleared first, so an EINVAL left by an earlier call can't pass for this one's.
    errno = 0;
    return bsd_signal(iSignalNo, pfn) == SIG_ERR && errno == EINVAL;
}

void parent()
{
    __LIBC_PSPMPROCESS pEmbryo = __libc_spmCreateEmbryo(int(__libc_spmGetId(__LIBC_SPMID_PID)));
    // One allocation holds a 24-byte header and, right behind it, the signal record that the
    // header points to.
    auto *pch = static_cast<char *>(__libc_spmAlloc(24 + sizeof(__LIBC_SPMINHSIG)));
    memset(pch, 0, 24 + sizeof(__LIBC_SPMINHSIG));
    auto *pSig = reinterpret_cast<__LIBC_PSPMINHSIG>(pch + 24);
    pSig->cb = sizeof(*pSig);
    // Signal n is bit (n - 1) % 32 of word (n - 1) / 32: 15 is bit 14 of word 0, and 63 is bit 30
    // of word 1.
    pSig->SigSetIGN.__bitmap[0] = (1UL << 0) | (1UL << 14) | (1UL << 19);
    pSig->SigSetIGN.__bitmap[1] = 1UL << 30;
    *reinterpret_cast<unsigned *>(pch) = 24;
    *reinterpret_cast<__LIBC_PSPMINHSIG *>(pch + 12) = pSig;
    pEmbryo->pInherit = pch;

    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    char szExe[260];
    DosQueryModuleName(pib->pib_hmte, sizeof(szExe), szExe);
    // The literal's implicit NUL after "child\0" supplies the second NUL that ends the argument
    // block.
    static const char achArgs[] = "signal_calls\0child\0";
    RESULTCODES rc = {};
    char szFail[64];
    __LIBC_SPMXCPTREGREC reg;
    // Held until the embryo carries the child's pid, so no other holder of the lock finds the
    // child started but its embryo unclaimed.
    __libc_spmLock(&reg, nullptr);
    APIRET arc = DosExecPgm(szFail, sizeof(szFail), EXEC_ASYNCRESULT, achArgs, nullptr, &rc, szExe);
    int iExpected = -1;
    // Stores the pid only while the field is still -1; a value already there stays.
    __atomic_compare_exchange_n(&pEmbryo->pid, &iExpected, int(rc.codeTerminate), false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    __libc_spmUnlock(&reg);
    outKey("exec", arc);
    PID pidEnded;
    // Copied out because DosWaitChild overwrites rc, where codeTerminate turns from the pid into
    // the termination code.
    PID pid = PID(rc.codeTerminate);
    DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &pidEnded, pid);
    __libc_spmRelease(pEmbryo);
    outKey("child_term", rc.codeTerminate);
    outKey("child_result", rc.codeResult);
}

[[noreturn]] void child()
{
    const int aiSignals[] = {1, 15, 20, 63, 2};
    ULONG uIgnored = 0;
    // bsd_signal returns the previous disposition, so setting SIG_DFL doubles as the query. Bit i
    // follows the array position: the first four ignored and 2 not gives 0xf.
    for (unsigned i = 0; i < sizeof(aiSignals) / sizeof(aiSignals[0]); ++i)
        uIgnored |= ULONG(bsd_signal(aiSignals[i], SIG_DFL) == SIG_IGN) << i;
    DosExit(EXIT_PROCESS, uIgnored);
}

}  // namespace

int main()
{
    if (commandIs("parent")) {
        parent();
        return 0;
    }
    if (commandIs("child"))
        child();
    // Each call reports what the one before it installed, so the order of these four matters.
    outKey("first", ULONG(uintptr_t(bsd_signal(15, SIG_IGN))));
    outKey("ign", ULONG(uintptr_t(bsd_signal(15, handler))));
    outKey("handler_kept", bsd_signal(15, SIG_DFL) == handler);
    outKey("dfl", ULONG(uintptr_t(bsd_signal(15, SIG_DFL))));
    // Six refusals give 0x3f: numbers outside 1 to 63, ignoring 9, catching 17, and SIG_ERR as a
    // handler.
    ULONG uRefused = refused(0, SIG_IGN) | refused(64, SIG_DFL) << 1 | refused(9, SIG_IGN) << 2 |
                     refused(17, handler) << 3 | refused(-1, SIG_DFL) << 4 | refused(2, SIG_ERR) << 5;
    outKey("refused", uRefused);
    outKey("kill_default", bsd_signal(9, SIG_DFL) == SIG_DFL);

    // 33 is the lowest bit of the second word, so the expected words are 0x84001 and 0x40000001.
    const int aiIgnored[] = {1, 15, 20, 33, 63};
    for (int i : aiIgnored)
        bsd_signal(i, SIG_IGN);
    // A caught signal is not an ignored one, so bit 1 of the first word should stay clear.
    bsd_signal(2, handler);
    __LIBC_PSPMINHSIG pSig = nullptr;
    unsigned cb = 0;
    outKey("pack", ULONG(__libc_back_signalInheritPack(&pSig, &cb)));
    outKey("cb", cb);
    outKey("rec_cb", pSig->cb);
    outKey("ign0", pSig->SigSetIGN.__bitmap[0]);
    outKey("ign1", pSig->SigSetIGN.__bitmap[1]);
    free(pSig);
    return 0;
}
