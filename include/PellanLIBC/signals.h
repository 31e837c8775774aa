/* What the runtime core calls in the signal engine. Internal to the
   library. */
#ifndef _PELLANLIBC_SIGNALS_H_
#define _PELLANLIBC_SIGNALS_H_

#include <sys/cdefs.h>
#include <sys/_sigset.h>
#include <sys/_siginfo.h>

struct _EXCEPTIONREPORTRECORD;
struct _EXCEPTIONREGISTRATIONRECORD;
struct _CONTEXT;
struct __libc_thread;
struct __siginfo;
struct __sigset;
struct sigaction;
struct sigaltstack;

/* SIGCHLD. */
#define __LIBC_SIGCHLD 20

__BEGIN_DECLS

/* The signals pending for the process and not yet given to a thread, and
   those whose interrupted calls restart. */
extern __LIBC_EXPORT __sigset_t __libc_gSignalPending;
extern __LIBC_EXPORT __sigset_t __libc_gSignalRestartMask;
/* An event that is never posted: waits on it end by time-out or by a poke. */
extern __LIBC_EXPORT unsigned long __libc_back_ghevWait;

/* The library's OS/2 exception handler, which turns exceptions and signal
   interrupts into signal delivery; the handler of every thread the
   library starts and of the main thread. */
__LIBC_EXPORT unsigned long __libc_Back_exceptionHandler(struct _EXCEPTIONREPORTRECORD *pReport,
                                                         struct _EXCEPTIONREGISTRATIONRECORD *pRegRec,
                                                         struct _CONTEXT *pContext, void *pvDispatch);

/* Creates the process's signal semaphore and event and takes the signals
   the parent left ignored; 0, or -1 when a semaphore cannot be made. */
__LIBC_EXPORT int __libc_back_signalInit(void);

/* Delivers the calling thread's pending signals when a poke of it was
   lost while it ran inside a must-complete section. */
__LIBC_EXPORT void __libc_Back_signalLostPoke(void);

/* At process end (the shared process manager's exit-list routine): stops
   the interval timer's thread, killing it when it does not end at once. */
__LIBC_EXPORT void __libc_back_signalTimerNotifyTerm(void);

/* Raise flags. */
#define __LIBC_SIGRAISE_THREAD  1   /* for the given thread; none is chosen */
#define __LIBC_SIGRAISE_ASYNC   2   /* from an asynchronous context: no thread block is made */
#define __LIBC_SIGRAISE_XCPT    4   /* for a hardware exception of the calling thread */
#define __LIBC_SIGRAISE_QUEUED  8   /* the third argument is a queued record to use */

/* The process's signal semaphore: 0 or a negated errno; the release; 0
   when the caller does not own it, else its nesting count. */
__LIBC_EXPORT int __libc_back_signalSemRequest(void);
__LIBC_EXPORT void __libc_back_signalSemRelease(void);
__LIBC_EXPORT unsigned __libc_back_signalSemIsOwner(void);

/* Raises a signal in the calling process from the calling thread and
   delivers what the thread can take: 0, -EINVAL, -ENOMEM, -EAGAIN, or 33
   or 34 when no thread block may be made. The semaphore must not be held. */
__LIBC_EXPORT int __libc_Back_signalRaise(int iSignalNo, const struct __siginfo *pSigInfo, void *pvXcptOrQueued,
                                          unsigned fFlags);
/* Records a signal for a library thread that holds the semaphore; no
   delivery: 0, -EINVAL or -EAGAIN. */
__LIBC_EXPORT int __libc_back_signalRaiseInternal(struct __libc_thread *pThrd, int iSignalNo,
                                                  struct __siginfo *pSigInfo, void *pvQueued, unsigned fFlags);
/* Takes one pending signal of the thread or the process (semaphore held):
   the signal, or -EINVAL. */
__LIBC_EXPORT int __libc_back_signalAccept(struct __libc_thread *pThrd, int iSignalNo, struct __sigset *pSigSet,
                                           struct __siginfo *pSigInfo);

/* Actions: 0 or a negated errno; the lower-case form expects the
   semaphore held. */
__LIBC_EXPORT int __libc_Back_signalAction(int iSignalNo, const struct sigaction *pSigAct,
                                           struct sigaction *pSigActOld);
__LIBC_EXPORT int __libc_back_signalAction(int iSignalNo, const struct sigaction *pSigAct,
                                           struct sigaction *pSigActOld);
/* The thread's mask, the pending set it blocks, siginterrupt, the
   alternate stack: 0 or a negated errno. */
__LIBC_EXPORT int __libc_Back_signalMask(struct __libc_thread *pThrd, int iHow, const struct __sigset *pSigSetNew,
                                         struct __sigset *pSigSetOld);
__LIBC_EXPORT int __libc_Back_signalPending(struct __sigset *pSigSet);
__LIBC_EXPORT int __libc_Back_signalInterrupt(int iSignalNo, int fFlag);
__LIBC_EXPORT int __libc_Back_signalStack(struct __libc_thread *pThrd, const struct sigaltstack *pStack,
                                          struct sigaltstack *pOldStack);

/* With the semaphore held: moves process-level signals and delivers to the
   thread, releasing the semaphore; makes another thread run its delivery. */
__LIBC_EXPORT void __libc_back_signalReschedule(struct __libc_thread *pThrd);
__LIBC_EXPORT void __libc_back_signalPokeThread(struct __libc_thread *pThrdPoke);
/* The poke's exception arrived: a delivery result, or -EINVAL when the
   exception is a real termination. */
__LIBC_EXPORT int __libc_back_signalRaisePoked(void *pvXcptParams, unsigned tidPoker);

/* Sending: kill for a process and for a process group, sigqueue; 0 or a
   negated errno. The lower-case forms send to another process (pSigInfo
   may be null) and queue to the own one. */
__LIBC_EXPORT int __libc_Back_signalSendPid(int pid, int iSignalNo);
__LIBC_EXPORT int __libc_Back_signalSendPGrp(int pgrp, int iSignalNo);
__LIBC_EXPORT int __libc_Back_signalQueue(int pid, int iSignalNo, const union sigval SigVal);
__LIBC_EXPORT int __libc_back_signalSendPidOther(int pid, int iSignalNo, const struct __siginfo *pSigInfo);
__LIBC_EXPORT int __libc_back_signalQueueSelf(int iSignalNo, const struct __siginfo *pSigInfo);

/* The handler of process flag A: the 16-bit entry the system calls on
   thread 1, and its 32-bit part with the 16-bit signal number and the
   flag's argument. */
__LIBC_EXPORT unsigned long __libc_back_signalOS2V1Handler16bit(const void *pvArgs, unsigned long cbArgs);
__LIBC_EXPORT void __libc_back_signalOS2V1Handler32bit(unsigned uOS2Signal, unsigned uArg);

/* Restarting interrupted calls: a blocking call notes the mark before it
   waits; when its wait ends interrupted, it waits again if the
   restartable test of the mark is true (no handler without SA_RESTART ran
   on the thread since), else it fails with EINTR. */
__LIBC_EXPORT unsigned __libc_back_signalRestartMark(void);
__LIBC_EXPORT int __libc_back_signalRestartable(unsigned uMark);

/* Waits: the timed wait on the never-posted event (semaphore held on
   entry and return; -EINTR when *pfDone became set, -EAGAIN at the end of
   the time, -EINVAL for a bad time); one signal of a set taken, waiting
   for it if needed (its number or a negated errno); sigsuspend's wait
   under a mask (-EINTR). */
struct timespec;
__LIBC_EXPORT int __libc_back_signalWait(struct __libc_thread *pThrd, volatile int *pfDone,
                                         const struct timespec *pTimeout);
__LIBC_EXPORT int __libc_Back_signalWait(const struct __sigset *pSigSet, struct __siginfo *pSigInfo,
                                         const struct timespec *pTimeout);
__LIBC_EXPORT int __libc_Back_signalSuspend(const struct __sigset *pSigSet);

/* Before a longjmp or siglongjmp to the stack pointer pvTarget: a jump
   out of a handler on the alternate stack to outside it leaves that stack,
   with the thread stack's bounds back in the TIB. */
__LIBC_EXPORT void __libc_back_signalStackJump(void *pvTarget);

/* The real-time interval timer of setitimer and getitimer: 0 or a negated
   errno. */
struct itimerval;
__LIBC_EXPORT int __libc_Back_signalTimer(int iWhich, const struct itimerval *pValue, struct itimerval *pOldValue);

/* The signal part of a spawned child's inheritance block: the signals 1
   to 63 but SIGCHLD that are ignored. */
typedef struct __libc_SPMInhSig {
    unsigned cb;                /* 12 */
    struct __sigset SigSetIGN;
} __LIBC_SPMINHSIG, *__LIBC_PSPMINHSIG;

/* Packs the signal part into a new high-memory block (the caller frees
   it): 0 with the record and its size, or -ENOMEM. */
__LIBC_EXPORT int __libc_back_signalInheritPack(__LIBC_PSPMINHSIG *ppSig, unsigned *pcbSig);

__END_DECLS

#endif
