// The numeric and monetary conventions of the C locale: "." as the decimal
// point, every other string empty and every char field CHAR_MAX.
#include <PellanLIBC/locale.h>

namespace {

char gszPoint[] = ".";
char gszEmpty[] = "";

}  // namespace

#define C_LCONV                                                                                          \
    {{gszPoint, gszEmpty, gszEmpty, gszEmpty, gszEmpty, gszEmpty, gszEmpty, gszEmpty, gszEmpty, gszEmpty, \
      127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127},                              \
     gszEmpty, 1, 1}

__libc_localeLconv __libc_gLocaleLconv = C_LCONV;
const __libc_localeLconv __libc_gLocaleLconvDefault = C_LCONV;
