// errno and the thread id of the calling thread.
#include <errno.h>
#include <os2/process.h>
#include <PellanLIBC/thread.h>

namespace {

// errno of every thread before start-up has allocated the thread-local
// word.
int giFallbackErrNo;

}  // namespace

extern "C" {

int *_errno(void)
{
    if (!__libc_gpTLS)
        return &giFallbackErrNo;
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    return pThrd ? &pThrd->iErrNo : &giFallbackErrNo;
}

int *_errno_fun(void) __attribute__((alias("_errno")));

}  // extern "C"
