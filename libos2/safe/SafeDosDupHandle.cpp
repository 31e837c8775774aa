// SafeDosDupHandle: DosDupHandle with the in/out handle through a low copy.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosDupHandle(HFILE hFile, PHFILE pHfile)
{
    LowScalar<HFILE> hf(pHfile, true);
    if (anyFailed(hf))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosDupHandle(hFile, hf.get());
}
