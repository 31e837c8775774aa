// The end of a thread that the library ends, by the wrapper or by
// _endthread.
#include <os2/process.h>
#include <PellanLIBC/logging.h>

#include "sys/thread_exit.h"
#include "sys/tib_selector.h"

namespace corvx0::threads {

void exitThread(unsigned tid, const char *pszFunction)
{
    ULONG ulAction = tid == 1 ? EXIT_PROCESS : EXIT_THREAD;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_THREAD, pszFunction, "calling DosExit(%s, 0)\n",
                  ulAction == EXIT_PROCESS ? "EXIT_PROCESS" : "EXIT_THREAD");
    corvx0::TibSelectorScope fs;
    DosExit(ulAction, 0);
}

}  // namespace corvx0::threads
