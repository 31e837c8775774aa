// DosEnumAttribute. The drives store no extended attributes yet: every
// file and directory that exists has an empty list.
#include <errno.h>
#include <limits.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <sys/stat.h>

#include "arena.h"
#include "async_events.h"
#include "file_handles.h"
#include "hostutil.h"
#include "paths.h"

using namespace os2;

namespace {

// The file the reference names must exist.
APIRET checkReference(ULONG ulRefType, CPVOID pvFile)
{
    if (ulRefType == ENUMEA_REFTYPE_FHANDLE) {
        if (APIRET rc = checkLowBuffer(pvFile, sizeof(HFILE)); rc != NO_ERROR)
            return rc;
        return handleOpen(*static_cast<const HFILE *>(pvFile)) ? NO_ERROR : ERROR_INVALID_HANDLE;
    }
    const char *path = static_cast<const char *>(pvFile);
    if (APIRET rc = checkLowString(path); rc != NO_ERROR)
        return rc;
    char host[PATH_MAX];
    return resolveHostPath(path, host, sizeof(host));
}

}  // namespace

extern "C" OS2API APIRET APIENTRY DosEnumAttribute(ULONG ulRefType, CPVOID pvFile, ULONG ulEntry, PVOID pvBuf,
                                                   ULONG cbBuf, PULONG pcEntries, ULONG ulInfoLevel)
{
    os2::PlatformCall call;
    if (!pvFile || !pcEntries || ulEntry == 0 || (!pvBuf && cbBuf) ||
        (ulRefType != ENUMEA_REFTYPE_FHANDLE && ulRefType != ENUMEA_REFTYPE_PATH))
        return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != ENUMEA_LEVEL_NO_VALUE)
        return ERROR_INVALID_LEVEL;
    if (APIRET rc = checkLowBuffer(pcEntries, sizeof(*pcEntries)); rc != NO_ERROR)
        return rc;
    if (pvBuf)
        if (APIRET rc = checkLowBuffer(pvBuf, cbBuf); rc != NO_ERROR)
            return rc;
    if (APIRET rc = checkReference(ulRefType, pvFile); rc != NO_ERROR)
        return rc;
    *pcEntries = 0;
    return NO_ERROR;
}
