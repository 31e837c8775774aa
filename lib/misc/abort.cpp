// abort: the C runtime is terminated once, then the process ends with 3.
//
// No SIGABRT is raised: the process ends with DosExit and the status 3.
#include <os2/process.h>
#include <PellanLIBC/initterm.h>
#include <stdlib.h>

namespace {

int gfAborting;

}  // namespace

void abort(void)
{
    if (!__atomic_exchange_n(&gfAborting, 1, __ATOMIC_ACQ_REL))
        _CRT_term();
    DosExit(EXIT_PROCESS, 3);
}
