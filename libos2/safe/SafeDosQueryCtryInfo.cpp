// SafeDosQueryCtryInfo: DosQueryCtryInfo with the information buffer
// copied below the line and back, the country-code record copied in and
// the size through a low copy, when they lie high.
#include <PellanLIBC/os2calls.h>

#include "low_copy.h"

using namespace corvx0::safe;

APIRET APIENTRY SafeDosQueryCtryInfo(ULONG cb, PCOUNTRYCODE pcc, PCOUNTRYINFO pci, PULONG pcbActual)
{
    LowBuffer info(pci, cb);
    LowScalar<COUNTRYCODE> code(pcc, false, true);
    LowScalar<ULONG> size(pcbActual, false);
    if (anyFailed(info, code, size))
        return ERROR_NOT_ENOUGH_MEMORY;
    APIRET rc = DosQueryCtryInfo(cb, code.get(), static_cast<PCOUNTRYINFO>(info.get()), size.get());
    info.copyBack();
    return rc;
}
