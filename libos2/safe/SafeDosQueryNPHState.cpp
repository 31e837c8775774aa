// SafeDosQueryNPHState: DosQueryNPHState with the state through a low copy.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosQueryNPHState(HPIPE hpipe, PULONG pState)
{
    LowScalar<ULONG> state(pState, true);
    if (anyFailed(state))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosQueryNPHState(hpipe, state.get());
}
