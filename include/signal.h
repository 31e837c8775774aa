/* Signals. */
#ifndef _SIGNAL_H_
#define _SIGNAL_H_

#include <sys/cdefs.h>
#include <sys/_siginfo.h>
#include <sys/_sigset.h>

typedef void (*__sighandler_t)(int);

#define SIG_DFL ((__sighandler_t)0)
#define SIG_IGN ((__sighandler_t)1)
#define SIG_ERR ((__sighandler_t)-1)

__BEGIN_DECLS

/* Sets a signal's disposition (SIG_DFL, SIG_IGN or a handler) and returns
   the previous one, or SIG_ERR with errno EINVAL for a signal outside 1 to
   63, or SIGKILL or SIGSTOP given anything but SIG_DFL. */
__LIBC_STD(__sighandler_t, bsd_signal, (int, __sighandler_t));

/* The description and the short name of each signal 0 to 63, and the
   number of entries. */
extern __LIBC_EXPORT const char *const sys_siglist[];
extern __LIBC_EXPORT const char *const sys_signame[];
extern __LIBC_EXPORT const int sys_nsig;

__END_DECLS

#endif
