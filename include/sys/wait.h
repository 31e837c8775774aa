/* Waiting for children: the options, the id types and the status word.

   The status word: an exit code n is n * 256; a signal s that ended the
   child is s, with 0x80 when a core was dumped; a stop by signal s is
   s * 256 | 0x7F; a continue is the word 0x13 (SIGCONT, which never ends
   a process). */
#ifndef _SYS_WAIT_H_
#define _SYS_WAIT_H_

#include <sys/cdefs.h>
#include <sys/_siginfo.h>

#define WNOHANG         0x01    /* do not wait when nothing is ready */
#define WSTOPPED        0x02    /* report stopped children */
#define WUNTRACED       WSTOPPED
#define WCONTINUED      0x04    /* report continued children */
#define WEXITED         0x08    /* report ended children */
#define WNOWAIT         0x10    /* leave the status to be fetched again */

#define WCOREFLAG       0x80

#define _WSTATUS(s)     ((s) & 0x7F)
#define WIFCONTINUED(s) ((s) == 0x13)
#define WIFEXITED(s)    (_WSTATUS(s) == 0)
#define WEXITSTATUS(s)  (((s) >> 8) & 0xFF)
#define WIFSTOPPED(s)   (_WSTATUS(s) == 0x7F)
#define WSTOPSIG(s)     (((s) >> 8) & 0xFF)
#define WIFSIGNALED(s)  (_WSTATUS(s) != 0x7F && _WSTATUS(s) != 0 && !WIFCONTINUED(s))
#define WTERMSIG(s)     _WSTATUS(s)
#define WCOREDUMP(s)    ((s) & WCOREFLAG)

/* si_code of SIGCHLD and of waitid's information. */
#define CLD_EXITED      ((int)0x80006001)
#define CLD_KILLED      ((int)0x80006002)
#define CLD_DUMPED      ((int)0x80006003)
#define CLD_TRAPPED     ((int)0x80006004)
#define CLD_STOPPED     ((int)0x80006005)
#define CLD_CONTINUED   ((int)0x80006006)

typedef enum {
    P_ALL = 0,
    P_PID = 1,
    P_PGID = 2
} idtype_t;

#ifndef _PID_T_DECLARED
typedef int pid_t;
#define _PID_T_DECLARED
#endif
#ifndef _ID_T_DECLARED
typedef int id_t;
#define _ID_T_DECLARED
#endif

struct rusage;

__BEGIN_DECLS
__LIBC_STD(pid_t, wait, (int *));
__LIBC_STD(pid_t, wait3, (int *, int, struct rusage *));
__LIBC_STD(pid_t, wait4, (pid_t, int *, int, struct rusage *));
__LIBC_STD(pid_t, waitpid, (pid_t, int *, int));
__LIBC_STD(int, waitid, (idtype_t, id_t, siginfo_t *, int));
__END_DECLS

#endif
