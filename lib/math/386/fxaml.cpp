// _fxaml: the class of a long double by the x87 examine operation.
#include <float.h>

#include "fxam_bits.h"

int _fxaml(long double e)
{
    unsigned short usStatus;
    __asm__ __volatile__("fldt %1\n\tfxam\n\tfnstsw %0\n\tfstp %%st(0)" : "=m"(usStatus) : "m"(e));
    return corvx0::fxamBits(usStatus);
}
