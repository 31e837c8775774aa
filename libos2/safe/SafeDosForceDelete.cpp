// SafeDosForceDelete: DosForceDelete with the file name copied below the
// line when it lies high.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosForceDelete(PCSZ pszFile)
{
    LowString name(pszFile);
    if (anyFailed(name))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosForceDelete(name.get());
}
