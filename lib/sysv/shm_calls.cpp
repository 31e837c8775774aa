// SysV shared memory: shmget, shmat, shmdt and shmctl over the shared
// table. A segment is one gettable OS/2 object at one address in every
// process, so it attaches only at its base.
#include <errno.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <os2/errors.h>
#include <os2/memory.h>
#include <PellanLIBC/dosex.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/sharedpm.h>

#include "sysv/shm_internal.h"

namespace corvx0::sysv {
namespace {

// Carries out the four calls on records of the shared table. Each call first attaches the process
// if needed, then takes the table mutex, works on the records and releases the mutex before
// logging its result; getLocked and atLocked run inside that span. Errors found here come back as
// negative errno values. A record's attach count and its removed mark together decide when it is
// released: by the removal itself if nobody is attached, otherwise by the last detach.
constexpr unsigned kGroup = kShmGroup;
// The object has no name, so OBJ_GETTABLE is what lets other processes get it by its address;
// OBJ_FORK passes it on to forked children.
constexpr ULONG kAllocFlags = OBJ_FORK | OBJ_ANY | OBJ_GETTABLE | PAG_COMMIT | PAG_EXECUTE | PAG_WRITE | PAG_READ;

long now() { return long(os2BigTime()); }
int pid() { return __libc_GpFIBLIS->pidCurrent; }
// The sequence goes above the slot number: sequence 3 in slot 5 gives 0x30005. Unlike the entries
// of g_paiHeld it has no top bit, so an id is never negative.
int idOf(int index) { return (gpShm->shmsegs[index].shm_perm.seq << 16) | index; }

int getLocked(key_t key, unsigned size, int shmflg)
{
    // A private key matches nothing and goes straight to creation.
    if (key != IPC_PRIVATE)
        for (int i = 0; i < gpShm->shmalloced; ++i) {
            struct shmid_ds *p = &gpShm->shmsegs[i];
            // shmHold may find the memory gone and release the record; the search then goes on,
            // and the key can be created afresh.
            if (!shmUsable(p) || p->shm_perm.key != key || !shmHold(i))
                continue;
            if ((shmflg & IPC_CREAT) && (shmflg & IPC_EXCL))
                return -EEXIST;
            if (int rc = __libc_spmCanIPC(&p->shm_perm, unsigned(shmflg & 0777)))
                return rc;
            // Size 0 accepts any segment. The stored size is the rounded one, so a segment made
            // with 5000 bytes also satisfies a request for 8000.
            if (size && size > p->shm_segsz)
                return -EINVAL;
            return idOf(i);
        }
    if (key != IPC_PRIVATE && !(shmflg & IPC_CREAT))
        return -ENOENT;
    // Compared as unsigned because shmmax can be 0xC0000000, which is negative as an int.
    if (size < unsigned(shminfo.shmmin) || size > unsigned(shminfo.shmmax))
        return -EINVAL;
    if (gpShm->shm_nused >= shminfo.shmmni)
        return -ENOSPC;
    // Whole pages: 5000 bytes become 8192, which is 2 pages against the limit.
    const unsigned cbRounded = (size + 4095) & ~4095U;
    const int cPages = int(cbRounded / 4096);
    if (gpShm->shm_committed + cPages > shminfo.shmall)
        return -ENOMEM;
    // The slot released last is used up as a hint, then -1 forces a scan. In a new, zeroed table
    // the hint is slot 0, which is free.
    int i = gpShm->shm_last_free;
    if (i >= 0)
        gpShm->shm_last_free = -1;
    else
        for (i = 0; i < gpShm->shmalloced && !(gpShm->shmsegs[i].shm_perm.mode & __LIBC_SHMSEG_FREE); ++i) {
        }
    if (i >= gpShm->shmalloced)
        return -ENOSPC;
    void *pv = nullptr;
    APIRET rc = DosAllocSharedMemEx(&pv, nullptr, cbRounded, kAllocFlags);
    // Tries again without OBJ_ANY, which leaves only the address range below 512 MB.
    if (rc != NO_ERROR)
        rc = DosAllocSharedMemEx(&pv, nullptr, cbRounded, kAllocFlags & ~OBJ_ANY);
    if (rc != NO_ERROR)
        return -__libc_native2errno(rc);
    struct shmid_ds *p = &gpShm->shmsegs[i];
    p->shm_internal = pv;
    p->shm_perm.key = key;
    // A new sequence makes ids of the slot's earlier use invalid. The mask keeps it to 15 bits, so
    // the id stays positive or 0; after 0x7FFF it starts again at 0.
    p->shm_perm.seq = (p->shm_perm.seq + 1) & 0x7FFF;
    p->shm_perm.cuid = p->shm_perm.uid = unsigned(__libc_spmGetId(__LIBC_SPMID_EUID));
    p->shm_perm.cgid = p->shm_perm.gid = unsigned(__libc_spmGetId(__LIBC_SPMID_EGID));
    // Plain assignment also clears the free mark.
    p->shm_perm.mode = (shmflg & 0777) | __LIBC_SHMSEG_ALLOCATED;
    p->shm_segsz = cbRounded;
    p->shm_lpid = 0;
    p->shm_cpid = pid();
    p->shm_nattch = 0;
    p->shm_atime = p->shm_dtime = 0;
    p->shm_ctime = now();
    // The totals change only after the allocation has succeeded, so the error returns above leave
    // them untouched.
    gpShm->shm_nused++;
    gpShm->shm_committed += cPages;
    // The allocation already gave this process the memory, so it is only noted, not got again.
    shmNoteHeld(i);
    return idOf(i);
}

int atLocked(int shmid, const void *shmaddr, int shmflg, void **ppvActual)
{
    struct shmid_ds *p = shmRecordOf(shmid);
    if (!p)
        return -EINVAL;
    if (int rc = __libc_spmCanIPC(&p->shm_perm, (shmflg & SHM_RDONLY) ? IPC_R : IPC_R | IPC_W))
        return rc;
    // The map entry is found before the memory is requested, so a full map fails with nothing to
    // undo.
    int iEntry = 0;
    while (iEntry < shminfo.shmseg && g_vm_shm[iEntry].shmid != -1)
        ++iEntry;
    if (iEntry == shminfo.shmseg)
        return -EMFILE;
    unsigned va = unsigned(reinterpret_cast<uintptr_t>(p->shm_internal));
    // SHM_RND rounds down to a multiple of SHMLBA, and without it an unaligned address is invalid.
    // The result must then equal the segment's own base.
    if (shmaddr) {
        va = unsigned(reinterpret_cast<uintptr_t>(shmaddr));
        if (shmflg & SHM_RND)
            va &= ~(SHMLBA - 1U);
        else if (va & (SHMLBA - 1U))
            return -EINVAL;
        if (va != unsigned(reinterpret_cast<uintptr_t>(p->shm_internal)))
            return -ENOTSUP;
    }
    APIRET rc = DosGetSharedMemEx(p->shm_internal,
                                  ((shmflg & SHM_RDONLY) ? PAG_READ | PAG_EXECUTE : PAG_READ | PAG_WRITE | PAG_EXECUTE) |
                                      OBJ_FORK);
    if (rc != NO_ERROR)
        return -__libc_native2errno(rc);
    // The id kept here leads detach and exit back to the record.
    g_vm_shm[iEntry] = {va, shmid};
    p->shm_lpid = pid();
    p->shm_atime = now();
    p->shm_nattch++;
    *ppvActual = p->shm_internal;
    return 0;
}

}  // namespace

int sysvShmGet(key_t key, unsigned size, int shmflg)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "key=%#lx size=%#x shmflg=%#x\n", key, size, shmflg);
    int rc = shmAttached();
    if (rc == 0 && (rc = __libc_Back_safesemMtxLock(&gpShm->mtx)) == 0) {
        rc = getLocked(key, size, shmflg);
        __libc_Back_safesemMtxUnlock(&gpShm->mtx);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

int sysvShmAt(int shmid, const void *shmaddr, int shmflg, void **ppvActual)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "shmid=%#x shmaddr=%p shmflg=%#x ppvActual=%p\n", shmid,
                                   shmaddr, shmflg, ppvActual);
    int rc = shmAttached();
    if (rc == 0)
        rc = __libc_Back_safesemMtxLock(&gpShm->mtx);
    // The map is made on the first attach. The mutex is released for the allocation, so the
    // pointer must be tested again after relocking.
    if (rc == 0 && !g_vm_shm) {
        __libc_Back_safesemMtxUnlock(&gpShm->mtx);
        auto *pMap = static_cast<struct shmmap_state *>(_hmalloc(sizeof(struct shmmap_state) * shminfo.shmseg));
        if (pMap)
            for (int i = 0; i < shminfo.shmseg; ++i)
                pMap[i] = {0, -1};
        rc = pMap ? __libc_Back_safesemMtxLock(&gpShm->mtx) : -ENOMEM;
        // If another thread installed its map first, or the relock failed, this one is freed.
        if (rc == 0 && !g_vm_shm)
            g_vm_shm = pMap;
        else
            free(pMap);
    }
    if (rc == 0) {
        rc = atLocked(shmid, shmaddr, shmflg, ppvActual);
        __libc_Back_safesemMtxUnlock(&gpShm->mtx);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

int sysvShmDt(const void *shmaddr)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "shmaddr=%p\n", shmaddr);
    int rc = shmAttached();
    if (rc == 0 && (rc = __libc_Back_safesemMtxLock(&gpShm->mtx)) == 0) {
        const unsigned va = unsigned(reinterpret_cast<uintptr_t>(shmaddr));
        int i = 0;
        // A detached entry keeps its old address, so unused entries must be skipped by their id. A
        // segment attached twice has two entries, and one call ends one of them.
        while (g_vm_shm && i < shminfo.shmseg && (g_vm_shm[i].shmid == -1 || g_vm_shm[i].va != va))
            ++i;
        // Stands when no entry matches or the system refuses to free the address; the entry then
        // stays in use.
        rc = -EINVAL;
        if (g_vm_shm && i < shminfo.shmseg && DosFreeMemEx(const_cast<void *>(shmaddr)) == NO_ERROR) {
            const int index = g_vm_shm[i].shmid & 0xFFFF;
            g_vm_shm[i].shmid = -1;
            struct shmid_ds *p = &gpShm->shmsegs[index];
            p->shm_dtime = now();
            if (--p->shm_nattch == 0 && (p->shm_perm.mode & __LIBC_SHMSEG_REMOVED))
                shmReleaseRecord(index);
            __libc_Back_safesemEvWakeup(&gpShm->evDaemon);
            rc = 0;
        }
        __libc_Back_safesemMtxUnlock(&gpShm->mtx);
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

int sysvShmCtl(int shmid, int cmd, struct shmid_ds *bufptr)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "shmid=%#x cmd=%d bufptr=%p\n", shmid, cmd, bufptr);
    struct shmid_ds setBuf;
    // The caller's buffer is read before the mutex is taken and written after its release, so a
    // fault on a bad pointer does not happen with the table locked.
    if (cmd == IPC_SET)
        memcpy(&setBuf, bufptr, sizeof(setBuf));
    int rc = shmAttached();
    if (rc == 0)
        rc = __libc_Back_safesemMtxLock(&gpShm->mtx);
    if (rc) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
        return rc;
    }
    union {
        struct shmid_ds ds;
        struct shminfo info;
        struct shm_info use;
    } out;
    size_t cbOut = 0;
    if (cmd == IPC_INFO || cmd == SHM_INFO) {
        if (cmd == IPC_INFO)
            out.info = shminfo, cbOut = sizeof(out.info);
        else
            out.use = {gpShm->shm_nused, 0, 0, 0, 0, 0}, cbOut = sizeof(out.use);
        // The number of slots, which bounds the indexes SHM_STAT takes.
        rc = gpShm->shmalloced;
    } else if (cmd == SHM_STAT) {
        // Here shmid is a slot index rather than an id; the result is the id of the segment found
        // there.
        struct shmid_ds *p = shmid >= 0 && shmid < gpShm->shmalloced ? &gpShm->shmsegs[shmid] : nullptr;
        if (!p || !shmUsable(p) || !shmHold(shmid))
            rc = -EINVAL;
        else if ((rc = __libc_spmCanIPC(&p->shm_perm, IPC_R)) == 0) {
            out.ds = *p, cbOut = sizeof(out.ds);
            rc = idOf(shmid);
        }
    } else if (struct shmid_ds *p = shmRecordOf(shmid); !p) {
        rc = -EINVAL;
    } else if (cmd == IPC_SET || cmd == IPC_RMID) {
        if ((rc = __libc_spmCanIPC(&p->shm_perm, IPC_M)) == 0 && cmd == IPC_SET) {
            p->shm_perm.uid = setBuf.shm_perm.uid;
            p->shm_perm.gid = setBuf.shm_perm.gid;
            // Only the permission bits come from the caller; the state marks stay.
            p->shm_perm.mode = (p->shm_perm.mode & ~0777) | (setBuf.shm_perm.mode & 0777);
            p->shm_ctime = now();
        } else if (rc == 0) {
            // The mark makes shmUsable fail, so no new lookup finds the segment, while existing
            // attachments go on working.
            p->shm_perm.mode |= __LIBC_SHMSEG_REMOVED;
            p->shm_perm.key = IPC_PRIVATE;
            if (p->shm_nattch == 0)
                shmReleaseRecord(shmid & 0xFFFF);
        }
    } else if (cmd == IPC_STAT) {
        if ((rc = __libc_spmCanIPC(&p->shm_perm, IPC_R)) == 0)
            out.ds = *p, cbOut = sizeof(out.ds);
    } else {
        rc = -EINVAL;
    }
    __libc_Back_safesemMtxUnlock(&gpShm->mtx);
    if (rc >= 0 && cbOut)
        memcpy(bufptr, &out, cbOut);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d\n", rc);
    return rc;
}

}  // namespace corvx0::sysv

// The four entry points below pass arguments and results through unchanged.
int __libc_Back_sysvShmGet(key_t key, unsigned size, int shmflg)
{
    return corvx0::sysv::sysvShmGet(key, size, shmflg);
}

int __libc_Back_sysvShmAt(int shmid, const void *shmaddr, int shmflg, void **ppvActual)
{
    return corvx0::sysv::sysvShmAt(shmid, shmaddr, shmflg, ppvActual);
}

int __libc_Back_sysvShmDt(const void *shmaddr)
{
    return corvx0::sysv::sysvShmDt(shmaddr);
}

int __libc_Back_sysvShmCtl(int shmid, int cmd, struct shmid_ds *bufptr)
{
    return corvx0::sysv::sysvShmCtl(shmid, cmd, bufptr);
}
