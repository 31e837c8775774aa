// Unnamed pipes: host pipes. The named pipes are in named_pipes.cpp.
#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "file_handles.h"
#include "hostutil.h"

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosCreatePipe(PHFILE phfRead, PHFILE phfWrite, ULONG /* cb: a hint */)
{
    os2::PlatformCall call;
    if (!phfRead || !phfWrite)
        return ERROR_INVALID_PARAMETER;
    // Both result pointers are checked before the pipe exists, so a bad one leaves no descriptors
    // to clean up.
    if (APIRET rc = checkLowBuffer(phfRead, sizeof(*phfRead)); rc != NO_ERROR)
        return rc;
    if (APIRET rc = checkLowBuffer(phfWrite, sizeof(*phfWrite)); rc != NO_ERROR)
        return rc;
    int fds[2];
    if (pipe(fds) != 0)
        return apiretFromErrno(errno);
    // The descriptor's number serves as the program's handle, and each end is registered with the
    // one direction it has. When adoptHandle fails, only the opposite end is closed here, and
    // neither result has been written yet.
    APIRET rc = adoptHandle(fds[0], OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE);
    if (rc != NO_ERROR) {
        close(fds[1]);
        return rc;
    }
    rc = adoptHandle(fds[1], OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
    if (rc != NO_ERROR) {
        close(fds[0]);
        return rc;
    }
    *phfRead = HFILE(fds[0]);
    *phfWrite = HFILE(fds[1]);
    return NO_ERROR;
}

}  // extern "C"
