/* Signals. */
#ifndef _SIGNAL_H_
#define _SIGNAL_H_

#include <sys/cdefs.h>
#include <sys/_siginfo.h>
#include <sys/_sigset.h>

__BEGIN_DECLS

/* The description and the short name of each signal 0 to 63, and the
   number of entries. */
extern __LIBC_EXPORT const char *const sys_siglist[];
extern __LIBC_EXPORT const char *const sys_signame[];
extern __LIBC_EXPORT const int sys_nsig;

__END_DECLS

#endif
