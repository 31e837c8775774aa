// SafeDosWaitNPipe: DosWaitNPipe with the pipe name copied below the line
// when it lies high.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosWaitNPipe(PCSZ pszName, ULONG ulTimeout)
{
    LowString name(pszName);
    if (anyFailed(name))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosWaitNPipe(name.get(), ulTimeout);
}
