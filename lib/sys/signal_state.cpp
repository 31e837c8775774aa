// The signal engine's state: the signal properties and internal names, the
// action table, the process-level pending set and queue, the pool of
// queued records, and the helpers that keep them.
#include <stdlib.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// One-letter shorthands keep the property table readable; each joins the flags that recur there,
// so changing one changes every row that uses it.
constexpr unsigned short P = SIGPROP_PROCESS | SIGPROP_RESUME;
constexpr unsigned short T = SIGPROP_RESUME;
constexpr unsigned short J = SIGPROP_JOBCTL | SIGPROP_RESUME;
constexpr unsigned short K = SIGPROP_KEEP_ON_RESET;
constexpr unsigned short Q = SIGPROP_QUEUED;
constexpr unsigned short F = SIGPROP_FIXED;
constexpr unsigned short IGN = SIGPROP_IGNORE, TRM = SIGPROP_TERMINATE, DMP = SIGPROP_DUMP;
constexpr unsigned short RT = DMP | P | Q;

}  // namespace

// Indexed directly by signal number. Each entry combines one default action, read through
// SIGPROP_ACTION_MASK, with flags on scope, queueing and resumption. The order must match
// gaszSignalNames: entries 0 to 32 are listed singly, and the 31 RT entries fill 33 to 63.
const unsigned short gafSignalProperties[64] = {
    IGN,                                    // 0
    TRM | P, TRM | P, DMP | P,              // HUP INT QUIT
    DMP | T | K, TRM | T | K, DMP | T,      // ILL TRAP ABRT
    DMP | P, DMP | T,                       // EMT FPE
    TRM | SIGPROP_PROCESS | F,              // KILL: a handler never returns into the process
    DMP | T, DMP | T, DMP | T,              // BUS SEGV SYS
    TRM | P, TRM | P, TRM | P,              // PIPE ALRM TERM
    IGN | T,                                // URG
    SIGPROP_STOP | J | F, SIGPROP_STOP | J, // STOP TSTP
    SIGPROP_CONTINUE | J,                   // CONT
    IGN | P | Q,                            // CHLD
    SIGPROP_STOP | J, SIGPROP_STOP | J,     // TTIN TTOU
    IGN | P,                                // IO
    TRM | T, TRM | T,                       // XCPU XFSZ
    TRM | P, TRM | P,                       // VTALRM PROF
    IGN | P,                                // WINCH
    TRM | P, TRM | P, TRM | P, TRM | P,     // INFO USR1 USR2 BREAK
    RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT,
    RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT, RT,
};

// Thirty-one names, so SIGRT0 lands at index 33 and SIGRT30 at 63, the last slot.
#define RT_NAMES(X)                                                                                    \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) \
    X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30)
#define RT_NAME(n) "SIGRT" #n,

// Each name has 12 bytes including its terminator, which limits a name to 11 characters.
const char gaszSignalNames[64][12] = {
    "SIG0",    "SIGHUP",  "SIGINT",  "SIGQUIT", "SIGILL",    "SIGTRAP", "SIGABRT",  "SIGEMT",  "SIGFPE",
    "SIGKILL", "SIGBUS",  "SIGSEGV", "SIGSYS",  "SIGPIPE",   "SIGALRM", "SIGTERM",  "SIGURG",  "SIGSTOP",
    "SIGTSTP", "SIGCONT", "SIGCHLD", "SIGTTIN", "SIGTTOU",   "SIGIO",   "SIGXCPU",  "SIGXFSZ", "SIGVTALRM",
    "SIGPROF", "SIGWINCH", "SIGINFO", "SIGUSR1", "SIGUSR2",  "SIGBREAK", RT_NAMES(RT_NAME)};

static_assert(sizeof(gafSignalProperties) / sizeof(gafSignalProperties[0]) == 64, "64 signals");

struct sigaction gaSignalActions[64];
__sigset_t __libc_gSignalPending;
__sigset_t __libc_gSignalRestartMask;
// Doubly linked through pNext and pPrev; both ends are null when the queue is empty.
SignalQueued *gpSigQueueHead;
SignalQueued *gpSigQueueTail;
SignalQueued gpaSigQueuedPreAlloced[kPoolSize];
// A stack of free records linked through pNext alone; its pPrev links stay null.
SignalQueued *gpSigQueuedFree;
// Must equal the length of the free list. It can exceed kPoolSize, because freed heap records join
// the list too.
unsigned gcSigQueuedFree;
int gfOS2V1Handler;
// The helpers below change links, counts and pending bits in several plain steps and take no lock
// themselves, so their callers must keep other threads out.
__LIBC_SAFESEMMTX gmtxSignals;
unsigned long __libc_back_ghevWait;

namespace corvx0::signals {

// Rebuilds the free list from the static array alone. A record still queued would be chained in as
// free and its links overwritten, so no array record may be in use at the call.
void poolChain()
{
    gpSigQueuedFree = nullptr;
    // Pushing from the last element down leaves element 0 at the head, so records are handed out
    // in array order.
    for (int i = kPoolSize - 1; i >= 0; --i) {
        gpaSigQueuedPreAlloced[i].enmHowFree = enmHowFree_PreAllocFree;
        gpaSigQueuedPreAlloced[i].pPrev = nullptr;
        gpaSigQueuedPreAlloced[i].pNext = gpSigQueuedFree;
        gpSigQueuedFree = &gpaSigQueuedPreAlloced[i];
    }
    gcSigQueuedFree = kPoolSize;
}

// Pops the head of the free list, or returns null when it is empty. enmHowFree stays as it was, so
// queuedFree can later tell where the record belongs.
SignalQueued *poolTake()
{
    SignalQueued *pSig = gpSigQueuedFree;
    if (pSig) {
        gpSigQueuedFree = pSig->pNext;
        gcSigQueuedFree--;
        pSig->pNext = pSig->pPrev = nullptr;
    }
    return pSig;
}

// The record must already be out of its queue, because its links are reused for the free list.
void queuedFree(SignalQueued *pSig)
{
    switch (pSig->enmHowFree) {
    case enmHowFree_PreAllocFree:
    case enmHowFree_HeapFree:  // stays in the pool until the queueing to the own process trims it
        pSig->pPrev = nullptr;
        pSig->pNext = gpSigQueuedFree;
        gpSigQueuedFree = pSig;
        gcSigQueuedFree++;
        break;
    // A temporary record is not pool storage: it is left untouched and never enters the free list.
    case enmHowFree_Temporary:
        break;
    }
}

// True for an explicit SIG_IGN and for SIG_DFL where the default is to ignore. With SIG_DFL,
// SIGCHLD counts as ignored, but SIGCONT does not, since its action is to continue. The number
// indexes both tables unchecked and must be 0 to 63.
bool ignoredNow(int iSignalNo)
{
    __sighandler_t pfn = gaSignalActions[iSignalNo].sa_handler;
    return pfn == SIG_IGN
           || (pfn == SIG_DFL && (gafSignalProperties[iSignalNo] & SIGPROP_ACTION_MASK) == SIGPROP_IGNORE);
}

// Joins what is pending on the thread and on the process, then removes what this thread blocks.
// The pending sets themselves stay unchanged.
sigset_t deliverable(const __LIBC_PTHREAD pThrd)
{
    sigset_t set;
    for (int i = 0; i < 2; i++)
        set.__bitmap[i] = (pThrd->SigSetPending.__bitmap[i] | __libc_gSignalPending.__bitmap[i])
                          & ~pThrd->SigSetBlocked.__bitmap[i];
    // Keeps 32 + 31 = 63 bits, so a stray last bit cannot make the set look non-empty.
    set.__bitmap[1] &= 0x7FFFFFFFUL;
    return set;
}

bool queuedIn(const SignalQueued *pHead, int iSignalNo)
{
    for (; pHead; pHead = pHead->pNext)
        if (pHead->SigInfo.si_signo == iSignalNo)
            return true;
    return false;
}

// The ends are passed by reference because removing the first or last record moves them. The
// record must be in this very list: one with two null links is taken for the sole entry, and both
// ends become null.
void unlink(SignalQueued *&pHead, SignalQueued *&pTail, SignalQueued *pSig)
{
    if (pSig->pPrev)
        pSig->pPrev->pNext = pSig->pNext;
    else
        pHead = pSig->pNext;
    if (pSig->pNext)
        pSig->pNext->pPrev = pSig->pPrev;
    else
        pTail = pSig->pPrev;
    pSig->pNext = pSig->pPrev = nullptr;
}

namespace {

// Removes every record of the signal, not just the first, and keeps the order of the rest.
void dropQueued(SignalQueued *&pHead, SignalQueued *&pTail, int iSignalNo)
{
    for (SignalQueued *pSig = pHead; pSig;) {
        // Fetched before the record is freed: queuedFree points pNext into the free list, and the
        // walk would otherwise carry on there.
        SignalQueued *pNext = pSig->pNext;
        if (pSig->SigInfo.si_signo == iSignalNo) {
            unlink(pHead, pTail, pSig);
            queuedFree(pSig);
        }
        pSig = pNext;
    }
}

}  // namespace

// Clears the pending bit and the queued records together, so neither outlives the other. An
// instance pending on the process remains.
void dropFromThread(__LIBC_PTHREAD pThrd, int iSignalNo)
{
    delMember(pThrd->SigSetPending, iSignalNo);
    dropQueued(pThrd->SigQueue.pHead, pThrd->SigQueue.pTail, iSignalNo);
}

// The process-level counterpart; what is pending on individual threads remains.
void dropFromProcess(int iSignalNo)
{
    delMember(__libc_gSignalPending, iSignalNo);
    dropQueued(gpSigQueueHead, gpSigQueueTail, iSignalNo);
}

}  // namespace corvx0::signals
