// SafeDosQueryHType: DosQueryHType with the type and attribute through
// low copies.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr)
{
    LowScalar<ULONG> type(pType, true);
    LowScalar<ULONG> attr(pAttr, true);
    if (anyFailed(type, attr))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosQueryHType(hFile, type.get(), attr.get());
}
