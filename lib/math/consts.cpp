// The exported floating-point constants, as stored bytes.
#include <math.h>

namespace {

// The array length must equal sizeof(T), or the bit cast does not compile.
template <typename T, unsigned N>
constexpr T fromBytes(const unsigned char (&ab)[N])
{
    return __builtin_bit_cast(T, ab);
}

constexpr unsigned char kabNan[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};

}  // namespace

extern "C" {
// In C++ a const at namespace scope is local to its file unless extern is written or an earlier
// declaration made it external.
__LIBC_EXPORT extern const double _const_NAN = fromBytes<double>(kabNan);
__LIBC_EXPORT extern const double _const_ONE = 1.0;
__LIBC_EXPORT extern const double _const_ZERO = 0.0;
__LIBC_EXPORT extern const double _const_TWO = 2.0;
__LIBC_EXPORT extern const double _const_HALF = 0.5;
__LIBC_EXPORT extern const double _const_M_ONE = -1.0;
const double _HUGE_VAL = __builtin_huge_val();
}
