// SafeDosSetFilePtr: DosSetFilePtr with the new position through a low
// copy.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual)
{
    LowScalar<ULONG> pos(ibActual, true);
    if (anyFailed(pos))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosSetFilePtr(hFile, ib, method, pos.get());
}
