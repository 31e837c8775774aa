// SafeDosSetFilePtrL: DosSetFilePtrL with the 64-bit new position through
// a low copy.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG ibActual)
{
    LowScalar<LONGLONG> pos(ibActual, true);
    if (anyFailed(pos))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosSetFilePtrL(hFile, ib, method, pos.get());
}
