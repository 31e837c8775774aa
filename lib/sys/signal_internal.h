// The signal engine's process-wide state and the steps its files share.
// Everything but the constant tables is read and written only while the
// signal semaphore is held.
#pragma once

#include <signal.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/safesem.h>
#include <PellanLIBC/signals.h>
#include <PellanLIBC/thread.h>

// Signal properties: the default action in the low bits, then the kinds.
enum : unsigned short {
    SIGPROP_IGNORE = 1,
    SIGPROP_TERMINATE = 2,
    SIGPROP_DUMP = 3,       // abnormal end: terminate with the "Killed by" report
    SIGPROP_STOP = 4,
    SIGPROP_CONTINUE = 5,
    SIGPROP_ACTION_MASK = 0x000F,
    SIGPROP_PROCESS = 0x0010,
    SIGPROP_JOBCTL = 0x0020,
    SIGPROP_QUEUED = 0x0040,
    SIGPROP_FIXED = 0x0080,
    SIGPROP_KEEP_ON_RESET = 0x0100,
    SIGPROP_RESUME = 0x0200,
};

// Who frees a queued record.
enum enmSignalQueuedHowToFree {
    enmHowFree_PreAllocFree = 0,    // belongs to the pool
    enmHowFree_HeapFree = 1,        // allocated from the heap
    enmHowFree_Temporary = 2        // owned by its creator
};

struct SignalQueued {
    SignalQueued *pNext;
    SignalQueued *pPrev;
    enmSignalQueuedHowToFree enmHowFree;
    siginfo_t SigInfo;
};

// A thread's wait in sigwait and in sigsuspend, on the waiter's stack.
struct __libc_thread_sigwait {
    volatile int fDone;
    sigset_t SigSetWait;
    siginfo_t SigInfo;
};
struct __libc_thread_sigsuspend {
    volatile int fDone;
};

namespace corvx0::signals {

constexpr int kSignalMax = 63;
constexpr int kPoolSize = 64;
// What delivery gives its caller when it is done.
constexpr int kDeliverDone = 18;

inline bool validSignal(int iSignalNo) { return iSignalNo >= 1 && iSignalNo <= kSignalMax; }
inline unsigned wordOf(int iSignalNo) { return unsigned(iSignalNo - 1) / 32; }
inline unsigned long bitOf(int iSignalNo) { return 1UL << (unsigned(iSignalNo - 1) % 32); }
inline bool isMember(const sigset_t &set, int iSignalNo) { return set.__bitmap[wordOf(iSignalNo)] & bitOf(iSignalNo); }
inline void addMember(sigset_t &set, int iSignalNo) { set.__bitmap[wordOf(iSignalNo)] |= bitOf(iSignalNo); }
inline void delMember(sigset_t &set, int iSignalNo) { set.__bitmap[wordOf(iSignalNo)] &= ~bitOf(iSignalNo); }
inline bool isEmpty(const sigset_t &set) { return !set.__bitmap[0] && !set.__bitmap[1]; }
// The set without the signals that cannot be blocked.
inline void stripFixed(sigset_t &set)
{
    delMember(set, SIGKILL);
    delMember(set, SIGSTOP);
}

}  // namespace corvx0::signals

extern const unsigned short gafSignalProperties[64];
extern const char gaszSignalNames[64][12];
extern struct sigaction gaSignalActions[64];
extern SignalQueued *gpSigQueueHead;
extern SignalQueued *gpSigQueueTail;
extern SignalQueued gpaSigQueuedPreAlloced[corvx0::signals::kPoolSize];
extern SignalQueued *gpSigQueuedFree;
extern unsigned gcSigQueuedFree;
extern int gfOS2V1Handler;
// The signal semaphore: every change of signal state is made under it.
extern __LIBC_SAFESEMMTX gmtxSignals;

namespace corvx0::signals {

// Chains all 64 records of the pool as free.
void poolChain();
// The pool: a record, or null when it is empty; giving one back frees it
// the way its kind says.
SignalQueued *poolTake();
void queuedFree(SignalQueued *pSig);
// True when the action of the signal drops it at a raise.
bool ignoredNow(int iSignalNo);
// The pending signals of the thread and the process it does not block.
sigset_t deliverable(const __LIBC_PTHREAD pThrd);
// Whether a record of the signal is in the queue starting at pHead.
bool queuedIn(const SignalQueued *pHead, int iSignalNo);
// Unlinks a record from a doubly linked queue.
void unlink(SignalQueued *&pHead, SignalQueued *&pTail, SignalQueued *pSig);
// Drops every trace of the signal from the thread's pending state.
void dropFromThread(__LIBC_PTHREAD pThrd, int iSignalNo);
// Drops it from the process's pending set and queue.
void dropFromProcess(int iSignalNo);

// Records one signal (semaphore held): 0, -EAGAIN.
int signalSchedule(__LIBC_PTHREAD pThrd, int iSignalNo, const siginfo_t *pSigInfo, unsigned fFlags,
                   SignalQueued *pSigQueued);
// Moves process-level signals to threads that take them.
void signalScheduleProcess(__LIBC_PTHREAD pThrd);
// Whether a thread would take the signal now: pThrd waits for it, or some
// thread does not block it (semaphore held).
bool takerExists(__LIBC_PTHREAD pThrd, int iSignalNo);
// Takes in the signals other processes queued for this one in the shared
// process manager (semaphore held); pThrd is the preferred thread.
void signalScheduleSPM(__LIBC_PTHREAD pThrd);
// Discards what other processes queued of the signal in the shared process
// manager, now ignored; child notices still reach the wait code
// (semaphore held).
void signalDropSPM(int iSignalNo);
// The delivery loop: semaphore held on entry, released on return; 18.
int signalDeliver(__LIBC_PTHREAD pThrd, int iSignalNo, void *pvXcptParams);
// The abnormal end of the process for the signal; does not return.
[[noreturn]] void signalTerminateAbnormal(int iSignalNo, void *pvXcptParams);
// Flags the own process when signals wait for it in the shared process
// manager: those a fork child was sent before its flag handler was in
// place.
void signalWakeIfQueued();
// Installs the handler of process flag A and asks for the console signal
// focus: 0 or a negated errno.
int signalInstallFlagHandler();
// Wakes a library process with process flag A, argument 0: 0 or a
// negated errno.
int wakeWithFlagA(int pid);
// Completes the information of a signal sent to other processes: number,
// sender, time, sending thread, and the queued mark of queued kinds.
void senderInfo(siginfo_t &si, int iSignalNo);
// Writes a message to handle 2.
void writeStdErr(const char *psz, unsigned cch);

}  // namespace corvx0::signals

#define SIG_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_SIGNAL, __func__, __VA_ARGS__)
#define SIG_ASSERTM(expr, ...) __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_SIGNAL, expr, __VA_ARGS__)
