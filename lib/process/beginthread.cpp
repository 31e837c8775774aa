// _beginthread: a program's thread, through the thread wrapper.
#include <errno.h>
#include <PellanLIBC/back_thread.h>
#include <stdlib.h>

int _beginthread(void (*pfnStart)(void *), void *pvStack, unsigned cbStack, void *pvArg)
{
    // The system allocates the stack; pvStack is not used.
    int rc = __libc_back_threadCreate(pfnStart, cbStack, pvArg, 0);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return rc;
}
