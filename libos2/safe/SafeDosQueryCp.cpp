// SafeDosQueryCp: DosQueryCp with the code-page array copied below the
// line and back, and the count through a low copy, when they lie high.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosQueryCp(ULONG cb, PULONG arCP, PULONG pcCP)
{
    LowBuffer pages(arCP, cb);
    LowScalar<ULONG> count(pcCP, false);
    if (anyFailed(pages, count))
        return ERROR_NOT_ENOUGH_MEMORY;
    APIRET rc = DosQueryCp(cb, static_cast<PULONG>(pages.get()), count.get());
    pages.copyBack();
    return rc;
}
