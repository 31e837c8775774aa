// SafeDosOpenL: DosOpenL with the file name copied below the line when it
// lies high, and the handle and action always through low copies.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosOpenL(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG cbFile, ULONG ulAttribute,
                             ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2)
{
    LowString name(pszFileName);
    LowScalar<HFILE> hf(phf, true);
    LowScalar<ULONG> action(pulAction, true);
    if (anyFailed(name, hf, action))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosOpenL(name.get(), hf.get(), action.get(), cbFile, ulAttribute, fsOpenFlags, fsOpenMode, peaop2);
}
