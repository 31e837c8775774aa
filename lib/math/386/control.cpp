// _control87: reads the x87 control word and replaces the bits of a mask.
#include <float.h>

unsigned _control87(unsigned uNew, unsigned uMask)
{
    unsigned short usOld;
    __asm__ __volatile__("fnstcw %0" : "=m"(usOld));
    if (uMask != 0) {
        unsigned short usNew = static_cast<unsigned short>((usOld & ~uMask) | (uNew & uMask));
        __asm__ __volatile__("fldcw %0" : : "m"(usNew));
    }
    return usOld;
}
