// The signal engine's part in a fork child, the last child callback.
//
// Minimal form until the signal engine exists: the start-up of the
// signal state installs nothing that a child must install again (no
// flag-A handler, no signal focus), so there is nothing to do.
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>

namespace {

int signalForkChild(__LIBC_PFORKHANDLE pForkHandle, __LIBC_FORKOP enmOperation)
{
    (void)pForkHandle, (void)enmOperation;
    return 0;
}

}  // namespace

__LIBC_FORK_CHILD1(signalForkChild, 0x0000000FU);
