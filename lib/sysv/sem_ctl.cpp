// SysV semaphores: the control commands of a set. User memory is read
// and written only while the set's mutex is released.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <PellanLIBC/sharedpm.h>

#include "sysv/sem_internal.h"

namespace corvx0::sysv {
namespace {

// Runs one control command on the set whose slot is in the low 16 bits of the id. sysvSemCtl
// attaches the process, locks the set, checks the id, the access and the semaphore number, acts in
// one switch and copies results out after the unlock. SETALL gives the mutex up midway to read the
// caller's array, so its id is checked a second time. Where undo entries or the semaphore total
// change too, the global mutex is taken inside the set's mutex, in that order. Sleepers in semop
// are woken when values change or the set goes away.
constexpr unsigned kGroup = kSemGroup;

// The high half of an id is the slot's sequence number, which tells a set from later ones in the
// same slot. Id 0x30002 means slot 2 at sequence 3; once the slot is reused at sequence 4, the old
// id is refused.
bool isCurrent(const struct semid_kernel *p, int semid)
{
    return (p->u.sem_perm.mode & kSetAllocated) && p->u.sem_perm.seq == unsigned(semid) >> 16;
}

// A command without its own case counts as reading, so one that changes the set must be listed
// here.
unsigned accessOf(int cmd)
{
    switch (cmd) {
        case IPC_RMID:
        case IPC_SET:
            return IPC_M;
        case SETVAL:
        case SETALL:
            return IPC_W;
        default:
            return IPC_R;
    }
}

// Drops undo entries under the global mutex and wakes the set's waiters.
void changedValues(struct semid_kernel *p, int index, int semnum)
{
    if (__libc_Back_safesemMtxLock(&gpGlobals->mtx) == 0) {
        semundo_clear(index, semnum);
        __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
    }
    __libc_Back_safesemEvWakeup(&p->ev);
}

// Takes a slot index, not an id, so there is no sequence number to compare; the full id is the
// result. Slot 2 at sequence 3 returns 0x30002.
int semStat(int index, struct semid_ds *pBuf)
{
    if (index < 0 || index >= seminfo.semmni)
        return -EINVAL;
    struct semid_kernel *p = &gpGlobals->sema[index];
    if (int rc = __libc_Back_safesemMtxLock(&p->mtx))
        return rc;
    int rc = -EINVAL;
    struct semid_ds copy;
    if (p->u.sem_perm.mode & kSetAllocated) {
        rc = __libc_spmCanIPC(&p->u.sem_perm, IPC_R);
        copy = p->u;
    }
    __libc_Back_safesemMtxUnlock(&p->mtx);
    // The copy is filled only for an allocated slot, and it reaches the caller only when the
    // access check passed as well.
    if (rc)
        return rc;
    memcpy(pBuf, &copy, sizeof(copy));
    return (copy.sem_perm.seq << 16) | index;
}

// Sets of up to this many semaphores copy their values on the stack.
constexpr unsigned kStackValues = 64;

// With 64 values the caller's stack array serves; 65 values take 130 bytes from the heap. The
// result is NULL when the heap has no room, and it goes back through freeValues with the same
// pStack.
unsigned short *valuesArray(unsigned cValues, unsigned short *pStack)
{
    return cValues <= kStackValues ? pStack
                                   : static_cast<unsigned short *>(_hmalloc(sizeof(unsigned short) * cValues));
}

void freeValues(unsigned short *pValues, unsigned short *pStack)
{
    // A NULL array is fine here, since free ignores it; commands that use no array rely on that.
    if (pValues != pStack)
        free(pValues);
}

// SETALL's values, copied from the caller with the mutex released, into
// an array that fits the set when the mutex is held again; NULL with *prc.
unsigned short *valuesForSet(struct semid_kernel *p, int semid, const unsigned short *pUser, unsigned short *pStack,
                             int *prc)
{
    // Entered with the set's mutex held. Another turn is needed only when the id still matches but
    // the set has a different size, because the values read would then be too few or too many.
    for (;;) {
        const unsigned cValues = p->u.sem_nsems;
        // A fault on a bad user pointer would otherwise strike with the mutex held and block the
        // set for other processes.
        __libc_Back_safesemMtxUnlock(&p->mtx);
        unsigned short *pValues = valuesArray(cValues, pStack);
        if (pValues)
            memcpy(pValues, pUser, sizeof(unsigned short) * cValues);
        if ((*prc = __libc_Back_safesemMtxLock(&p->mtx)) != 0) {
            freeValues(pValues, pStack);
            return nullptr;
        }
        *prc = !pValues ? -ENOMEM : isCurrent(p, semid) ? 0 : -EINVAL;
        if (*prc == 0 && p->u.sem_nsems == cValues)
            return pValues;
        freeValues(pValues, pStack);
        if (*prc)
            return nullptr;
    }
}

}  // namespace

int sysvSemCtl(int semid, int semnum, int cmd, union semun real_arg)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSemGroup, __func__, "semid=%d semnum=%d cmd=%d real_arg=%p\n", semid,
                                   semnum, cmd, real_arg.buf);
    int rc = semAttached();
    if (rc) {
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d (attach)\n", rc);
        return rc;
    }
    // Handled before the id is split, because semid is a plain slot index for this command and
    // would fail the sequence check below.
    if (cmd == SEM_STAT) {
        rc = semStat(semid, real_arg.buf);
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    const int index = semid & 0xFFFF;
    // A negative id is refused by its sign, as its low 16 bits alone could look like a good slot.
    if (index >= seminfo.semmni || semid < 0) {
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d (index)\n", -EINVAL);
        return -EINVAL;
    }
    struct semid_ds setBuf;
    if (cmd == IPC_SET)
        memcpy(&setBuf, real_arg.buf, sizeof(setBuf));
    // GETALL's array holds the largest set, so the set cannot outgrow it.
    unsigned short aStack[kStackValues];
    unsigned short *pValues = nullptr;
    if (cmd == GETALL && !(pValues = valuesArray(unsigned(seminfo.semmsl), aStack))) {
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d\n", -ENOMEM);
        return -ENOMEM;
    }
    struct semid_kernel *p = &gpGlobals->sema[index];
    if ((rc = __libc_Back_safesemMtxLock(&p->mtx)) != 0) {
        freeValues(pValues, aStack);
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d (lock)\n", rc);
        return rc;
    }
    struct semid_ds statBuf;
    unsigned cCopy = 0;
    // The range test relies on the numbers of the handled commands lying between IPC_RMID and
    // SETALL.
    if (!isCurrent(p, semid) || cmd < IPC_RMID || cmd > SETALL)
        rc = -EINVAL;
    else if (cmd == SETALL)
        pValues = valuesForSet(p, semid, real_arg.array, aStack, &rc);
    // Access is checked after SETALL's copy, since the owner or mode could have changed while the
    // mutex was free.
    if (rc == 0)
        rc = __libc_spmCanIPC(&p->u.sem_perm, accessOf(cmd));
    // Only these five commands use semnum; the others ignore it, so a wild value does them no
    // harm.
    const bool fOneSem = cmd == GETNCNT || cmd == GETPID || cmd == GETVAL || cmd == GETZCNT || cmd == SETVAL;
    if (rc == 0 && fOneSem && (semnum < 0 || semnum >= p->u.sem_nsems))
        rc = -EINVAL;
    struct sem *pSem = rc == 0 && fOneSem ? &p->u.sem_base[semnum] : nullptr;
    if (rc == 0)
        switch (cmd) {
            case IPC_RMID:
                // The total and the undo lists belong to the global mutex. If it can't be had, the
                // set stays as it was.
                if ((rc = __libc_Back_safesemMtxLock(&gpGlobals->mtx)) != 0)
                    break;
                p->u.sem_perm.cuid = p->u.sem_perm.uid = unsigned(__libc_spmGetId(__LIBC_SPMID_EUID));
                gpGlobals->semtot -= p->u.sem_nsems;
                // Clearing the mode drops the allocated bit, which frees the slot and its range of
                // semaphores for semget. The sequence number stays, so that the next set in the
                // slot gets a different one.
                p->u.sem_perm.mode = 0;
                semundo_clear(index, -1);
                __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
                // Sleepers wake, find that their id is no longer current and return EIDRM.
                __libc_Back_safesemEvWakeup(&p->ev);
                break;
            case IPC_SET:
                p->u.sem_perm.uid = setBuf.sem_perm.uid;
                p->u.sem_perm.gid = setBuf.sem_perm.gid;
                // Only the nine permission bits come from the caller; the allocated bit above them
                // must survive. Mode 01644 set to 0600 becomes 01600.
                p->u.sem_perm.mode = (p->u.sem_perm.mode & ~0777) | (setBuf.sem_perm.mode & 0777);
                p->u.sem_ctime = now();
                break;
            case IPC_STAT:
                statBuf = p->u;
                break;
            case GETNCNT: rc = pSem->semncnt; break;
            case GETPID: rc = pSem->sempid; break;
            case GETVAL: rc = pSem->semval; break;
            case GETZCNT: rc = pSem->semzcnt; break;
            case GETALL:
                // The count is kept for the copy after the unlock, when the set may already be
                // gone.
                cCopy = p->u.sem_nsems;
                for (unsigned i = 0; i < cCopy; ++i)
                    pValues[i] = p->u.sem_base[i].semval;
                break;
            case SETVAL:
                if (real_arg.val < 0 || real_arg.val > seminfo.semvmx) {
                    rc = -ERANGE;
                    break;
                }
                pSem->semval = (unsigned short)real_arg.val;
                changedValues(p, index, semnum);
                break;
            case SETALL:
                for (unsigned i = 0; i < p->u.sem_nsems; ++i) {
                    if (pValues[i] > seminfo.semvmx) {
                        rc = -ERANGE;
                        break;
                    }
                    p->u.sem_base[i].semval = pValues[i];
                }
                changedValues(p, index, -1);
                break;
        }
    __libc_Back_safesemMtxUnlock(&p->mtx);
    if (rc == 0 && cmd == IPC_STAT)
        memcpy(real_arg.buf, &statBuf, sizeof(statBuf));
    if (rc == 0 && cmd == GETALL)
        memcpy(real_arg.array, pValues, sizeof(unsigned short) * cCopy);
    freeValues(pValues, aStack);
    __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // namespace corvx0::sysv

int __libc_Back_sysvSemCtl(int semid, int semnum, int cmd, union semun real_arg)
{
    return corvx0::sysv::sysvSemCtl(semid, semnum, cmd, real_arg);
}
