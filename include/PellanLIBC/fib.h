/* The fast information blocks: the process information block and the
   global and local information segments, cached at start-up. Internal to
   the library. */
#ifndef _PELLANLIBC_FIB_H_
#define _PELLANLIBC_FIB_H_

#include <sys/cdefs.h>
#include <os2/infoseg.h>
#include <os2/process.h>

__BEGIN_DECLS

extern __LIBC_EXPORT PPIB __libc_GpFIBPIB;
/* Its millisecond counter is live only through os2MsCount(). */
extern __LIBC_EXPORT PGINFOSEG __libc_GpFIBGIS;
/* pidCurrent and pidParent are its first two words. */
extern __LIBC_EXPORT PLINFOSEG __libc_GpFIBLIS;

/* Caches the blocks when fForce is non-zero or none is cached yet;
   returns 0. */
__LIBC_EXPORT int __libc_back_fibInit(int fForce);
/* Writes every field of the cached blocks to the log. */
__LIBC_EXPORT void __libc_Back_fibDumpAll(void);

__END_DECLS

/* The status bits of rfProcStatus that say the process is ending (exit
   list running, being killed, terminating, frozen). */
#define __LIBC_FIB_PROC_ENDING 0x47

/* Non-zero once the process has begun to end: locks then stop blocking. */
static inline int __libc_back_fibIsInExit(void)
{
    PLINFOSEG pLIS = __libc_GpFIBLIS;
    return pLIS && (pLIS->rfProcStatus & __LIBC_FIB_PROC_ENDING);
}

#endif
