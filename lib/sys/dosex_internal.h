// Between the files of the resource registry: its lock, its pool list and
// the release of one recorded object.
#ifndef LIB_SYS_DOSEX_INTERNAL_H
#define LIB_SYS_DOSEX_INTERNAL_H

#include <PellanLIBC/dosex.h>

namespace corvx0::dosex {

// The pool list, in the order the pools were added.
extern PDOSEXHDR gpPoolsHead;
extern PDOSEXHDR gpPoolsTail;
// The registry lock is held for a fork in progress.
extern volatile int gfFork;

// The registry lock: a private mutex held inside a must-complete section.
// 0, or the OS/2 code of the failure.
APIRET requestMutex();
void releaseMutex();
// What record() does when the type has a record of the key already.
enum class Merge {
    none,       // always a new record: the object is new
    keep,       // the existing record stands
    addLoad,    // one more load of the module
    orFlags     // the new flags are ORed into the record's
};
// Makes the record {au[0] (the key), au[1], au[2]} of the type, filled
// before the lock is released, so that no other thread and no fork sees
// it half made. 0, ERROR_NOT_ENOUGH_MEMORY when no record can be had, or
// the lock's code.
APIRET record(DOSEXTYPE enmType, const ULONG au[3], Merge enmMerge);
// Forgets the parent's mutex in a forked child and makes a fresh one.
void resetMutexInChild();

// The pages an object of cb bytes takes: cb rounded up to 4 KiB.
constexpr ULONG pageRound(ULONG cb)
{
    return (cb + 0xFFFu) & ~0xFFFu;
}

}  // namespace corvx0::dosex

#endif
