// Pipes: unnamed pipes are host pipes; the system has no named pipes, so
// the named-pipe calls answer as OS/2 does for handles and names that are
// not named pipes.
#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <strings.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "file_handles.h"
#include "hostutil.h"

using namespace os2;

namespace {

// "\PIPE\name" with either slash, in any case: a name of a local named pipe.
bool namedPipeName(const char *name)
{
    return (name[0] == '\\' || name[0] == '/') && strncasecmp(name + 1, "PIPE", 4) == 0 &&
           (name[5] == '\\' || name[5] == '/') && name[6];
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosCreatePipe(PHFILE phfRead, PHFILE phfWrite, ULONG /* cb: a hint */)
{
    os2::PlatformCall call;
    if (!phfRead || !phfWrite)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(phfRead, sizeof(*phfRead)); rc != NO_ERROR)
        return rc;
    if (APIRET rc = checkLowBuffer(phfWrite, sizeof(*phfWrite)); rc != NO_ERROR)
        return rc;
    int fds[2];
    if (pipe(fds) != 0)
        return apiretFromErrno(errno);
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

OS2API APIRET APIENTRY DosQueryNPHState(HPIPE hpipe, PULONG pState)
{
    if (!pState)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(pState, sizeof(*pState)); rc != NO_ERROR)
        return rc;
    if (!handleOpen(hpipe))
        return ERROR_INVALID_HANDLE;
    return ERROR_BAD_PIPE;
}

OS2API APIRET APIENTRY DosWaitNPipe(PCSZ pszName, ULONG)
{
    if (!pszName)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszName); rc != NO_ERROR)
        return rc;
    return namedPipeName(pszName) ? ERROR_FILE_NOT_FOUND : ERROR_BAD_PIPE;
}

}  // extern "C"
