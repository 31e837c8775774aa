// atof and _atofl: strtod and strtold without an end pointer.
#include <stdlib.h>

double atof(const char *psz)
{
    return strtod(psz, nullptr);
}

long double _atofl(const char *psz)
{
    return strtold(psz, nullptr);
}
