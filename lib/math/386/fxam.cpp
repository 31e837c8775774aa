// _fxam: the class of a double by the x87 examine operation.
#include <float.h>

#include "fxam_bits.h"

int _fxam(double d)
{
    unsigned short usStatus;
    __asm__ __volatile__("fldl %1\n\tfxam\n\tfnstsw %0\n\tfstp %%st(0)" : "=m"(usStatus) : "m"(d));
    return corvx0::fxamBits(usStatus);
}
