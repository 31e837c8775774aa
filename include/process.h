/* Starting programs: the spawn and exec families and the request of the
   spawn back end. A spawn returns the child's pid (P_NOWAIT), its exit
   code (P_WAIT; 128 plus the signal for a child a signal ended), or -1
   with errno; an exec returns only when the start failed. */
#ifndef _PROCESS_H_
#define _PROCESS_H_

#include <sys/cdefs.h>
#include <sys/types.h>

/* Modes: the low byte, and flags. */
#define P_WAIT          0
#define P_NOWAIT        1
#define P_OVERLAY       2
#define P_QUOTE         0x10000     /* quote arguments the child would expand ("@file", wildcards) */
#define P_PLAINARGS     0x100000    /* a plain command line even for a program of this library */

/* The request of __spawnve. */
struct _new_proc {
    void *arg_off;                  /* per argument a flag byte (0x80), the text and a zero byte */
    void *env_off;                  /* the strings with their zero bytes, then one more zero byte */
    void *fname_off;                /* the program's name, at most 255 bytes and a zero */
    unsigned short arg_sel, env_sel, fname_sel;
    unsigned short arg_count, arg_size;
    unsigned short env_count, env_size;
    unsigned mode;
};

__BEGIN_DECLS

__LIBC_EXPORT int __spawnve(struct _new_proc *__np);

__LIBC_STD(int, spawnve, (int, const char *, char *const[], char *const[]));
__LIBC_STD(int, spawnv, (int, const char *, char *const[]));
__LIBC_STD(int, spawnl, (int, const char *, const char *, ...));
__LIBC_STD(int, spawnle, (int, const char *, const char *, ...));
__LIBC_STD(int, spawnvpe, (int, const char *, char *const[], char *const[]));
__LIBC_STD(int, spawnvp, (int, const char *, char *const[]));
__LIBC_STD(int, spawnlp, (int, const char *, const char *, ...));
__LIBC_STD(int, spawnlpe, (int, const char *, const char *, ...));

__END_DECLS

#include <sys/_exec.h>

#endif
