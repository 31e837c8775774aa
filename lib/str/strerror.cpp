// The message texts of errno values.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/thread.h>

namespace {

constexpr char kUnknown[] = "Unknown error ";

// Before the library has given the thread a block, one process-wide
// buffer stands in.
char gszBufferBeforeStartUp[sizeof(__libc_thread::szStrErrorBuf)];

}  // namespace

extern "C" {

char *strerror(int n)
{
    if (n >= 0 && n < sys_nerr)
        return const_cast<char *>(sys_errlist[n]);
    __LIBC_PTHREAD pThrd = __libc_threadCurrent();
    char *psz = pThrd ? pThrd->szStrErrorBuf : gszBufferBeforeStartUp;
    static_assert(sizeof(kUnknown) - 1 + 11 + 1 <= sizeof(gszBufferBeforeStartUp));
    memcpy(psz, kUnknown, sizeof(kUnknown) - 1);
    _ltoa(n, psz + sizeof(kUnknown) - 1, 10);
    errno = EINVAL;
    return psz;
}

int strerror_r(int n, char *pszBuf, size_t cbBuf)
{
    if (n < 0 || n >= sys_nerr) {
        errno = EINVAL;
        return -1;
    }
    const char *pszText = sys_errlist[n];
    size_t cch = strlen(pszText);
    if (cch < cbBuf) {
        memcpy(pszBuf, pszText, cch + 1);
        return 0;
    }
    if (cbBuf) {
        memcpy(pszBuf, pszText, cbBuf - 1);
        pszBuf[cbBuf - 1] = '\0';
    }
    errno = ERANGE;
    return -1;
}

}  // extern "C"
