// SysV semaphores: attaching the process to the shared block (made by the
// first process with the limits of its environment), the fork step that
// counts the child, and the exit step that gives back the process's undo
// adjustments.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/sharedpm.h>

#include "sysv/sem_internal.h"

namespace corvx0::sysv {

__LIBC_SYSV_SEM *gpGlobals;
struct seminfo seminfo;

namespace {

int fDone;

constexpr struct seminfo kDefaults = {30, 10, 60, 30, 60, 100, 10, 92, 32767, 16384};

struct Variable {
    const char *pszName;
    int seminfo::*pField;
};
constexpr Variable kVariables[] = {
    {"LIBC_kern.ipc.semmap", &seminfo::semmap}, {"LIBC_kern.ipc.semmni", &seminfo::semmni},
    {"LIBC_kern.ipc.semmns", &seminfo::semmns}, {"LIBC_kern.ipc.semmnu", &seminfo::semmnu},
    {"LIBC_kern.ipc.semmsl", &seminfo::semmsl}, {"LIBC_kern.ipc.semopm", &seminfo::semopm},
    {"LIBC_kern.ipc.semume", &seminfo::semume}, {"LIBC_kern.ipc.semusz", &seminfo::semusz},
    {"LIBC_kern.ipc.semvmx", &seminfo::semvmx}, {"LIBC_kern.ipc.semaem", &seminfo::semaem},
};

// The limits from the environment. The sizes of the block must be
// positive, ids hold the set index in 16 bits, values are 16 bits wide,
// and a vector must have room for its entries.
struct seminfo limitsFromEnvironment()
{
    struct seminfo info = kDefaults;
    for (const Variable &v : kVariables) {
        int value;
        if (_getenv_int(v.pszName, &value) == 0)
            info.*v.pField = value;
    }
    if (info.semmni < 1 || info.semmni > 0x10000)
        info.semmni = kDefaults.semmni;
    if (info.semmns < 1 || info.semmns > 0x100000)
        info.semmns = kDefaults.semmns;
    if (info.semmnu < 1 || info.semmnu > 0x10000)
        info.semmnu = kDefaults.semmnu;
    if (info.semusz < int(offsetof(struct sem_undo, un_ent)) || info.semusz > 0x10000)
        info.semusz = kDefaults.semusz;
    info.semusz = (info.semusz + 3) & ~3;
    if (info.semvmx < 0 || info.semvmx > 0xFFFF)
        info.semvmx = kDefaults.semvmx;
    const int room = (info.semusz - int(offsetof(struct sem_undo, un_ent))) / int(sizeof(struct undo));
    if (info.semume < 0 || info.semume > room)
        info.semume = room;
    return info;
}

size_t blockSize(const struct seminfo &info)
{
    return sizeof(__LIBC_SYSV_SEM) + sizeof(struct semid_kernel) * info.semmni + sizeof(struct sem) * info.semmns +
           size_t(info.semusz) * info.semmnu;
}

__LIBC_SYSV_SEM *makeBlock(const struct seminfo &info)
{
    const size_t cb = blockSize(info);
    auto *p = static_cast<__LIBC_SYSV_SEM *>(__libc_spmAllocLocked(cb));
    if (!p)
        return nullptr;
    memset(p, 0, cb);
    p->uVersion = __LIBC_SYSV_SEM_VERSION;
    p->sema = reinterpret_cast<struct semid_kernel *>(p + 1);
    p->sem = reinterpret_cast<struct sem *>(p->sema + info.semmni);
    p->semu = reinterpret_cast<struct sem_undo *>(p->sem + info.semmns);
    p->seminfo = info;
    return p;
}

void checkVersion(__LIBC_SYSV_SEM *p, __LIBC_SPMXCPTREGREC *pRegRec)
{
    if ((p->uVersion >> 16) != (__LIBC_SYSV_SEM_VERSION >> 16)) {
        __libc_spmUnlock(pRegRec);
        __libc_Back_panic(0, nullptr,
                          "sysv_sem - pGlobal->uVersion %#x is not compatible with this LIBC. Don't mix "
                          "incompatible LIBCs!\n",
                          p->uVersion);
    }
}

// Creates (fCreate) or opens the block's OS/2 semaphores in table order.
int openSemaphores(__LIBC_SYSV_SEM *p, bool fCreate)
{
    int rc = fCreate ? __libc_Back_safesemMtxCreate(&p->mtx, 1) : __libc_Back_safesemMtxOpen(&p->mtx);
    for (int i = 0; rc == 0 && i < p->seminfo.semmni; ++i)
        rc = fCreate ? __libc_Back_safesemMtxCreate(&p->sema[i].mtx, 1) : __libc_Back_safesemMtxOpen(&p->sema[i].mtx);
    for (int i = 0; rc == 0 && i < p->seminfo.semmni; ++i)
        rc = fCreate ? __libc_Back_safesemEvCreate(&p->sema[i].ev, &p->sema[i].mtx, 1)
                     : __libc_Back_safesemEvOpen(&p->sema[i].ev);
    return rc;
}

void semexit_myhook();

}  // namespace

int seminit()
{
    unsigned uTS = __libc_LogEnter(nullptr, kSemGroup, __func__, "\n");
    __LIBC_SPMXCPTREGREC RegRec;
    __LIBC_PSPMHEADER pHdr;
    int rc = __libc_spmLock(&RegRec, &pHdr);
    if (rc) {
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d (lock)\n", rc);
        return rc;
    }
    if (gpGlobals) {
        __libc_spmUnlock(&RegRec);
        __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret 0 (another thread)\n");
        return 0;
    }
    auto *p = static_cast<__LIBC_SYSV_SEM *>(pHdr->pSysVSem);
    if (!p) {
        __libc_spmUnlock(&RegRec);
        const struct seminfo info = limitsFromEnvironment();
        if ((rc = __libc_spmLock(&RegRec, &pHdr)) != 0) {
            __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d (lock)\n", rc);
            return rc;
        }
        p = static_cast<__LIBC_SYSV_SEM *>(pHdr->pSysVSem);
        if (!p) {
            if (!(p = makeBlock(info))) {
                __libc_spmUnlock(&RegRec);
                __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d (no memory)\n", -ENOMEM);
                return -ENOMEM;
            }
            pHdr->pSysVSem = p;
        }
    }
    checkVersion(p, &RegRec);
    gpGlobals = p;
    // OS/2 semaphores go with the last process that has them open. Users
    // that were killed outright leave the count too high: when the global
    // mutex is gone, so is every user, and the semaphores are made anew.
    rc = openSemaphores(p, p->cUsers == 0);
    if (rc && p->cUsers != 0 && __libc_Back_safesemMtxOpen(&p->mtx) != 0) {
        p->cUsers = 0;
        rc = openSemaphores(p, true);
    }
    __atomic_add_fetch(&p->cUsers, 1, __ATOMIC_SEQ_CST);
    __libc_spmRegTerm(semexit_myhook);
    __libc_spmUnlock(&RegRec);
    seminfo = p->seminfo;
    __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "ret %d cUsers=%u\n", rc, p->cUsers);
    return rc;
}

namespace {

void semexit_myhook()
{
    if (!gpGlobals || fDone)
        return;
    fDone = 1;
    unsigned uTS = __libc_LogEnter(nullptr, kSemGroup, __func__, "\n");
    semundo_drain(processId());
    __atomic_sub_fetch(&gpGlobals->cUsers, 1, __ATOMIC_SEQ_CST);
    gpGlobals = nullptr;
    __libc_LogLeave(uTS, nullptr, kSemGroup, __func__, "\n");
}

// A forked child holds the parent's semaphores open and ends through the
// exit step, so it counts as a user. Its copy of gpGlobals arrives with
// the parent's memory, after which the child callbacks run once more.
int semfork_myhook(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation == __LIBC_FORK_OP_FORK_CHILD && gpGlobals)
        __atomic_add_fetch(&gpGlobals->cUsers, 1, __ATOMIC_SEQ_CST);
    return 0;
}

__LIBC_FORK_CHILD1(semfork_myhook, 0xF0010000U);

}  // namespace
}  // namespace corvx0::sysv
