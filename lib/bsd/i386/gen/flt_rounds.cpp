// __flt_rounds: the rounding of the x87 control word as FLT_ROUNDS gives it.
#include <float.h>

int __flt_rounds(void)
{
    static const int s_aiMap[4] = {1, 3, 2, 0};  // nearest, down, up, toward zero
    unsigned short usControl;
    __asm__ __volatile__("fnstcw %0" : "=m"(usControl));
    return s_aiMap[(usControl >> 10) & 3];
}
