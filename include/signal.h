/* Signals: the numbers, the sets, the actions and the functions that set
   and raise them. */
#ifndef _SIGNAL_H_
#define _SIGNAL_H_

#include <sys/cdefs.h>
#include <sys/types.h>
#include <sys/_siginfo.h>
#include <sys/_sigset.h>

#define SIGHUP      1
#define SIGINT      2
#define SIGQUIT     3
#define SIGILL      4
#define SIGTRAP     5
#define SIGABRT     6
#define SIGIOT      SIGABRT
#define SIGEMT      7
#define SIGFPE      8
#define SIGKILL     9
#define SIGBUS      10
#define SIGSEGV     11
#define SIGSYS      12
#define SIGPIPE     13
#define SIGALRM     14
#define SIGTERM     15
#define SIGURG      16
#define SIGSTOP     17
#define SIGTSTP     18
#define SIGCONT     19
#define SIGCHLD     20
#define SIGCLD      SIGCHLD
#define SIGTTIN     21
#define SIGTTOU     22
#define SIGIO       23
#define SIGPOLL     SIGIO
#define SIGXCPU     24
#define SIGXFSZ     25
#define SIGVTALRM   26
#define SIGPROF     27
#define SIGWINCH    28
#define SIGINFO     29
#define SIGUSR1     30
#define SIGUSR2     31
#define SIGBREAK    32
#define SIGRTMIN    33
#define SIGRTMAX    63

/* The number of signal numbers, 0 included. */
#define NSIG        64
#define _NSIG       NSIG

typedef __sigset_t sigset_t;
typedef int sig_atomic_t;

typedef void (*__sighandler_t)(int);
typedef __sighandler_t sig_t;

#define SIG_DFL     ((__sighandler_t)0)
#define SIG_IGN     ((__sighandler_t)1)
#define SIG_HOLD    ((__sighandler_t)3)
#define SIG_ACK     ((__sighandler_t)4)
#define SIG_ERR     ((__sighandler_t)-1)

/* si_code values. */
#define SI_USER     0x10001     /* kill, raise, or raised without information */
#define SI_QUEUE    0x10002     /* sigqueue */
#define SI_TIMER    0x10003     /* the interval timer */

/* si_code values of SIGFPE. */
#define FPE_INTOVF  1           /* integer overflow */
#define FPE_INTDIV  2           /* integer division by zero */
#define FPE_FLTDIV  3           /* floating-point division by zero */
#define FPE_FLTOVF  4           /* floating-point overflow */
#define FPE_FLTUND  5           /* floating-point underflow */
#define FPE_FLTRES  6           /* inexact floating-point result */
#define FPE_FLTINV  7           /* invalid floating-point operation */
#define FPE_FLTSUB  8           /* subscript out of range */

/* si_flags beyond __LIBC_SI_QUEUED. */
#define __LIBC_SI_CHILD         0x00000002  /* a child-state notice for SIGCHLD */
#define __LIBC_SI_CHILD_LOCAL   0x00000004  /* produced in this process by the wait thread */

struct sigaction {
    union {
        void (*__sa_handler)(int);
        void (*__sa_sigaction)(int, siginfo_t *, void *);
    } __sigaction_u;
    sigset_t sa_mask;
    int sa_flags;
};
#define sa_handler      __sigaction_u.__sa_handler
#define sa_sigaction    __sigaction_u.__sa_sigaction

#define SA_ONSTACK      0x0001
#define SA_RESTART      0x0002
#define SA_RESETHAND    0x0004
#define SA_NOCLDSTOP    0x0008
#define SA_NODEFER      0x0010
#define SA_NOCLDWAIT    0x0020
#define SA_SIGINFO      0x0040
#define SA_ACK          0x10000000  /* blocked during its handler even with SA_NODEFER */

#define SIG_BLOCK       1
#define SIG_UNBLOCK     2
#define SIG_SETMASK     3

/* The alternate signal stack. */
typedef struct sigaltstack {
    void *ss_sp;
    size_t ss_size;
    int ss_flags;
} stack_t;

#define SS_ONSTACK      1
#define SS_DISABLE      4
#define MINSIGSTKSZ     2048
#define SIGSTKSZ        8192

__BEGIN_DECLS

/* The description and the short name of each signal 0 to 63, and the
   number of entries. */
extern __LIBC_EXPORT const char *const sys_siglist[];
extern __LIBC_EXPORT const char *const sys_signame[];
extern __LIBC_EXPORT const int sys_nsig;

/* Signal sets: 0, or -1 with EINVAL for a signal outside 1-63;
   sigismember gives 1 or 0. */
__LIBC_STD(int, sigemptyset, (sigset_t *));
__LIBC_STD(int, sigfillset, (sigset_t *));
__LIBC_STD(int, sigaddset, (sigset_t *, int));
__LIBC_STD(int, sigdelset, (sigset_t *, int));
__LIBC_STD(int, sigismember, (const sigset_t *, int));

/* Actions, masks, the pending set and the alternate stack: 0, or -1 with
   errno. */
__LIBC_STD(int, sigaction, (int, const struct sigaction *, struct sigaction *));
__LIBC_STD(int, sigprocmask, (int, const sigset_t *, sigset_t *));
__LIBC_STD(int, sigpending, (sigset_t *));
__LIBC_STD(int, sigaltstack, (const stack_t *, stack_t *));

/* Installs a handler with an empty mask (SA_RESTART when the signal is to
   restart interrupted calls); the previous handler, or SIG_ERR. */
__LIBC_STD(__sighandler_t, signal, (int, __sighandler_t));
__LIBC_STD(__sighandler_t, bsd_signal, (int, __sighandler_t));

/* Sends the signal to the calling process: 0, or -1 with errno. */
__LIBC_STD(int, raise, (int));

/* Sends the signal to a process, or to the process group -pid for a pid
   below 1 (0: the caller's own group); to a process group; with a value
   to a process. 0, or -1 with errno. */
__LIBC_STD(int, kill, (pid_t, int));
__LIBC_STD(int, killpg, (pid_t, int));
__LIBC_STD(int, sigqueue, (pid_t, int, const union sigval));

/* The other styles of installing a handler, each with an empty mask and
   SA_RESTART as signal() gives it: System V's, reset at delivery; the OS/2
   runtime's, blocked until SIG_ACK lets the signal in again; sigset, where
   SIG_HOLD blocks the signal and any other disposition unblocks it. */
__LIBC_EXPORT __sighandler_t _signal_sysv(int, __sighandler_t);
__LIBC_EXPORT __sighandler_t _signal_os2(int, __sighandler_t);
__LIBC_STD(__sighandler_t, sigset, (int, __sighandler_t));

/* BSD's action record: the mask of signals 1-32, and SV_INTERRUPT where
   sigaction has the opposite SA_RESTART. */
struct sigvec {
    __sighandler_t sv_handler;
    int sv_mask;
    int sv_flags;
};
#define SV_ONSTACK      SA_ONSTACK
#define SV_INTERRUPT    SA_RESTART
#define SV_RESETHAND    SA_RESETHAND
#define sigmask(n)      (1 << ((n) - 1))
__LIBC_STD(int, sigvec, (int, struct sigvec *, struct sigvec *));

/* Masks of signals 1-32: the old first word, or -1. One signal blocked,
   unblocked, ignored; whether a handler's signal interrupts calls: 0, or
   -1 with errno. */
__LIBC_STD(int, sigblock, (int));
__LIBC_STD(int, sigsetmask, (int));
__LIBC_STD(int, sighold, (int));
__LIBC_STD(int, sigrelse, (int));
__LIBC_STD(int, sigignore, (int));
__LIBC_STD(int, siginterrupt, (int, int));

/* Writes the message, ": " and the text of the signal to standard error. */
__LIBC_STD(void, psignal, (unsigned, const char *));

/* Waiting for a signal of the set without running its handler: the
   signal number, or -1 with errno (EAGAIN at the end of the time, EINTR
   when a handler of another signal ran); sigwait gives 0 and the number. */
struct timespec;
__LIBC_STD(int, sigtimedwait, (const sigset_t *, siginfo_t *, const struct timespec *));
__LIBC_STD(int, sigwaitinfo, (const sigset_t *, siginfo_t *));
__LIBC_STD(int, sigwait, (const sigset_t *, int *));
/* Waiting until a handler has run: under the given mask, under the
   current one less a signal, and under a mask of signals 1-32 (the BSD
   sigpause); -1 with errno EINTR. */
__LIBC_STD(int, sigsuspend, (const sigset_t *));
__LIBC_STD(int, sigpause, (int));
__LIBC_EXPORT int __sigpause_bsd(int);

__END_DECLS

#endif
