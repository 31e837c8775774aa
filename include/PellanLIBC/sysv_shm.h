/* SysV shared memory: the table of segments that every process shares
   inside the shared process manager's memory (this header, then the
   records), and the back ends, which return a non-negative result or a
   negated errno value. Internal to the library. */
#ifndef _PELLANLIBC_SYSV_SHM_H_
#define _PELLANLIBC_SYSV_SHM_H_

#include <sys/cdefs.h>
#include <sys/shm.h>
#include <PellanLIBC/safesem.h>

#define __LIBC_SYSV_SHM_VERSION 0x00020000U

/* Record mode bits above the permissions. */
#define __LIBC_SHMSEG_FREE       0x0200
#define __LIBC_SHMSEG_REMOVED    0x0400
#define __LIBC_SHMSEG_ALLOCATED  0x0800
#define __LIBC_SHMSEG_WANTED     0x1000

typedef struct __libc_SysV_Shm {
    unsigned uVersion;
    volatile unsigned cUsers;           /* attached processes; locked add only */
    __LIBC_SAFESEMMTX mtx;              /* the table and the records */
    __LIBC_SAFESEMEV evDaemon;          /* posted when records are released and after detaches */
    int shm_last_free;
    int shm_nused;
    int shm_committed;                  /* pages of all segments */
    int shmalloced;
    struct shmid_ds *shmsegs;
    struct shminfo shminfo;
} __LIBC_SYSV_SHM;

/* One attachment of the process. */
struct shmmap_state {
    unsigned va;
    int shmid;                          /* -1: free */
};

#ifdef __cplusplus
#include <stddef.h>
static_assert(sizeof(struct shmid_ds) == 60 && offsetof(struct shmid_ds, shm_nattch) == 40 &&
              offsetof(struct shmid_ds, shm_internal) == 56);
static_assert(sizeof(struct shminfo) == 20 && sizeof(struct shm_info) == 24);
static_assert(sizeof(__LIBC_SYSV_SHM) == 72 && offsetof(__LIBC_SYSV_SHM, evDaemon) == 16 &&
              offsetof(__LIBC_SYSV_SHM, shm_last_free) == 32 && offsetof(__LIBC_SYSV_SHM, shminfo) == 52);
#endif

__BEGIN_DECLS
__LIBC_EXPORT int __libc_Back_sysvShmGet(key_t key, unsigned size, int shmflg);
__LIBC_EXPORT int __libc_Back_sysvShmAt(int shmid, const void *shmaddr, int shmflg, void **ppvActual);
__LIBC_EXPORT int __libc_Back_sysvShmDt(const void *shmaddr);
__LIBC_EXPORT int __libc_Back_sysvShmCtl(int shmid, int cmd, struct shmid_ds *bufptr);
__END_DECLS

#endif
