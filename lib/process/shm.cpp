// shmget, shmat, shmdt, shmctl: the back end's negated errno becomes errno
// and -1 ((void *) -1 for shmat).
#include <errno.h>

#include <PellanLIBC/logging.h>
#include <PellanLIBC/sysv_shm.h>

#include "sysv_result.h"

using corvx0::sysvResult;
// Each call logs its arguments, passes them to the back end and ends in sysvResult, which takes
// the entry's timestamp. shmat differs, because its address comes back through a pointer and not
// as the return value.
constexpr unsigned kGroup = corvx0::kSysvLogGroup;

int shmget(key_t key, unsigned size, int shmflg)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "key=%#lx size=%#x shmflg=%#x\n", key, size, shmflg);
    return sysvResult(uTS, __func__, __libc_Back_sysvShmGet(key, size, shmflg));
}

void *shmat(int shmid, const void *shmaddr, int shmflg)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "shmid=%#x shmaddr=%p shmflg=%#x\n", shmid, shmaddr, shmflg);
    void *pv = nullptr;
    // The integer result only tells success from failure here. Failure has to be the pointer -1
    // and not NULL, as callers of shmat compare with that value; errno is already set by then.
    if (sysvResult(uTS, __func__, __libc_Back_sysvShmAt(shmid, shmaddr, shmflg, &pv)) < 0)
        return reinterpret_cast<void *>(-1);
    return pv;
}

int shmdt(const void *shmaddr)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "shmaddr=%p\n", shmaddr);
    return sysvResult(uTS, __func__, __libc_Back_sysvShmDt(shmaddr));
}

int shmctl(int shmid, int cmd, struct shmid_ds *bufptr)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "shmid=%#x cmd=%d bufptr=%p\n", shmid, cmd, bufptr);
    return sysvResult(uTS, __func__, __libc_Back_sysvShmCtl(shmid, cmd, bufptr));
}
