// The descriptor table's state, shared by the files of the table: the
// entries by number, their count and the table's mutex.
#pragma once

#include <sys/fmutex.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/sharedpm.h>

namespace corvx0::fh {

extern __libc_FileHandle **gpapFHs;
extern unsigned gcFHs;
extern _fmutex gmtx;
// The clean-up of the fork in progress has run (the mutex is released).
extern int gfForkCleanupDone;

// Takes the table's mutex: 0 or a negated errno.
int lock();
void unlock();

// Enters a spawned child's inherited descriptors into its table, from its
// inheritance block of cbBlock bytes.
void adoptInherited(const __LIBC_SPMINHERIT *pInherit, size_t cbBlock);

}  // namespace corvx0::fh
