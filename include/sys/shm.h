/* SysV shared-memory segments. */
#ifndef _SYS_SHM_H_
#define _SYS_SHM_H_

#include <sys/cdefs.h>
#include <sys/ipc.h>

#define SHM_RDONLY  010000      /* attach read-only */
#define SHM_RND     020000      /* round the attach address down */
#define SHMLBA      65536       /* the attach address unit */

#define SHM_STAT    13          /* IPC_STAT by record index */
#define SHM_INFO    14          /* use counts */

struct shmid_ds {
    struct ipc_perm shm_perm;
    unsigned shm_segsz;         /* bytes, a multiple of 4096 */
    int shm_lpid;               /* process of the last shmat */
    int shm_cpid;               /* creator */
    unsigned shm_nattch;        /* attachments in all processes */
    long shm_atime;
    long shm_dtime;
    long shm_ctime;
    void *shm_internal;
};

struct shminfo {
    int shmmax, shmmin, shmmni, shmseg, shmall;
};

struct shm_info {
    int used_ids;
    unsigned shm_tot, shm_rss, shm_swp, swap_attempts, swap_successes;
};

__BEGIN_DECLS
__LIBC_STD(int, shmget, (key_t, unsigned, int));
__LIBC_STD(void *, shmat, (int, const void *, int));
__LIBC_STD(int, shmdt, (const void *));
__LIBC_STD(int, shmctl, (int, int, struct shmid_ds *));
__END_DECLS

#endif
