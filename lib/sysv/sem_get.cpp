// SysV semaphores: finding a set by key, or making one. A new set takes
// the first gap of the semaphore array that holds it, so the semaphores
// of other sets never move while they are in use.
#include <errno.h>
#include <string.h>

#include <PellanLIBC/sharedpm.h>

#include "sysv/sem_internal.h"

namespace corvx0::sysv {
namespace {

// Looks a key up among the allocated sets and, if asked to, builds a new set in a free slot.
// sysvSemGet holds the global mutex around all of getLocked, so two processes asking for the same
// new key can't both create it. Room is a range of the shared semaphore array: firstGap derives
// the free ranges from the sets themselves, while semtot tells quickly when too few are left.
// Nothing is written until the checks have passed, so a refused request changes no set.
constexpr unsigned kGroup = kSemGroup;

// The first index of the array with nsems unused semaphores behind it,
// or -1.
int firstGap(int nsems)
{
    // Each overlap moves the start behind the set in the way, and passes repeat until none moves
    // it, since slots are in no order of base. With sets at 0 to 4 and 8 to 11, a request for 3
    // stops at 5, while one for 4 goes on to 12. The start only grows, so the loop ends.
    int start = 0;
    for (bool fMoved = true; fMoved;) {
        fMoved = false;
        for (int i = 0; i < seminfo.semmni; ++i) {
            const struct semid_ds &u = gpGlobals->sema[i].u;
            if (!(u.sem_perm.mode & kSetAllocated))
                continue;
            const int base = int(u.sem_base - gpGlobals->sem);
            if (base < start + nsems && start < base + u.sem_nsems) {
                start = base + u.sem_nsems;
                fMoved = true;
            }
        }
    }
    return start + nsems <= seminfo.semmns ? start : -1;
}

int getLocked(unsigned uTS, key_t key, int nsems, int semflg)
{
    // A private key matches no set, so it skips the search and goes on to create one, with or
    // without IPC_CREAT.
    if (key != IPC_PRIVATE)
        for (int i = 0; i < seminfo.semmni; ++i) {
            struct semid_kernel *p = &gpGlobals->sema[i];
            if (!(p->u.sem_perm.mode & kSetAllocated) || p->u.sem_perm.key != key)
                continue;
            __libc_LogMsg(uTS, nullptr, kGroup, __func__, "found public key\n");
            // Access comes first, so a caller without rights gets that error even where the size
            // or IPC_EXCL would also refuse.
            if (int rc = __libc_spmCanIPC(&p->u.sem_perm, unsigned(semflg & 0700)))
                return rc;
            // A count of 0 or less asks for no size and opens the set whatever it holds.
            if (nsems > 0 && nsems > p->u.sem_nsems) {
                __libc_LogMsg(uTS, nullptr, kGroup, __func__, "too small\n");
                return -EINVAL;
            }
            if ((semflg & IPC_CREAT) && (semflg & IPC_EXCL)) {
                __libc_LogMsg(uTS, nullptr, kGroup, __func__, "not exclusive\n");
                return -EEXIST;
            }
            return (p->u.sem_perm.seq << 16) | i;
        }
    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "need to allocate the semid_ds\n");
    if (key != IPC_PRIVATE && !(semflg & IPC_CREAT)) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "didn't find it and wasn't asked to create it\n");
        return -ENOENT;
    }
    if (nsems <= 0 || nsems > seminfo.semmsl) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "nsems out of range (0<%d<=%d)\n", nsems, seminfo.semmsl);
        return -EINVAL;
    }
    // Enough unused semaphores in total may still be split into gaps that are too small, which
    // also ends in ENOSPC.
    const int base = nsems > seminfo.semmns - gpGlobals->semtot ? -1 : firstGap(nsems);
    if (base < 0) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "not enough semaphores left (need %d, got %d)\n", nsems,
                      seminfo.semmns - gpGlobals->semtot);
        return -ENOSPC;
    }
    int i = 0;
    while (i < seminfo.semmni && (gpGlobals->sema[i].u.sem_perm.mode & kSetAllocated))
        ++i;
    if (i == seminfo.semmni) {
        __libc_LogMsg(uTS, nullptr, kGroup, __func__, "no more semid_ds's available\n");
        return -ENOSPC;
    }
    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "semid %d is available\n", i);
    struct semid_ds *u = &gpGlobals->sema[i].u;
    u->sem_perm.key = key;
    u->sem_perm.cuid = u->sem_perm.uid = unsigned(__libc_spmGetId(__LIBC_SPMID_EUID));
    u->sem_perm.cgid = u->sem_perm.gid = unsigned(__libc_spmGetId(__LIBC_SPMID_EGID));
    // The sequence stays within 15 bits, so that an id is never negative: 0x7FFF wraps to 0.
    // Moving it on makes ids of the slot's former set stale.
    u->sem_perm.seq = (u->sem_perm.seq + 1) & 0x7FFF;
    u->sem_nsems = (unsigned short)nsems;
    u->sem_otime = 0;
    u->sem_ctime = now();
    u->sem_base = &gpGlobals->sem[base];
    // The range may have served a removed set, whose values and waiter counts must not show up in
    // this one.
    memset(u->sem_base, 0, sizeof(struct sem) * nsems);
    gpGlobals->semtot += nsems;
    // The allocated bit is set last, when the other fields are in place, because the control and
    // operation calls test it under the set's own mutex, which isn't held here.
    u->sem_perm.mode = (semflg & 0777) | kSetAllocated;
    __libc_LogMsg(uTS, nullptr, kGroup, __func__, "sembase = %p, next = %p\n", u->sem_base, u->sem_base + nsems);
    return (u->sem_perm.seq << 16) | i;
}

}  // namespace

int sysvSemGet(key_t key, int nsems, int semflg)
{
    unsigned uTS = __libc_LogEnter(nullptr, kSemGroup, __func__, "key=%#lx nsems=%d semflg=%#x\n", key, nsems, semflg);
    int rc = semAttached();
    if (rc == 0 && (rc = __libc_Back_safesemMtxLock(&gpGlobals->mtx)) == 0) {
        rc = getLocked(uTS, key, nsems, semflg);
        __libc_Back_safesemMtxUnlock(&gpGlobals->mtx);
    }
    __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // namespace corvx0::sysv

int __libc_Back_sysvSemGet(key_t key, int nsems, int semflg)
{
    return corvx0::sysv::sysvSemGet(key, nsems, semflg);
}
