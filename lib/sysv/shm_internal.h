// SysV shared memory inside the library: the process's view of the
// shared table and the services the back ends share.
#pragma once

#include <os2/infoseg.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sysv_shm.h>

namespace corvx0::sysv {

constexpr unsigned kShmGroup = __LIBC_LOG_GRP_BACK_FS;

// The shared table, NULL until the process attaches and after its exit
// step; the limits of the process that made it; the attach map.
extern __LIBC_SYSV_SHM *gpShm;
extern struct shminfo shminfo;
extern struct shmmap_state *g_vm_shm;

int shminit();
inline int shmAttached() { return gpShm ? 0 : shminit(); }

inline bool shmUsable(const struct shmid_ds *p)
{
    return (p->shm_perm.mode & (__LIBC_SHMSEG_ALLOCATED | __LIBC_SHMSEG_REMOVED)) == __LIBC_SHMSEG_ALLOCATED;
}

// Frees the record (the memory goes with its last holder); under the mutex.
void shmReleaseRecord(int index);
// Makes sure the process holds the segment's memory until it ends (a
// segment lives as long as some process that used it): false when no
// process holds it any more, and the record was released. Under the mutex.
bool shmHold(int index);
// Notes a segment the process made as held.
void shmNoteHeld(int index);
// The record of an id, usable and held, or NULL.
struct shmid_ds *shmRecordOf(int shmid);

}  // namespace corvx0::sysv
