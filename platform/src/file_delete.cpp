// DosForceDelete: a file deleted at once. OS/2 deletes no file that is
// open, though the host could.
#include <errno.h>
#include <limits.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "hostutil.h"
#include "paths.h"
#include "share_modes.h"

using namespace os2;

extern "C" OS2API APIRET APIENTRY DosForceDelete(PCSZ pszFile)
{
    os2::PlatformCall call;
    if (!pszFile)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszFile); rc != NO_ERROR)
        return rc;
    char host[PATH_MAX];
    if (APIRET rc = resolveHostPath(pszFile, host, sizeof(host)); rc != NO_ERROR)
        return rc;
    struct stat st;
    // lstat does not follow a symbolic link, so the link itself is judged, and unlink below
    // removes it rather than its target.
    if (lstat(host, &st) != 0)
        return apiretFromErrno(errno);
    // A regular file without the owner's write bit counts as read-only and is kept, though the
    // host's unlink does not look at that bit.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)))
        return ERROR_ACCESS_DENIED;
    // Must come before unlink, which would succeed on an open file.
    if (fileIsOpen(host))
        return ERROR_SHARING_VIOLATION;
    if (unlink(host) != 0)
        return apiretFromErrno(errno);
    return NO_ERROR;
}
