// SafeDosSetDateTime: DosSetDateTime with the date-time record always
// through a low copy (read only).
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosSetDateTime(PDATETIME pdt)
{
    LowScalar<DATETIME> dt(pdt, true, true);
    if (anyFailed(dt))
        return ERROR_NOT_ENOUGH_MEMORY;
    return DosSetDateTime(dt.get());
}
