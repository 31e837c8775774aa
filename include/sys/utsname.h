/* The name of the system, of this machine and of the processor. */
#ifndef _SYS_UTSNAME_H_
#define _SYS_UTSNAME_H_

#include <sys/cdefs.h>

#define _SYS_NAMELEN 16

struct utsname {
    char sysname[_SYS_NAMELEN];     /* "OS/2" */
    char nodename[_SYS_NAMELEN];    /* HOSTNAME, else "standalone" */
    char release[_SYS_NAMELEN];
    char version[_SYS_NAMELEN];     /* the system version, as "2.45" */
    char machine[_SYS_NAMELEN];     /* "i386" */
};

__BEGIN_DECLS

__LIBC_STD(int, uname, (struct utsname *));

__END_DECLS

#endif
