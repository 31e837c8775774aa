// semget, semctl, semop: the back end's negated errno becomes errno and -1.
#include <errno.h>
#include <stdarg.h>

#include <PellanLIBC/logging.h>
#include <PellanLIBC/sysv_sem.h>

#include "sysv_result.h"

using corvx0::sysvResult;
// Each call logs its arguments, passes them to the back end and lets sysvResult finish, with the
// timestamp that ties the result to the entry.
constexpr unsigned kGroup = corvx0::kSysvLogGroup;

int semget(key_t key, int nsems, int semflg)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "key=%#lx nsems=%d semflg=%#x\n", key, nsems, semflg);
    return sysvResult(uTS, __func__, __libc_Back_sysvSemGet(key, nsems, semflg));
}

int semctl(int semid, int semnum, int cmd, ...)
{
    union semun real_arg;
    // Commands without a fourth argument pass this 0 on.
    real_arg.val = 0;
    // The fourth argument is read only for commands that take one; reading one the caller did not
    // pass is undefined. A new command that needs it must be added here, or the back end sees 0.
    if (cmd == IPC_SET || cmd == IPC_STAT || cmd == GETALL || cmd == SETVAL || cmd == SETALL || cmd == SEM_STAT) {
        va_list ap;
        va_start(ap, cmd);
        real_arg = va_arg(ap, union semun);
        va_end(ap);
    }
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "semid=%d semnum=%d cmd=%d real_arg=%p\n", semid, semnum,
                                   cmd, real_arg.buf);
    return sysvResult(uTS, __func__, __libc_Back_sysvSemCtl(semid, semnum, cmd, real_arg));
}

int semop(int semid, struct sembuf *sops_user, unsigned nsops)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "semid=%d sops_user=%p nsops=%u\n", semid, sops_user, nsops);
    return sysvResult(uTS, __func__, __libc_Back_sysvSemOp(semid, sops_user, nsops));
}
