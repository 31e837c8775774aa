// The constant tables of the conversions and the fixed format descriptions.
#include "gdtoaimp.h"

extern "C" {
// 1e22 is the last power of ten that a double holds exactly.
const double __tens_D2A[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const double __bigtens_D2A[5] = {1e16, 1e32, 1e64, 1e128, 1e256};
const double __tinytens_D2A[5] = {1e-16, 1e-32, 1e-64, 1e-128, 1e-256};
// Zero marks a character that is no hexadecimal digit. Digits carry 0x10 above their value, so '0'
// is 0x10 and still counts; 'a' is 0x1a, and the low four bits give 10.
unsigned char __hexdig_D2A[256];

void __hexdig_init_D2A(void)
{
    for (int i = 0; i < 10; ++i)
        __hexdig_D2A['0' + i] = static_cast<unsigned char>(0x10 + i);
    for (int i = 0; i < 6; ++i) {
        __hexdig_D2A['a' + i] = static_cast<unsigned char>(0x1a + i);
        __hexdig_D2A['A' + i] = static_cast<unsigned char>(0x1a + i);
    }
}
}

namespace corvx0::gdtoa {

// The exponents belong to the significand's last bit: the largest double is (2^53 - 1) * 2^971.
const FPI kFpiFloat = {24, -149, 104, FPI_Round_near, 0};
const FPI kFpiDouble = {53, -1074, 971, FPI_Round_near, 0};
// One bit narrower, so a NaN payload is masked below bit 52.
const FPI kFpiDoubleNan = {52, -1074, 971, FPI_Round_near, 0};
const FPI kFpiX87 = {64, -16445, 16320, FPI_Round_near, 0};
const FPI kFpiDoubleDouble = {106, -1074, 918, FPI_Round_near, 0};
const FPI kFpiQuad = {113, -16494, 16271, FPI_Round_near, 0};

}  // namespace corvx0::gdtoa
