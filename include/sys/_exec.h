/* The exec functions, declared by <process.h> and <unistd.h> alike:
   they replace the program and return only when the start failed, with -1
   and errno. */
#ifndef _SYS__EXEC_H_
#define _SYS__EXEC_H_

#include <sys/cdefs.h>

__BEGIN_DECLS

__LIBC_STD(int, execl, (const char *, const char *, ...));
__LIBC_STD(int, execle, (const char *, const char *, ...));
__LIBC_STD(int, execlp, (const char *, const char *, ...));
__LIBC_STD(int, execlpe, (const char *, const char *, ...));
__LIBC_STD(int, execv, (const char *, char *const[]));
__LIBC_STD(int, execve, (const char *, char *const[], char *const[]));
__LIBC_STD(int, execvp, (const char *, char *const[]));
__LIBC_STD(int, execvpe, (const char *, char *const[], char *const[]));

__END_DECLS

#endif
