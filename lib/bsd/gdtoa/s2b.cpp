// Decimal digits to a big integer: nd digits, the first nine worth y9, a
// point of dplen characters after the first nd0.
#include "gdtoaimp.h"

Bigint *__s2b_D2A(const char *s, int nd0, int nd, ULong y9, int dplen)
{
    int k = 0;
    while ((1 << k) * 9 < nd + 9)
        ++k;
    Bigint *b = __Balloc_D2A(k);
    if (!b)
        return nullptr;
    b->x[0] = y9;
    b->wds = 1;
    int i = 9;
    if (nd <= 9)
        return b;
    s += 9;
    if (nd0 <= 9)
        s += dplen;
    ULong uChunk = 0;
    int cChunk = 0;
    for (; i < nd; ++i) {
        if (i == nd0 && i > 9)
            s += dplen;
        uChunk = uChunk * 10 + (*s++ - '0');
        if (++cChunk == 9) {
            b = __multadd_D2A(b, 1000000000, static_cast<int>(uChunk));
            if (!b)
                return nullptr;
            uChunk = 0;
            cChunk = 0;
        }
    }
    if (cChunk) {
        static const int s_aiPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        b = __multadd_D2A(b, s_aiPow10[cChunk], static_cast<int>(uChunk));
    }
    return b;
}
