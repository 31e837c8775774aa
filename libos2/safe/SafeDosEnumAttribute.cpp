// SafeDosEnumAttribute: DosEnumAttribute with the reference (the handle
// word, or the path for a path reference) copied below the line when it
// lies high, the records through a low copy of a high buffer, and the
// count through a low copy when it lies high.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosEnumAttribute(ULONG ulRefType, CPVOID pvFile, ULONG ulEntry, PVOID pvBuf, ULONG cbBuf,
                                     PULONG pcEntries, ULONG ulInfoLevel)
{
    bool fPath = ulRefType == ENUMEA_REFTYPE_PATH;
    LowString path(fPath ? static_cast<PCSZ>(pvFile) : nullptr);
    LowBuffer handle(fPath ? nullptr : const_cast<void *>(pvFile), sizeof(HFILE));
    LowBuffer buf(pvBuf, cbBuf);
    LowScalar<ULONG> count(pcEntries, false);
    if (anyFailed(path, handle, buf, count))
        return ERROR_NOT_ENOUGH_MEMORY;
    CPVOID pvRef = fPath ? static_cast<CPVOID>(path.get()) : handle.get();
    APIRET rc = DosEnumAttribute(ulRefType, pvRef, ulEntry, buf.get(), cbBuf, count.get(), ulInfoLevel);
    buf.copyBack();
    return rc;
}
