// File handles: OS/2 handles are host descriptors, one to one.
#include <errno.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <unistd.h>

#include "hostutil.h"
#include "layout.h"

using namespace os2;

namespace os2 {

unsigned long apiretFromErrno(int err)
{
    switch (err) {
    case 0:            return NO_ERROR;
    case ENOENT:       return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:       return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:        return ERROR_ACCESS_DENIED;
    case EBADF:        return ERROR_INVALID_HANDLE;
    case ENOMEM:       return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:       return ERROR_INVALID_PARAMETER;
    case EEXIST:       return ERROR_FILE_EXISTS;
    case ENOSPC:       return ERROR_DISK_FULL;
    case EPIPE:        return ERROR_BROKEN_PIPE;
    case EAGAIN:       return ERROR_NO_DATA;
    case EINTR:        return ERROR_INTERRUPT;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:    return ERROR_DIR_NOT_EMPTY;
    case EBUSY:        return ERROR_BUSY;
    case ESPIPE:       return ERROR_SEEK_ON_DEVICE;
    case EIO:          return ERROR_GEN_FAILURE;
    default:           return ERROR_GEN_FAILURE;
    }
}

// Handles of the platform itself are not the program's.
static bool programHandle(HFILE h) { return h < HFILE(kPlatformFdBase); }

}  // namespace os2

extern "C" {

OS2API APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    if (!pcbActual || (!pBuffer && cbRead))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    for (;;) {
        ssize_t n = read(int(hFile), pBuffer, cbRead);
        if (n >= 0) {
            *pcbActual = ULONG(n);
            return NO_ERROR;
        }
        if (errno != EINTR)
            return errno == EAGAIN ? NO_ERROR : apiretFromErrno(errno);
    }
}

OS2API APIRET APIENTRY DosWrite(HFILE hFile, CPVOID pBuffer, ULONG cbWrite, PULONG pcbActual)
{
    if (!pcbActual || (!pBuffer && cbWrite))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    const char *p = static_cast<const char *>(pBuffer);
    ULONG done = 0;
    while (done < cbWrite) {
        ssize_t n = write(int(hFile), p + done, cbWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *pcbActual = done;
            return done ? NO_ERROR : apiretFromErrno(errno);
        }
        done += ULONG(n);
    }
    *pcbActual = done;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosClose(HFILE hFile)
{
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    if (close(int(hFile)) != 0 && errno == EBADF)
        return ERROR_INVALID_HANDLE;
    return NO_ERROR;
}

}  // extern "C"
