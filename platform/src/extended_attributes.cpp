// DosEnumAttribute: the names and sizes of a file's extended attributes,
// in their stored order.
#include <errno.h>
#include <limits.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <string.h>

#include "arena.h"
#include "async_events.h"
#include "file_handles.h"
#include "file_info.h"
#include "hostutil.h"
#include "paths.h"

using namespace os2;

// Starts at the 1-based ulEntry and packs records until the wanted count, the end of the list or
// the end of the buffer. *pcEntries goes in as the count wanted and comes out as the count
// written; on an error it is left unchanged.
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
    char host[PATH_MAX];
    FileRef ref{-1, host};
    if (ulRefType == ENUMEA_REFTYPE_FHANDLE) {
        if (APIRET rc = checkLowBuffer(pvFile, sizeof(HFILE)); rc != NO_ERROR)
            return rc;
        HFILE h = *static_cast<const HFILE *>(pvFile);
        if (!handleOpen(h))
            return ERROR_INVALID_HANDLE;
        ref = FileRef{int(h), nullptr};
    } else {
        const char *path = static_cast<const char *>(pvFile);
        if (APIRET rc = checkLowString(path); rc != NO_ERROR)
            return rc;
        if (APIRET rc = resolveHostPath(path, host, sizeof(host)); rc != NO_ERROR)
            return rc;
    }
    EaList list;
    // On a drive that keeps no attributes the list stays empty, and the call succeeds with a count
    // of 0.
    if (driveKeepsEas(ref))
        if (APIRET rc = loadEaList(ref, &list); rc != NO_ERROR)
            return rc;
    ULONG want = *pcEntries;
    auto *out = static_cast<uint8_t *>(pvBuf);
    size_t off = 0, prev = 0;
    ULONG n = 0;
    for (uint32_t i = ulEntry - 1; i < list.count() && n < want; ++i) {
        EaList::Entry e = list.entry(i);
        // Records start on 4-byte boundaries. A 5-byte name takes 8 + 5 + 1 = 14 bytes, so the
        // next record starts at 16.
        size_t at = (off + 3) & ~size_t(3);
        size_t rec = 8 + e.cbName + 1;
        // A full buffer is an error only when not even the first record fits; otherwise the caller
        // gets those written and can go on from a later ulEntry.
        if (at + rec > cbBuf) {
            if (n == 0)
                return ERROR_BUFFER_OVERFLOW;
            break;
        }
        // The previous record is linked only once its successor is known to fit, so the last one
        // written keeps its 0.
        if (n) {
            ULONG next = ULONG(at - prev);
            memcpy(out + prev, &next, 4);
        }
        ULONG zero = 0;
        memcpy(out + at, &zero, 4);
        out[at + 4] = e.fEA;
        out[at + 5] = e.cbName;
        // Only the value's size is given, not the value.
        memcpy(out + at + 6, &e.cbValue, 2);
        memcpy(out + at + 8, e.name, e.cbName);
        out[at + 8 + e.cbName] = 0;
        prev = at;
        off = at + rec;
        ++n;
    }
    *pcEntries = n;
    return NO_ERROR;
}
