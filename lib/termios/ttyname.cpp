// Terminal names are not kept: __ttyname says so on the standard error
// and fails with ENOSYS, and ttyname returns NULL.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>
#include <PellanLIBC/thread.h>

extern "C" int __ttyname(int fh, char *pszBuf, size_t cbBuf)
{
    perror("ttyname() not implemented");
    return ENOSYS;
}

extern "C" char *ttyname(int fh)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    if (int rc = __ttyname(fh, pThrd->szTTYNameBuf, sizeof(pThrd->szTTYNameBuf)); rc != 0) {
        errno = rc;
        return nullptr;
    }
    return pThrd->szTTYNameBuf;
}
