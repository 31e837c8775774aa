// The exported infinities and the single-precision NaN.
#include <math.h>

extern "C" {
// The 80-bit infinity: integer bit set, exponent all ones; the padding of
// the 12-byte object is zero.
const long double _LHUGE_VAL = __builtin_huge_vall();
const union __infinity_un __infinity = {{0, 0, 0, 0, 0, 0, 0xf0, 0x7f}};
const union __nan_un __nan = {{0, 0, 0xc0, 0xff}};
}
