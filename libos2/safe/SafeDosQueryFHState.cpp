// SafeDosQueryFHState: DosQueryFHState with the state through a low copy.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosQueryFHState(HFILE hFile, PULONG pMode)
{
    LowScalar<ULONG> mode(pMode, true);
    if (anyFailed(mode))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosQueryFHState(hFile, mode.get());
}
