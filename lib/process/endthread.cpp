// _endthread: ends the calling thread with the termination steps of a
// thread function that returns. A wrapper-started thread ends with its
// exception registration still in place.
#include <PellanLIBC/thread.h>
#include <stdlib.h>

#include "sys/thread_exit.h"
#include "sys/tib_selector.h"

void _endthread(void)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    unsigned tid = pThrd ? pThrd->tid : _gettid();
    {
        corvx0::TibSelectorScope fs;
        __libc_threadTermination(0);
    }
    if (pThrd)
        __libc_threadDereference(pThrd);
    corvx0::threads::exitThread(tid, __func__);
}
