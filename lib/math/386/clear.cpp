// _clear87: the x87 status word as it was; the exception flags are cleared.
#include <float.h>

unsigned _clear87(void)
{
    unsigned short usStatus;
    __asm__ __volatile__("fnstsw %0\n\tfnclex" : "=m"(usStatus));
    return usStatus;
}
