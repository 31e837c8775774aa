// SysV semaphores: the undo vectors, one per process that made SEM_UNDO
// operations, holding the adjustments that the process's end applies.
// Vectors live in the shared pool; the global mutex guards them.
#include <errno.h>
#include <os2/errors.h>
#include <os2/process.h>
#include <PellanLIBC/safesem.h>

#include "sysv/sem_internal.h"

namespace corvx0::sysv {

namespace {

// Keeps, per process, what must be added to semaphores when the process ends. semop records
// entries through semundo_adjust, the control commands drop them through semundo_clear, and
// semundo_drain applies a process's entries and gives its vector back. Vectors in use are linked
// from semu_list and carry their owner's pid; an owner of 0 marks a free one. The helpers here
// expect the global mutex to be held, while draining and reaping take the mutexes themselves, a
// set's before the global one.
struct sem_undo *findVector(int pid)
{
    for (struct sem_undo *p = gpGlobals->semu_list; p; p = p->un_next)
        if (p->un_proc == pid)
            return p;
    return nullptr;
}

void unlinkVector(struct sem_undo *pVector)
{
    for (struct sem_undo **pp = &gpGlobals->semu_list; *pp; pp = &(*pp)->un_next)
        if (*pp == pVector) {
            *pp = pVector->un_next;
            break;
        }
    // Owner 0 is what takeFreeVector looks for, so the vector can be handed out again from here
    // on.
    pVector->un_proc = 0;
    pVector->un_next = nullptr;
}

struct sem_undo *takeFreeVector(int pid)
{
    for (int i = 0; i < seminfo.semmnu; ++i) {
        struct sem_undo *p = undoVector(i);
        if (p->un_proc == 0) {
            p->un_proc = pid;
            p->un_cnt = 0;
            p->un_next = gpGlobals->semu_list;
            gpGlobals->semu_list = p;
            return p;
        }
    }
    return nullptr;
}

// NULL means that each vector is taken and has entries; semundo_adjust turns that into ENOSPC.
struct sem_undo *semu_alloc(int pid)
{
    if (struct sem_undo *p = takeFreeVector(pid))
        return p;
    // A vector stays with its process while it lives, also when empty:
    // give the first empty one back and look again.
    for (struct sem_undo *p = gpGlobals->semu_list; p; p = p->un_next)
        if (p->un_cnt == 0) {
            unlinkVector(p);
            struct sem_undo *pNew = takeFreeVector(pid);
            __LIBC_ASSERTM(kSemGroup, pNew, "semu_alloc - second attempt failed\n");
            return pNew;
        }
    return nullptr;
}

// Fills the hole with the last entry, so the order isn't kept: removing entry 0 of three puts
// entry 2 in its place and leaves two.
void removeEntry(struct sem_undo *pVector, int i)
{
    pVector->un_ent[i] = pVector->un_ent[--pVector->un_cnt];
}

bool ownerIsGone(int pid)
{
    // Thread 1 stands for the process, and an error from the query counts as gone. The caller's
    // own pid is ruled out first.
    return pid != processId() && DosVerifyPidTid(PID(pid), 1) != NO_ERROR;
}

}  // namespace

// Here semid is the set's slot index, not its full id. *ppVector starts as NULL and stays good for
// a series of calls only while the global mutex is held throughout, since an empty vector can be
// given to another process.
int semundo_adjust(struct sem_undo **ppVector, int semid, int semnum, int adj)
{
    struct sem_undo *pVector = *ppVector;
    if (!pVector) {
        pVector = findVector(processId());
        if (!pVector) {
            if (adj == 0)
                return 0;
            if (!(pVector = semu_alloc(processId())))
                return ENOSPC;
        }
        *ppVector = pVector;
    }
    for (int i = 0; i < pVector->un_cnt; ++i) {
        struct undo *pEnt = &pVector->un_ent[i];
        if (pEnt->un_id != semid || pEnt->un_num != semnum)
            continue;
        if (adj == 0)
            return 0;
        // Summed as int and checked before it is stored as a short, so that the entry is unchanged
        // when the limit is passed.
        const int sum = pEnt->un_adjval + adj;
        if (sum > seminfo.semaem || sum < -seminfo.semaem)
            return ERANGE;
        pEnt->un_adjval = short(sum);
        // An entry that came to 0 is dropped at once: after -2 and +2 by the same process nothing
        // is left, and the place is free for another semaphore.
        if (sum == 0)
            removeEntry(pVector, i);
        return 0;
    }
    if (adj == 0)
        return 0;
    if (adj > seminfo.semaem || adj < -seminfo.semaem)
        return ERANGE;
    if (pVector->un_cnt >= seminfo.semume)
        return EINVAL;
    pVector->un_ent[pVector->un_cnt++] = {short(adj), short(semnum), semid};
    return 0;
}

void semundo_clear(int semid, int semnum)
{
    for (struct sem_undo *p = gpGlobals->semu_list; p; p = p->un_next)
        for (int i = p->un_cnt - 1; i >= 0; --i)
            if (p->un_ent[i].un_id == semid && (semnum < 0 || p->un_ent[i].un_num == semnum))
                removeEntry(p, i);
}

void semundo_drain(int pid)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSemGroup, __func__, "pid=%d\n", pid);
    bool fFirst = true;
    for (;;) {
        if (__libc_Back_safesemMtxLock(&gpGlobals->mtx))
            break;
        // Looked up anew on each turn, as the mutex was free in between.
        struct sem_undo *pVector = findVector(pid);
        if (!pVector) {
            __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
            break;
        }
        if (fFirst)
            __libc_LogMsg(uTS, nullptr, kSemGroup, __func__, "proc %d has undo structure with %d entries\n", pid,
                          pVector->un_cnt);
        fFirst = false;
        if (pVector->un_cnt == 0) {
            __libc_LogMsg(uTS, nullptr, kSemGroup, __func__, "removing vector\n");
            unlinkVector(pVector);
            __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
            break;
        }
        // The last entry, applied under its set's mutex (taken before the
        // global one); each step leaves the vector whole.
        const struct undo ent = pVector->un_ent[pVector->un_cnt - 1];
        __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
        // The set's mutex has to come first, so the global one was given up, and the entry just
        // read is only a hint about which set to lock.
        struct semid_kernel *pSet = &gpGlobals->sema[ent.un_id];
        if (__libc_Back_safesemMtxLock(&pSet->mtx))
            break;
        if (__libc_Back_safesemMtxLock(&gpGlobals->mtx)) {
            __libc_Back_safesemMtxUnlock(&pSet->mtx);
            break;
        }
        pVector = findVector(pid);
        if (pVector && pVector->un_cnt > 0) {
            struct undo *pLast = &pVector->un_ent[pVector->un_cnt - 1];
            // Other calls may have changed the vector while no mutex was held. If the last entry
            // is now for a different semaphore, this turn applies nothing and the loop looks
            // again.
            if (pLast->un_id == ent.un_id && pLast->un_num == ent.un_num) {
                const int adj = pLast->un_adjval;
                // Taken off in the same locked step that applies it, so it can't count twice. The
                // adjustment is read afresh above, since it may have changed since the first look.
                --pVector->un_cnt;
                // An entry without a matching semaphore is dropped with a log line, so the drain
                // still gets to the end.
                if (!(pSet->u.sem_perm.mode & kSetAllocated))
                    __libc_LogMsg(uTS, nullptr, kSemGroup, __func__, "semexit - semid not allocated\n");
                else if (ent.un_num >= pSet->u.sem_nsems)
                    __libc_LogMsg(uTS, nullptr, kSemGroup, __func__, "semexit - semnum out of range\n");
                else {
                    struct sem *pSem = &pSet->u.sem_base[ent.un_num];
                    __libc_LogMsg(uTS, nullptr, kSemGroup, __func__, "semexit:  %d id=%d num=%d(adj=%d) ; sem=%d\n",
                                  pid, ent.un_id, ent.un_num, adj, pSem->semval);
                    int value = pSem->semval + adj;
                    // The value is held between 0 and the maximum: others may have used up what
                    // this process added, so 1 with an adjustment of -3 ends at 0.
                    pSem->semval = (unsigned short)(value < 0 ? 0 : value > seminfo.semvmx ? seminfo.semvmx : value);
                    __libc_Back_safesemEvWakeup(&pSet->ev);
                    __libc_LogMsg(uTS, nullptr, kSemGroup, __func__, "semexit:  back from wakeup\n");
                }
            }
        }
        __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
        __libc_Back_safesemMtxUnlock(&pSet->mtx);
    }
    __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "\n");
}

void semundo_reapDead()
{
    for (;;) {
        if (__libc_Back_safesemMtxLock(&gpGlobals->mtx))
            return;
        int pidDead = 0;
        // A process with a vector has done this before or needs no new one, so the search for dead
        // owners is skipped.
        if (findVector(processId())) {
            __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
            return;
        }
        // One dead owner is picked per turn, because draining it needs the global mutex free and
        // can change the list. A pid of 0 can stand for none, as linked vectors have an owner.
        for (struct sem_undo *p = gpGlobals->semu_list; p && !pidDead; p = p->un_next)
            if (ownerIsGone(p->un_proc))
                pidDead = p->un_proc;
        __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
        if (!pidDead)
            return;
        semundo_drain(pidDead);
    }
}

}  // namespace corvx0::sysv
