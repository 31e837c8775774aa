// The condition codes of the x87 examine operation as _fxam returns them:
// C0 in bit 0, C1 in bit 1, C2 in bit 2, C3 in bit 3.
#pragma once

namespace corvx0 {

inline int fxamBits(unsigned short usStatus)
{
    return ((usStatus >> 8) & 7) | ((usStatus >> 11) & 8);
}

}  // namespace corvx0
