/* SysV semaphores: the block that every process shares inside the shared
   process manager's memory (one allocation: this header, the set table,
   the semaphore array and the undo pool; plain pointers, since the memory
   lies at one address everywhere), and the back ends, which return a
   non-negative result or a negated errno value. Internal to the library. */
#ifndef _PELLANLIBC_SYSV_SEM_H_
#define _PELLANLIBC_SYSV_SEM_H_

#include <sys/cdefs.h>
#include <sys/sem.h>
#include <PellanLIBC/safesem.h>

/* One semaphore; the counters change by locked 16-bit add, because a
   waiter may drop its count from a signal callback without the mutex. */
struct sem {
    unsigned short semval;
    int sempid;                         /* process of the last operation */
    volatile unsigned short semncnt;    /* waiters for an increase */
    volatile unsigned short semzcnt;    /* waiters for zero */
};

/* A set: what users see, and its own event and mutex. */
struct semid_kernel {
    struct semid_ds u;
    __LIBC_SAFESEMEV ev;
    __LIBC_SAFESEMMTX mtx;
};

/* The limits in force. */
struct seminfo {
    int semmap, semmni, semmns, semmnu, semmsl, semopm, semume, semusz, semvmx, semaem;
};

/* One undo entry: the adjustment of semaphore un_num of set un_id (its
   table index). */
struct undo {
    short un_adjval;
    short un_num;
    int un_id;
};

/* A process's undo vector; un_proc 0 marks a free one. */
struct sem_undo {
    struct sem_undo *un_next;
    int un_proc;
    short un_cnt;
    struct undo un_ent[1];
};

#define __LIBC_SYSV_SEM_VERSION 0x00020000U

typedef struct __libc_SysV_Sem {
    unsigned uVersion;
    volatile unsigned cUsers;           /* attached processes; locked add only */
    int semtot;                         /* semaphores in use by all sets */
    struct semid_kernel *sema;
    struct sem *sem;
    __LIBC_SAFESEMMTX mtx;              /* sets, semaphores and undo vectors */
    struct sem_undo *semu_list;
    struct sem_undo *semu;
    struct seminfo seminfo;
} __LIBC_SYSV_SEM;

#ifdef __cplusplus
#include <stddef.h>
static_assert(sizeof(struct ipc_perm) == 28 && offsetof(struct ipc_perm, key) == 24);
static_assert(sizeof(struct semid_ds) == 44 && offsetof(struct semid_ds, sem_nsems) == 32 &&
              offsetof(struct semid_ds, sem_otime) == 36);
static_assert(sizeof(struct semid_kernel) == 68 && offsetof(struct semid_kernel, mtx) == 60);
static_assert(sizeof(struct sem) == 12 && offsetof(struct sem, semncnt) == 8);
static_assert(sizeof(struct undo) == 8 && offsetof(struct sem_undo, un_ent) == 12);
static_assert(sizeof(struct sembuf) == 6 && sizeof(union semun) == 4);
static_assert(sizeof(__LIBC_SYSV_SEM) == 76 && offsetof(__LIBC_SYSV_SEM, mtx) == 20 &&
              offsetof(__LIBC_SYSV_SEM, seminfo) == 36);
#endif

__BEGIN_DECLS
__LIBC_EXPORT int __libc_Back_sysvSemGet(key_t key, int nsems, int semflg);
__LIBC_EXPORT int __libc_Back_sysvSemCtl(int semid, int semnum, int cmd, union semun real_arg);
__LIBC_EXPORT int __libc_Back_sysvSemOp(int semid, struct sembuf *sops_user, unsigned nsops);
__END_DECLS

#endif
