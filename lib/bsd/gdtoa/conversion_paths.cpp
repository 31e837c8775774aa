// The start-up choice of the conversions' paths.
#include "bsd/gdtoa/conversion_paths.h"

#include <os2.h>

namespace corvx0::gdtoa {

void chooseConversionPaths()
{
    PCSZ pszValue;
    gfExactOnly = DosScanEnv("LIBC_EXACT_CONVERSIONS", &pszValue) == NO_ERROR;
}

}  // namespace corvx0::gdtoa
