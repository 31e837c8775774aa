// SafeDosCreatePipe: DosCreatePipe with the read and write handles through
// low copies.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosCreatePipe(PHFILE phfRead, PHFILE phfWrite, ULONG cb)
{
    LowScalar<HFILE> hfRead(phfRead, true);
    LowScalar<HFILE> hfWrite(phfWrite, true);
    if (anyFailed(hfRead, hfWrite))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosCreatePipe(hfRead.get(), hfWrite.get(), cb);
}
