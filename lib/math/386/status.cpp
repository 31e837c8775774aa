// _status87: the x87 status word.
#include <float.h>

unsigned _status87(void)
{
    unsigned short usStatus;
    __asm__ __volatile__("fnstsw %0" : "=m"(usStatus));
    return usStatus;
}
