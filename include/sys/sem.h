/* SysV semaphore sets. */
#ifndef _SYS_SEM_H_
#define _SYS_SEM_H_

#include <sys/cdefs.h>
#include <sys/ipc.h>

#define GETNCNT     3           /* waiters for an increase */
#define GETPID      4           /* process of the last operation */
#define GETVAL      5           /* value of one semaphore */
#define GETALL      6           /* values of all */
#define GETZCNT     7           /* waiters for zero */
#define SETVAL      8           /* set one value */
#define SETALL      9           /* set all values */
#define SEM_STAT    10          /* IPC_STAT by table index */

#define SEM_UNDO    010000      /* give the change back when the process ends */

struct sem;

struct semid_ds {
    struct ipc_perm sem_perm;
    struct sem *sem_base;       /* the set's first semaphore */
    unsigned short sem_nsems;
    long sem_otime;             /* last semop */
    long sem_ctime;             /* creation or last change */
};

struct sembuf {
    unsigned short sem_num;
    short sem_op;
    short sem_flg;
};

union semun {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

__BEGIN_DECLS
__LIBC_STD(int, semget, (key_t, int, int));
__LIBC_STD(int, semctl, (int, int, int, ...));
__LIBC_STD(int, semop, (int, struct sembuf *, unsigned));
__END_DECLS

#endif
