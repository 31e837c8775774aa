// _fpreset: the x87 unit in its initial state (control word 0x037F).
#include <float.h>

void _fpreset(void)
{
    __asm__ __volatile__("fninit");
}
