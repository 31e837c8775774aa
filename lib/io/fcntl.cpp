// fcntl: F_DUPFD by repeated dup, everything else through the back end.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/logging.h>

namespace {

// Carries out descriptor control requests. Duplicating to a minimum number is done here by calling
// dup until the result is high enough; the other known requests take their argument, if they have
// one, from the variable list and go to the back end. Negative error codes from there become errno
// and -1.
constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;
constexpr int kMaxMinimum = 9999;
constexpr int kKeptOnStack = 64;

void closeKept(const int *pafh, int c)
{
    while (c > 0)
        __close(pafh[--c]);
}

// The lowest descriptor from fhMin on that dup hands out.
int dupFrom(int fh, int fhMin)
{
    if (fhMin < 0 || fhMin > kMaxMinimum) {
        errno = EINVAL;
        return -1;
    }
    int savedErrno = errno;
    // At most fhMin numbers below fhMin can be in the way.
    int afhOnStack[kKeptOnStack];
    // The range check above keeps the heap case at 9999 entries or fewer.
    int *pafhKept = fhMin <= kKeptOnStack ? afhOnStack : static_cast<int *>(_hmalloc(sizeof(int) * unsigned(fhMin)));
    if (!pafhKept) {
        errno = ENOMEM;
        return -1;
    }
    int cKept = 0;
    int fhNew;
    for (;;) {
        // Low results stay open so that dup cannot hand them out again. With 0 to 2 in use and a
        // minimum of 5, it gives 3, 4 and 5; 5 is returned, 3 and 4 are closed.
        fhNew = __dup(fh);
        if (fhNew < 0 || fhNew >= fhMin)
            break;
        // Keeps the array, which has fhMin entries, from being overrun.
        if (cKept == fhMin) {
            __close(fhNew);
            fhNew = -1;
            errno = EMFILE;
            break;
        }
        pafhKept[cKept++] = fhNew;
    }
    // Saved before the cleanup, whose calls may change errno.
    int e = errno;
    closeKept(pafhKept, cKept);
    if (pafhKept != afhOnStack)
        free(pafhKept);
    errno = fhNew < 0 ? e : savedErrno;
    return fhNew;
}

}  // namespace

extern "C" int fcntl(int fh, int iRequest, ...)
{
    va_list args;
    va_start(args, iRequest);
    int iArg = 0;
    switch (iRequest) {
    case F_DUPFD:
        iArg = va_arg(args, int);
        va_end(args);
        return dupFrom(fh, iArg);
    case F_GETFD:
    case F_GETFL:
        break;
    case F_SETFD:
    case F_SETFL:
        iArg = va_arg(args, int);
        break;
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
        iArg = int(reinterpret_cast<intptr_t>(va_arg(args, struct flock *)));
        break;
    default:
        va_end(args);
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "fcntl", "ret -1 - iRequest=%d\n", iRequest);
        errno = EINVAL;
        return -1;
    }
    va_end(args);
    int rc = 0;
    if (int rcBack = __libc_Back_ioFileControl(fh, iRequest, iArg, &rc); rcBack != 0) {
        errno = -rcBack;
        return -1;
    }
    return rc;
}
