// SysV shared memory: attaching the process to the shared table (made by
// the first process with the limits of its environment), the segments
// the process holds, the record release, and the fork and exit steps.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <os2/errors.h>
#include <os2/memory.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/panic.h>
#include <PellanLIBC/sharedpm.h>

#include "sysv/shm_internal.h"

namespace corvx0::sysv {

// Ties the process to the one table of segments kept in shared process memory and lets go of it at
// exit. shminit works under the shared-memory lock, while the functions on single records expect
// the table's own mutex to be held. Two private arrays go with the shared records: g_paiHeld tells
// which segments' memory this process has got, and g_vm_shm lists its attachments. The exit and
// fork steps walk that list, so that the shared attach counts follow the processes that end or
// begin.
__LIBC_SYSV_SHM *gpShm;
struct shminfo shminfo;
struct shmmap_state *g_vm_shm;

namespace {

// Set when the exit step starts, so that a second call of it returns at once.
int fDone;
// The id of each record whose memory this process holds, else 0.
int *g_paiHeld;

struct shminfo limitsFromEnvironment()
{
    struct shminfo info = {0, 1, 192, 128, 8192};
    int value;
    // A variable that is missing or fails its range test leaves the default above in place.
    if (_getenv_int("LIBC_kern.ipc.shmmin", &value) == 0)
        info.shmmin = value;
    if (_getenv_int("LIBC_kern.ipc.shmmni", &value) == 0 && value > 0 && value <= 0x10000)
        info.shmmni = value;
    if (_getenv_int("LIBC_kern.ipc.shmseg", &value) == 0 && value > 0)
        info.shmseg = value;
    if (_getenv_int("LIBC_kern.ipc.shmmaxpgs", &value) == 0)
        info.shmall = value;
    // The byte limit follows from the page limit: 8192 pages give 33554432 bytes. 0x100000 pages
    // would shift to 0, which is below the page count, so the limit becomes 0xC0000000; as an int
    // that is negative, and users must compare it as unsigned.
    info.shmmax = int(unsigned(info.shmall) << 12);
    if (info.shmmax < info.shmall)
        info.shmmax = int(0xC0000000U);
    return info;
}

void shmexit_myhook();

}  // namespace

int shminit()
{
    unsigned uTS = __libc_LogEnter(nullptr, kShmGroup, __func__, "\n");
    __LIBC_SPMXCPTREGREC RegRec;
    __LIBC_PSPMHEADER pHdr;
    int rc = __libc_spmLock(&RegRec, &pHdr);
    // Another thread may have attached while this one waited for the lock; rc 1 marks that case
    // and becomes 0 below.
    if (rc == 0 && gpShm) {
        __libc_spmUnlock(&RegRec);
        rc = 1;
    }
    auto *p = rc ? nullptr : static_cast<__LIBC_SYSV_SHM *>(pHdr->pSysVShm);
    if (rc == 0 && !p) {
        __libc_spmUnlock(&RegRec);
        const struct shminfo info = limitsFromEnvironment();
        // The environment was read with the lock released, so the pointer is tested again: another
        // process may have made the table meanwhile, and then its limits hold.
        if ((rc = __libc_spmLock(&RegRec, &pHdr)) == 0 && !(p = static_cast<__LIBC_SYSV_SHM *>(pHdr->pSysVShm))) {
            const size_t cb = sizeof(__LIBC_SYSV_SHM) + sizeof(struct shmid_ds) * info.shmmni;
            if ((p = static_cast<__LIBC_SYSV_SHM *>(__libc_spmAllocLocked(cb))) != nullptr) {
                memset(p, 0, cb);
                p->uVersion = __LIBC_SYSV_SHM_VERSION;
                p->shmalloced = info.shmmni;
                // The records lie directly behind the header in the same allocation.
                p->shmsegs = reinterpret_cast<struct shmid_ds *>(p + 1);
                for (int i = 0; i < info.shmmni; ++i)
                    p->shmsegs[i].shm_perm.mode = __LIBC_SHMSEG_FREE;
                p->shminfo = info;
                pHdr->pSysVShm = p;
            } else {
                __libc_spmUnlock(&RegRec);
                rc = -ENOMEM;
            }
        }
    }
    // On every path that gets here with rc set, the lock is already released or was never taken.
    if (rc) {
        rc = rc == 1 ? 0 : rc;
        __libc_LogLeave(uTS, nullptr, kShmGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    // Only the upper 16 bits must agree; tables that differ in the lower half are accepted.
    if ((p->uVersion >> 16) != (__LIBC_SYSV_SHM_VERSION >> 16)) {
        __libc_spmUnlock(&RegRec);
        __libc_Back_panic(0, nullptr,
                          "sysv_shm - pGlobal->uVersion %#x is not compatible with this LIBC. Don't mix "
                          "incompatible LIBCs!\n",
                          p->uVersion);
    }
    // Sized by the table's record count, not by this process's own environment, because it is
    // indexed by record.
    if (!g_paiHeld && !(g_paiHeld = static_cast<int *>(_hmalloc(sizeof(int) * p->shmalloced)))) {
        __libc_spmUnlock(&RegRec);
        __libc_LogLeave(uTS, nullptr, kShmGroup, __func__, "ret %d\n", -ENOMEM);
        return -ENOMEM;
    }
    memset(g_paiHeld, 0, sizeof(int) * p->shmalloced);
    // As with the semaphores: users killed outright leave the count high.
    bool fCreate = p->cUsers == 0;
    // A failed open is taken as such a stale count: it starts again from 0 and both semaphores are
    // created anew.
    if (!fCreate && __libc_Back_safesemMtxOpen(&p->mtx) != 0) {
        p->cUsers = 0;
        fCreate = true;
    }
    rc = fCreate ? __libc_Back_safesemMtxCreate(&p->mtx, 1) : 0;
    if (rc == 0)
        rc = fCreate ? __libc_Back_safesemEvCreate(&p->evDaemon, &p->mtx, 1) : __libc_Back_safesemEvOpen(&p->evDaemon);
    __atomic_add_fetch(&p->cUsers, 1, __ATOMIC_SEQ_CST);
    __libc_spmRegTerm(shmexit_myhook);
    // The table is published last, once its limits and mutex are in
    // place: a thread that finds gpShm set uses them at once, and one
    // killed in here leaves the process unattached rather than half so.
    shminfo = p->shminfo;
    __atomic_store_n(&gpShm, p, __ATOMIC_RELEASE);
    __libc_spmUnlock(&RegRec);
    __libc_LogLeave(uTS, nullptr, kShmGroup, __func__, "ret %d\n", rc);
    return rc;
}

// Needs the mutex. The sequence number stays in the record, so its next use gets a different id.
void shmReleaseRecord(int index)
{
    struct shmid_ds *p = &gpShm->shmsegs[index];
    p->shm_internal = nullptr;
    // Takes back the pages getLocked added: a size of 8192 gives (8192 + 4095) / 4096 = 2.
    gpShm->shm_committed -= int((p->shm_segsz + 4095) / 4096);
    gpShm->shm_nused--;
    p->shm_perm.mode = __LIBC_SHMSEG_FREE;
    __libc_Back_safesemEvWakeup(&gpShm->evDaemon);
    // Lets the next creation take this slot without a scan.
    gpShm->shm_last_free = index;
    g_paiHeld[index] = 0;
}

bool shmHold(int index)
{
    struct shmid_ds *p = &gpShm->shmsegs[index];
    // The top bit keeps the value from ever being 0, the mark for not held: sequence 3 in slot 5
    // gives 0x80030005. Once the slot is reused the sequence differs, so an old entry no longer
    // matches.
    const int id = (p->shm_perm.seq << 16) | index | 0x80000000;
    if (g_paiHeld[index] == id)
        return true;
    // Read access is enough to keep the memory alive; atLocked asks for write access itself.
    if (DosGetSharedMemEx(p->shm_internal, PAG_READ | PAG_EXECUTE | OBJ_FORK) != NO_ERROR) {
        shmReleaseRecord(index);
        return false;
    }
    g_paiHeld[index] = id;
    return true;
}

void shmNoteHeld(int index)
{
    g_paiHeld[index] = (gpShm->shmsegs[index].shm_perm.seq << 16) | index | 0x80000000;
}

struct shmid_ds *shmRecordOf(int shmid)
{
    const int index = shmid & 0xFFFF;
    if (shmid < 0 || index >= gpShm->shmalloced)
        return nullptr;
    struct shmid_ds *p = &gpShm->shmsegs[index];
    // The sequence test turns away ids of an earlier use of the slot. shmHold comes last because
    // it may release the record, which must not happen for an id that does not match.
    if (!shmUsable(p) || p->shm_perm.seq != unsigned(shmid) >> 16 || !shmHold(index))
        return nullptr;
    return p;
}

namespace {

void shmexit_myhook()
{
    if (!gpShm || fDone)
        return;
    fDone = 1;
    unsigned uTS = __libc_LogEnter(nullptr, kShmGroup, __func__, "\n");
    if (__libc_Back_safesemMtxLock(&gpShm->mtx) == 0) {
        struct shmmap_state *pMap = g_vm_shm;
        g_vm_shm = nullptr;
        for (int i = 0; pMap && i < shminfo.shmseg; ++i) {
            // If the system does not free the address, the attach count stays as it is.
            if (pMap[i].shmid == -1 || DosFreeMemEx(reinterpret_cast<void *>(pMap[i].va)) != NO_ERROR)
                continue;
            struct shmid_ds *p = &gpShm->shmsegs[pMap[i].shmid & 0xFFFF];
            p->shm_dtime = long(os2BigTime());
            // A segment marked removed lives on until its last attachment goes.
            if (--p->shm_nattch == 0 && (p->shm_perm.mode & __LIBC_SHMSEG_REMOVED))
                shmReleaseRecord(pMap[i].shmid & 0xFFFF);
            __libc_Back_safesemEvWakeup(&gpShm->evDaemon);
        }
        __libc_Back_safesemMtxUnlock(&gpShm->mtx);
    }
    __atomic_sub_fetch(&gpShm->cUsers, 1, __ATOMIC_SEQ_CST);
    // Cleared last, since all steps above reach the table through it.
    gpShm = nullptr;
    __libc_LogLeave(uTS, nullptr, kShmGroup, __func__, "\n");
}

// A forked child is one more user and, through OBJ_FORK, holds every
// segment the parent attached once more.
int shmfork_myhook(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    if (enmOperation != __LIBC_FORK_OP_FORK_CHILD || !gpShm)
        return 0;
    __atomic_add_fetch(&gpShm->cUsers, 1, __ATOMIC_SEQ_CST);
    // Without a map the parent had attached nothing, so there are no counts to raise.
    if (g_vm_shm && __libc_Back_safesemMtxLock(&gpShm->mtx) == 0) {
        for (int i = 0; i < shminfo.shmseg; ++i)
            if (g_vm_shm[i].shmid != -1)
                gpShm->shmsegs[g_vm_shm[i].shmid & 0xFFFF].shm_nattch++;
        __libc_Back_safesemMtxUnlock(&gpShm->mtx);
    }
    return 0;
}

__LIBC_FORK_CHILD1(shmfork_myhook, 0xF0010000U);

}  // namespace
}  // namespace corvx0::sysv
