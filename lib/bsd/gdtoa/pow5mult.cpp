// Multiplication by a power of five: 5, 25 or 125 for the low two bits of
// the exponent, then the cached squares 5^4, 5^8, 5^16, ... for the others.
#include <sys/fmutex.h>

#include "gdtoaimp.h"

namespace {

_fmutex gPowersLock = _FMUTEX_INITIALIZER_EX(0, "gdtoa lock no.1");
Bigint *volatile gpPow5;    // 5^4; each record's next is its square

// The cached power after p (or the first when p is null), made on first
// need under the lock.
Bigint *nextPower(Bigint *p)
{
    Bigint *volatile *pp = p ? reinterpret_cast<Bigint *volatile *>(&p->next) : &gpPow5;
    Bigint *q = __atomic_load_n(pp, __ATOMIC_ACQUIRE);
    if (q)
        return q;
    if (_fmutex_request(&gPowersLock, _FMR_IGNINT) != 0)
        _fmutex_abort(&gPowersLock, "request");
    q = *pp;
    if (!q) {
        q = p ? __mult_D2A(p, p) : __i2b_D2A(625);
        if (q) {
            q->next = nullptr;
            __atomic_store_n(pp, q, __ATOMIC_RELEASE);
        }
    }
    if (_fmutex_release(&gPowersLock) != 0)
        _fmutex_abort(&gPowersLock, "release");
    return q;
}

}  // namespace

Bigint *__pow5mult_D2A(Bigint *b, int k)
{
    static const int s_aiSmall[3] = {5, 25, 125};
    if (!b)
        return nullptr;
    if (k & 3) {
        b = __multadd_D2A(b, s_aiSmall[(k & 3) - 1], 0);
        if (!b)
            return nullptr;
    }
    k >>= 2;
    Bigint *p = nullptr;
    while (k) {
        p = nextPower(p);
        if (!p) {
            __Bfree_D2A(b);
            return nullptr;
        }
        if (k & 1) {
            Bigint *b1 = __mult_D2A(b, p);
            __Bfree_D2A(b);
            if (!(b = b1))
                return nullptr;
        }
        k >>= 1;
    }
    return b;
}
