// The 128-bit powers of ten, generated at build time.
#include "bsd/gdtoa/wide_product.h"

namespace corvx0::conv {

const Pow10Entry kaPow10[kPow10Max - kPow10Min + 1] = {
#include "conv_pow10.inc"
};

}  // namespace corvx0::conv
