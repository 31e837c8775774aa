// ffs: the 1-based index of the lowest set bit of i, 0 when none is set.
#include <strings.h>

int ffs(int i)
{
    return __builtin_ffs(i);
}
