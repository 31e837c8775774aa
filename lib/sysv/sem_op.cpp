// SysV semaphores: semop, which applies a list of operations to one set
// all at once or not at all, sleeping on the set's event while one of
// them cannot go through.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <PellanLIBC/sharedpm.h>

#include "sysv/sem_internal.h"

namespace corvx0::sysv {
namespace {

// Applies a caller's list of operations to one set as a unit. sysvSemOp copies the list, reaps the
// undo vectors of dead processes if needed, and calls operate under the set's mutex. There
// tryOperations either applies the whole list or restores the values and names the operation that
// stopped it; operate then fails or sleeps, and starts again from the first operation after a
// wake-up. Once the list went through, recordUndo notes the adjustments under the global mutex,
// and only then are the last pid and the time set and other sleepers woken.
constexpr unsigned kGroup = kSemGroup;
constexpr unsigned kStackOps = 8;

// Lives on the sleeper's stack for one sleep. It keeps the id and the number instead of a pointer
// to the semaphore, because the set can be removed meanwhile and its semaphores given to another.
struct SleepDoneArgs {
    int semid;
    struct semid_kernel *semaptr;
    unsigned short semnum;
    bool fZero;                         /* waits for zero, else for an increase */
};

// Runs once per sleep, with the set's mutex held after a wake-up or from
// the signal callback without it: the counter is found through the set
// as it is now, and only while the set is the one waited on.
void SleepDone(void *pvUser)
{
    auto *pArgs = static_cast<SleepDoneArgs *>(pvUser);
    struct semid_kernel *p = pArgs->semaptr;
    // A new set in the slot starts with zeroed counters; taking one off for a sleeper of the old
    // set would wrap them.
    if (!(p->u.sem_perm.mode & kSetAllocated) || p->u.sem_perm.seq != unsigned(pArgs->semid) >> 16)
        return;
    struct sem *pSem = &p->u.sem_base[pArgs->semnum];
    // Atomic, since the signal callback gets here without the mutex while another process may be
    // changing the same counter.
    __atomic_sub_fetch(pArgs->fZero ? &pSem->semzcnt : &pSem->semncnt, 1, __ATOMIC_SEQ_CST);
}

bool isCurrent(const struct semid_kernel *p, int semid)
{
    return (p->u.sem_perm.mode & kSetAllocated) && p->u.sem_perm.seq == unsigned(semid) >> 16;
}

// One pass over the operations: the index of the one that blocks, or
// nsops when all went through (*prc ERANGE stops too). The ones before a
// stop are taken back.
unsigned tryOperations(unsigned uTS, struct semid_kernel *p, const struct sembuf *sops, unsigned nsops, int *prc,
                       bool *pfWakeup)
{
    unsigned i = 0;
    for (; i < nsops; ++i) {
        // Operations see the results of those before them: with a value of 1, the pair -1 and 0 on
        // the same semaphore goes through.
        struct sem *pSem = &p->u.sem_base[sops[i].sem_num];
        const int op = sops[i].sem_op;
        __libc_LogMsg(uTS, nullptr, kGroup, __func__,
                      "semop:  semaptr=%p, sem_base=%p, semptr=%p, sem[%d]=%d : op=%d, flag=%s\n", p, p->u.sem_base,
                      pSem, sops[i].sem_num, pSem->semval, op, (sops[i].sem_flg & IPC_NOWAIT) ? "nowait" : "wait");
        if (op < 0) {
            if (pSem->semval + op < 0) {
                __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  can't do it now\n");
                break;
            }
            pSem->semval = (unsigned short)(pSem->semval + op);
            // A decrease can only help those waiting for zero, an increase only those waiting for
            // a higher value. The flag survives a rollback and later turns, which at worst costs a
            // needless wake-up, as sleepers test again.
            if (pSem->semval == 0 && pSem->semzcnt)
                *pfWakeup = true;
        } else if (op == 0) {
            if (pSem->semval) {
                __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  not zero now\n");
                break;
            }
        } else {
            if (pSem->semval + op > seminfo.semvmx) {
                *prc = -ERANGE;
                break;
            }
            if (pSem->semncnt)
                *pfWakeup = true;
            pSem->semval = (unsigned short)(pSem->semval + op);
        }
    }
    if (i < nsops) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  rollback 0 through %d\n", int(i) - 1);
        // Subtracting each operation restores the values even when a semaphore appears twice. A
        // value of 3 after -2 is 1, and 1 - (-2) is 3 again.
        for (unsigned j = 0; j < i; ++j)
            p->u.sem_base[sops[j].sem_num].semval =
                (unsigned short)(p->u.sem_base[sops[j].sem_num].semval - sops[j].sem_op);
    }
    return i;
}

// The undo entries of the operations with SEM_UNDO, all or none.
int recordUndo(unsigned uTS, int index, struct semid_kernel *p, const struct sembuf *sops, unsigned nsops)
{
    if (int rc = __libc_Back_safesemMtxLock(&gpGlobals->mtx))
        return rc;
    struct sem_undo *pVector = nullptr;
    int rc = 0;
    unsigned i = 0;
    // The entry holds the opposite of the operation, so that taking 2 gives 2 back at the
    // process's end. Tests for zero change nothing and need no entry.
    for (; i < nsops && rc == 0; ++i)
        if ((sops[i].sem_flg & SEM_UNDO) && sops[i].sem_op)
            rc = semundo_adjust(&pVector, index, sops[i].sem_num, -sops[i].sem_op);
    if (rc) {
        // The loop above has stepped past the operation that failed, so i - 1 is that one and the
        // walk back starts before it. A failure at index 2 leaves i at 3 and takes back 1 and 0.
        for (unsigned j = i - 1; j-- > 0;)
            if ((sops[j].sem_flg & SEM_UNDO) && sops[j].sem_op) {
                int rc2 = semundo_adjust(&pVector, index, sops[j].sem_num, sops[j].sem_op);
                __LIBC_ASSERTM(kGroup, rc2 == 0, "semop - can't undo undos\n");
            }
        for (unsigned j = 0; j < nsops; ++j)
            p->u.sem_base[sops[j].sem_num].semval =
                (unsigned short)(p->u.sem_base[sops[j].sem_num].semval - sops[j].sem_op);
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "error = %d from semundo_adjust\n", rc);
        // semundo_adjust returns positive error numbers, while the callers here expect negated
        // ones.
        rc = -rc;
    }
    __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
    return rc;
}

// Entered and left with the set's mutex held. An empty list passes the loops untouched and only
// sets the operation time.
int operate(unsigned uTS, int semid, struct semid_kernel *p, const struct sembuf *sops, unsigned nsops)
{
    if (!isCurrent(p, semid))
        return -EINVAL;
    bool fRead = false, fWrite = false, fUndo = false;
    for (unsigned i = 0; i < nsops; ++i) {
        // Checked once for the whole list; later code indexes the semaphores without a test, which
        // holds because a set keeps its size as long as its id is current.
        if (sops[i].sem_num >= p->u.sem_nsems)
            return -EFBIG;
        (sops[i].sem_op ? fWrite : fRead) = true;
        fUndo |= (sops[i].sem_flg & SEM_UNDO) && sops[i].sem_op;
    }
    // Tests for zero need read access, changes need write access, and a mixed list needs both.
    if (int rc = __libc_spmCanIPC(&p->u.sem_perm, (fRead ? IPC_R : 0) | (fWrite ? IPC_W : 0))) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "error = %d from ipaccess\n", rc);
        return rc;
    }
    bool fWakeup = false;
    for (;;) {
        int rc = 0;
        const unsigned iStop = tryOperations(uTS, p, sops, nsops, &rc, &fWakeup);
        if (iStop == nsops)
            break;
        if (rc)
            return rc;
        if (sops[iStop].sem_flg & IPC_NOWAIT)
            return -EAGAIN;
        SleepDoneArgs args = {semid, p, sops[iStop].sem_num, sops[iStop].sem_op == 0};
        struct sem *pSem = &p->u.sem_base[args.semnum];
        // Counted before the sleep, while the mutex is held, so that a process changing the value
        // sees that someone waits; SleepDone takes it off again.
        __atomic_add_fetch(args.fZero ? &pSem->semzcnt : &pSem->semncnt, 1, __ATOMIC_SEQ_CST);
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  good night (%d)!\n", sops[iStop].sem_op);
        rc = __libc_Back_safesemEvSleep(&p->ev, SleepDone, &args);
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  good morning (error=%d)!\n", -rc);
        // Tested before the sleep's own result, so a removed set gives EIDRM even when a signal
        // ended the sleep.
        if (!isCurrent(p, semid))
            return -EIDRM;
        if (rc)
            return -EINTR;
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  good morning!\n");
    }
    // Comes before the pid and the time are written, as a failure here takes the values back and
    // fails the call.
    if (fUndo)
        if (int rc = recordUndo(uTS, semid & 0xFFFF, p, sops, nsops))
            return rc;
    const int pid = processId();
    for (unsigned i = 0; i < nsops; ++i)
        p->u.sem_base[sops[i].sem_num].sempid = pid;
    p->u.sem_otime = now();
    if (fWakeup) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  doing wakeup\n");
        __libc_Back_safesemEvWakeup(&p->ev);
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  back from wakeup\n");
    }
    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semop:  done\n");
    return 0;
}

// Before a process's first undo entry: vectors of processes killed
// without their exit step are given back, so that theirs return.
void reapBeforeFirstUndo(const struct sembuf *sops, unsigned nsops)
{
    for (unsigned i = 0; i < nsops; ++i)
        if ((sops[i].sem_flg & SEM_UNDO) && sops[i].sem_op) {
            semundo_reapDead();
            return;
        }
}

}  // namespace

int sysvSemOp(int semid, struct sembuf *sops_user, unsigned nsops)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSemGroup, __func__, "semid=%d sops_user=%p nsops=%d\n", semid, sops_user,
                                   nsops);
    int rc = semAttached();
    const int index = semid & 0xFFFF;
    // The limits may be read only after a successful attach, hence the test of rc first.
    if (rc == 0 && (semid < 0 || index >= seminfo.semmni))
        rc = -EINVAL;
    struct sembuf aStack[kStackOps];
    struct sembuf *sops = aStack;
    if (rc == 0 && nsops > kStackOps) {
        if (nsops > unsigned(seminfo.semopm)) {
            __libc_LogMsg(uTS, nullptr, kSemGroup, __func__, "too many sops (max=%d, nsops=%d)\n", seminfo.semopm,
                          nsops);
            rc = -E2BIG;
        } else if (!(sops = static_cast<struct sembuf *>(_hmalloc(sizeof(struct sembuf) * nsops))))
            rc = -ENOMEM;
    }
    // Nothing needs freeing on this path: the list is still the stack array, or the allocation
    // gave NULL.
    if (rc) {
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    // Working on a private copy keeps the checked numbers from changing under the loops, and keeps
    // user memory out of the locked part.
    memcpy(sops, sops_user, sizeof(struct sembuf) * nsops);
    // Has to come before the lock below, since reaping takes the set mutexes itself.
    reapBeforeFirstUndo(sops, nsops);
    struct semid_kernel *p = &gpGlobals->sema[index];
    if ((rc = __libc_Back_safesemMtxLock(&p->mtx)) == 0) {
        rc = operate(uTS, semid, p, sops, nsops);
        __libc_Back_safesemMtxUnlock(&p->mtx);
    }
    if (sops != aStack)
        free(sops);
    __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // namespace corvx0::sysv

int __libc_Back_sysvSemOp(int semid, struct sembuf *sops_user, unsigned nsops)
{
    return corvx0::sysv::sysvSemOp(semid, sops_user, nsops);
}
