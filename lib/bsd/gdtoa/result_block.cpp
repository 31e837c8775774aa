// The blocks that hold the generators' digit strings: a pool record whose
// first word keeps its class, the text after it.
#include "gdtoaimp.h"

char *__rv_alloc_D2A(int i)
{
    int k = 0;
    while (16 + (4 << k) <= i)
        ++k;
    Bigint *b = __Balloc_D2A(k);
    if (!b)
        return nullptr;
    int *pk = reinterpret_cast<int *>(b);
    *pk = k;
    return reinterpret_cast<char *>(pk + 1);
}

char *__nrv_alloc_D2A(const char *s, char **rve, int n)
{
    char *psz = __rv_alloc_D2A(n);
    if (!psz)
        return nullptr;
    char *pszEnd = __strcp_D2A(psz, s);
    if (rve)
        *rve = pszEnd;
    return psz;
}

void __freedtoa(char *s)
{
    if (!s)
        return;
    Bigint *b = reinterpret_cast<Bigint *>(reinterpret_cast<int *>(s) - 1);
    b->k = *reinterpret_cast<int *>(b);
    b->maxwds = 1 << b->k;
    __Bfree_D2A(b);
}
