/* The miscellaneous back ends: the load averages of the system. */
#ifndef _PELLANLIBC_BACK_MISC_H_
#define _PELLANLIBC_BACK_MISC_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

/* The 1, 5 and 15 minute load averages into padAvgs[0..cAvgs-1] (at most
   three), brought up to date when the shared record is older than five
   seconds. The number of averages stored, or a negated errno. */
__LIBC_EXPORT int __libc_Back_miscLoadAvg(double *padAvgs, int cAvgs);

__END_DECLS

#endif
