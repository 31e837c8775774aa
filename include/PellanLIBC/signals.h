/* What the runtime core calls in the signal engine. Internal to the
   library. */
#ifndef _PELLANLIBC_SIGNALS_H_
#define _PELLANLIBC_SIGNALS_H_

#include <sys/cdefs.h>
#include <sys/_sigset.h>

struct _EXCEPTIONREPORTRECORD;
struct _EXCEPTIONREGISTRATIONRECORD;
struct _CONTEXT;
struct __libc_thread;
struct __siginfo;

/* SIGCHLD. */
#define __LIBC_SIGCHLD 20

__BEGIN_DECLS

/* The library's OS/2 exception handler, which turns exceptions and signal
   interrupts into signal delivery; the handler of every thread the
   library starts and of the main thread. */
__LIBC_EXPORT unsigned long __libc_Back_exceptionHandler(struct _EXCEPTIONREPORTRECORD *pReport,
                                                         struct _EXCEPTIONREGISTRATIONRECORD *pRegRec,
                                                         struct _CONTEXT *pContext, void *pvDispatch);

/* Creates the process's signal semaphore and event and takes the signals
   the parent left ignored; 0, or -1 when a semaphore cannot be made. */
int __libc_back_signalInit(void);

/* Delivers the calling thread's pending signals when a poke of it was
   lost while it ran inside a must-complete section. */
__LIBC_EXPORT void __libc_Back_signalLostPoke(void);

/* At process end (the shared process manager's exit-list routine): stops
   the interval timer's worker thread; nothing to do without one. */
void __libc_back_signalTimerNotifyTerm(void);

/* The signal part of a spawned child's inheritance block: the signals 1
   to 63 but SIGCHLD that are ignored. */
typedef struct __libc_SPMInhSig {
    unsigned cb;                /* 12 */
    struct __sigset SigSetIGN;
} __LIBC_SPMINHSIG, *__LIBC_PSPMINHSIG;

/* Packs the signal part into a new high-memory block (the caller frees
   it): 0 with the record and its size, or -ENOMEM. */
__LIBC_EXPORT int __libc_back_signalInheritPack(__LIBC_PSPMINHSIG *ppSig, unsigned *pcb);

/* The process's signal semaphore: 0 or a negated errno; the release. */
int __libc_back_signalSemRequest(void);
void __libc_back_signalSemRelease(void);

/* Raises a signal in the calling process for the thread, with the signal
   semaphore held: 0 or a negated errno. */
int __libc_back_signalRaiseInternal(struct __libc_thread *pThrd, int iSignalNo, struct __siginfo *pSigInfo,
                                    void *pvQueued, unsigned fFlags);

__END_DECLS

#endif
