// SysV semaphores inside the library: the process's view of the shared
// block and the services that the back ends share.
#pragma once

#include <os2/infoseg.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sysv_sem.h>

namespace corvx0::sysv {

constexpr unsigned kSemGroup = __LIBC_LOG_GRP_FUTURE;
constexpr int kSetAllocated = 0x200;

// The shared block, NULL until the process attaches and after its exit
// step; the limits of the process that made the block.
extern __LIBC_SYSV_SEM *gpGlobals;
extern struct seminfo seminfo;

// Attaches the process when it is not yet: 0 or a negated errno.
int seminit();
inline int semAttached() { return gpGlobals ? 0 : seminit(); }

inline int processId() { return __libc_GpFIBLIS->pidCurrent; }
inline long now() { return long(os2BigTime()); }

inline struct sem_undo *undoVector(int i)
{
    return reinterpret_cast<struct sem_undo *>(reinterpret_cast<char *>(gpGlobals->semu) + i * seminfo.semusz);
}

// The undo bookkeeping, under the global mutex. semundo_adjust adds adj to
// the caller's entry of (set index, number): 0 or a positive errno; the
// vector found or made is cached in *ppVector.
int semundo_adjust(struct sem_undo **ppVector, int semid, int semnum, int adj);
// Drops every entry of the set, or of one of its semaphores (semnum >= 0).
void semundo_clear(int semid, int semnum);
// While the caller has no undo vector: applies and frees the vectors
// whose owner process is gone (killed without its exit step); takes
// the set mutexes and the global mutex itself, so the caller holds none.
void semundo_reapDead();
// Applies the undo vector of the process and frees it, one entry at a
// time, each under its set's mutex and the global mutex.
void semundo_drain(int pid);

}  // namespace corvx0::sysv
