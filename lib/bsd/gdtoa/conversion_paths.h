// The choice between the fast and the exact paths of the number
// conversions, made once at start-up: LIBC_EXACT_CONVERSIONS (any value)
// keeps every conversion on its exact path, for the tests.
#pragma once

namespace corvx0::gdtoa {

extern bool gfExactOnly;

void chooseConversionPaths();

}  // namespace corvx0::gdtoa
