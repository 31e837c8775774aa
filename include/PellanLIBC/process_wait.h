/* The child wait machinery: one wait thread per process collects every
   child that ends and queues its status for the waiters. Internal to the
   library but for the exported back end. */
#ifndef _PELLANLIBC_PROCESS_WAIT_H_
#define _PELLANLIBC_PROCESS_WAIT_H_

#include <sys/cdefs.h>
#include <sys/_siginfo.h>
#include <sys/wait.h>

__BEGIN_DECLS

/* A child was started: records it and starts the wait thread on the
   first call. */
void __libc_back_processWaitNotifyExec(int pid);
/* 1 when the wait thread runs, else 0. */
int __libc_back_processWaitNotifyAlreadyStarted(void);
/* Ends are no longer queued while the flag is set; the old flag. */
__LIBC_EXPORT int __libc_back_processWaitNotifyNoWait(int fNoWaitStatus);
/* Queues a child end that arrived as a signal; allocates nothing. */
__LIBC_EXPORT void __libc_back_processWaitNotifyChild(siginfo_t *pSigInfo);
/* Process end: stops the wait thread and wakes every waiter for good. */
void __libc_back_processWaitNotifyTerm(void);

/* Waits for a child of the id type and id whose end the options select:
   0 with the signal information filled (si_pid 0 with WNOHANG and nothing
   ready), or a negated errno. The resource usage (72 bytes) is zeroed. */
__LIBC_EXPORT int __libc_Back_processWait(idtype_t enmIdType, long long Id, siginfo_t *pSigInfo, unsigned fOptions,
                                          struct rusage *pUsage);

/* The native waits, straight on DosWaitChild (a child they reap is not
   seen by the wait thread, and the other way round): __wait stores the
   result code * 256 for an exit, 15 for a kill or hard error and 11 for
   anything else; __waitpid always the result code * 256, and gives 0 with
   WNOHANG while the child runs. */
__LIBC_EXPORT int __wait(int *piStatus);
__LIBC_EXPORT int __waitpid(int pid, int *piStatus, int fOptions);

__END_DECLS

#endif
