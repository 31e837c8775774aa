// Arithmetic on the pool's big integers.
#include <string.h>

#include "gdtoaimp.h"

using corvx0::gdtoa::allocWords;

namespace {

// Works on magnitudes held as 32-bit words, lowest word first, with wds words in use and room for
// maxwds. Results are trimmed of leading zero words but keep at least one word. __multadd_D2A,
// __lshift_D2A, __increment_D2A and __set_ones_D2A consume their argument, so callers go on with
// the returned pointer only; __mult_D2A, __diff_D2A and __sum_D2A leave their operands alone and
// return a new number. A null operand to these seven yields null, so a failed allocation passes
// through a chain of calls.
void trim(Bigint *b)
{
    corvx0::gdtoa::trimWords(b);
}

// A copy of b with room for cWords words (at least its own).
Bigint *grow(Bigint *b, int cWords)
{
    Bigint *b1 = allocWords(cWords);
    if (b1) {
        memcpy(b1->x, b->x, b->wds * sizeof(ULong));
        b1->wds = b->wds;
        b1->sign = b->sign;
    }
    // b goes even when the allocation failed, so the caller must not touch it again.
    __Bfree_D2A(b);
    return b1;
}

}  // namespace

namespace corvx0::gdtoa {

// Rounds up to a power of two, which the pool takes as an exponent: 5 words give k = 3, room for
// 8.
Bigint *allocWords(int cWords)
{
    int k = 0;
    while ((1 << k) < cWords)
        ++k;
    return __Balloc_D2A(k);
}

void trimWords(Bigint *b)
{
    while (b->wds > 1 && b->x[b->wds - 1] == 0)
        --b->wds;
}

Bigint *bigintFromWords(const ULong *pWords, int cWords)
{
    Bigint *b = allocWords(cWords);
    if (!b)
        return nullptr;
    for (int i = 0; i < cWords; ++i)
        b->x[i] = pWords[i];
    b->wds = cWords;
    trimWords(b);
    return b;
}

// Zero has length 0; the words {0, 1} give 64 - 31 = 33.
int bitLength(const Bigint *b)
{
    int n = b->wds;
    while (n > 0 && b->x[n - 1] == 0)
        --n;
    if (n == 0)
        return 0;
    return 32 * n - __hi0bits_D2A(b->x[n - 1]);
}

}  // namespace corvx0::gdtoa

Bigint *__multadd_D2A(Bigint *b, int m, int a)
{
    if (!b)
        return nullptr;
    ULLong carry = static_cast<ULong>(a);
    for (int i = 0; i < b->wds; ++i) {
        ULLong y = static_cast<ULLong>(b->x[i]) * static_cast<ULong>(m) + carry;
        b->x[i] = static_cast<ULong>(y);
        carry = y >> 32;
    }
    if (b->wds == 0) {
        b->x[0] = static_cast<ULong>(carry);
        b->wds = 1;
        return b;
    }
    if (carry) {
        if (b->wds >= b->maxwds && !(b = grow(b, b->wds + 1)))
            return nullptr;
        b->x[b->wds++] = static_cast<ULong>(carry);
    }
    return b;
}

Bigint *__i2b_D2A(int i)
{
    Bigint *b = __Balloc_D2A(1);
    if (b) {
        b->x[0] = static_cast<ULong>(i);
        b->wds = 1;
    }
    return b;
}

Bigint *__mult_D2A(Bigint *a, Bigint *b)
{
    if (!a || !b)
        return nullptr;
    int wc = a->wds + b->wds;
    Bigint *c = allocWords(wc);
    if (!c)
        return nullptr;
    memset(c->x, 0, wc * sizeof(ULong));
    for (int j = 0; j < b->wds; ++j) {
        ULong y = b->x[j];
        if (!y)
            continue;
        ULLong carry = 0;
        ULong *px = c->x + j;
        for (int i = 0; i < a->wds; ++i) {
            // Even with every term at its maximum the sum is exactly 2^64 - 1, so it fits.
            ULLong z = static_cast<ULLong>(a->x[i]) * y + px[i] + carry;
            px[i] = static_cast<ULong>(z);
            carry = z >> 32;
        }
        // Plain assignment is enough, as no earlier row reached this word.
        px[a->wds] = static_cast<ULong>(carry);
    }
    c->wds = wc > 0 ? wc : 1;
    trim(c);
    return c;
}

Bigint *__lshift_D2A(Bigint *b, int k)
{
    if (!b)
        return nullptr;
    int n = k >> 5;
    int bits = k & 31;
    // One spare word takes the bits pushed out of the top; trim drops it when it stays zero.
    int n1 = n + b->wds + 1;
    Bigint *b1 = allocWords(n1);
    if (!b1) {
        __Bfree_D2A(b);
        return nullptr;
    }
    memset(b1->x, 0, n * sizeof(ULong));
    ULong *x1 = b1->x + n;
    // A whole-word shift is copied apart, because shifting a 32-bit word by 32 is undefined.
    if (bits) {
        ULong z = 0;
        for (int i = 0; i < b->wds; ++i) {
            x1[i] = b->x[i] << bits | z;
            z = b->x[i] >> (32 - bits);
        }
        x1[b->wds] = z;
    } else {
        memcpy(x1, b->x, b->wds * sizeof(ULong));
        x1[b->wds] = 0;
    }
    b1->wds = n1;
    trim(b1);
    __Bfree_D2A(b);
    return b1;
}

void __rshift_D2A(Bigint *b, int k)
{
    int n = k >> 5;
    int bits = k & 31;
    if (n >= b->wds) {
        b->wds = 1;
        b->x[0] = 0;
        return;
    }
    int cNew = b->wds - n;
    // Runs upwards, so each source word is read before it is overwritten.
    for (int i = 0; i < cNew; ++i) {
        ULong lo = b->x[i + n] >> bits;
        ULong hi = bits && i + n + 1 < b->wds ? b->x[i + n + 1] << (32 - bits) : 0;
        b->x[i] = lo | hi;
    }
    b->wds = cNew;
    trim(b);
}

// Compares magnitudes only: sign plays no part, and leading zero words are skipped so that
// untrimmed numbers compare correctly.
int __cmp_D2A(Bigint *a, Bigint *b)
{
    int i = a->wds, j = b->wds;
    while (i > 1 && a->x[i - 1] == 0)
        --i;
    while (j > 1 && b->x[j - 1] == 0)
        --j;
    if (i != j)
        return i < j ? -1 : 1;
    while (i-- > 0) {
        if (a->x[i] != b->x[i])
            return a->x[i] < b->x[i] ? -1 : 1;
    }
    return 0;
}

Bigint *__diff_D2A(Bigint *a, Bigint *b)
{
    if (!a || !b)
        return nullptr;
    int iCmp = __cmp_D2A(a, b);
    if (iCmp == 0) {
        Bigint *c = __Balloc_D2A(0);
        if (c) {
            c->wds = 1;
            c->x[0] = 0;
        }
        return c;
    }
    // The larger number goes on top, so no borrow is left at the end; sign records the swap.
    int fSign = iCmp < 0;
    if (fSign) {
        Bigint *t = a;
        a = b;
        b = t;
    }
    Bigint *c = allocWords(a->wds);
    if (!c)
        return nullptr;
    c->sign = fSign;
    ULLong borrow = 0;
    for (int i = 0; i < a->wds; ++i) {
        ULLong y = static_cast<ULLong>(a->x[i]) - (i < b->wds ? b->x[i] : 0) - borrow;
        c->x[i] = static_cast<ULong>(y);
        // A negative difference wraps around in 64 bits and leaves bit 32 set.
        borrow = (y >> 32) & 1;
    }
    c->wds = a->wds;
    trim(c);
    return c;
}

Bigint *__sum_D2A(Bigint *a, Bigint *b)
{
    if (!a || !b)
        return nullptr;
    if (a->wds < b->wds) {
        Bigint *t = a;
        a = b;
        b = t;
    }
    Bigint *c = allocWords(a->wds + 1);
    if (!c)
        return nullptr;
    ULLong carry = 0;
    for (int i = 0; i < a->wds; ++i) {
        ULLong y = static_cast<ULLong>(a->x[i]) + (i < b->wds ? b->x[i] : 0) + carry;
        c->x[i] = static_cast<ULong>(y);
        carry = y >> 32;
    }
    c->x[a->wds] = static_cast<ULong>(carry);
    c->wds = a->wds + 1;
    trim(c);
    return c;
}

// Divides b by S, leaving the remainder in b and returning the quotient, which must fit an int. b
// may have at most one word more than S, since the estimate reads no higher. With b = 100 and S =
// 7, sTop is 8: 100 / 8 = 12 leaves 16, then 16 / 8 = 2 leaves 2, so q = 14.
int __quorem_D2A(Bigint *b, Bigint *S)
{
    int n = S->wds;
    if (b->wds < n)
        return 0;
    int q = 0;
    // An estimate from the top words that never exceeds the quotient, then
    // whole subtractions of S for what it missed.
    const ULLong sTop = static_cast<ULLong>(S->x[n - 1]) + 1;
    ULLong top = b->x[n - 1];
    if (b->wds > n)
        top |= static_cast<ULLong>(b->x[n]) << 32;
    ULLong ullEst = top / sTop;
    ULong uEst = ullEst > 0xffffffffULL ? 0xffffffff : static_cast<ULong>(ullEst);
    for (;;) {
        if (uEst) {
            ULLong borrow = 0, carry = 0;
            for (int i = 0; i < b->wds; ++i) {
                ULLong ys = (i < n ? static_cast<ULLong>(S->x[i]) * uEst : 0) + carry;
                carry = ys >> 32;
                ULLong y = static_cast<ULLong>(b->x[i]) - static_cast<ULong>(ys) - borrow;
                b->x[i] = static_cast<ULong>(y);
                borrow = (y >> 32) & 1;
            }
            trim(b);
            q += static_cast<int>(uEst);
        }
        if (__cmp_D2A(b, S) < 0)
            break;
        top = b->x[n - 1];
        if (b->wds > n)
            top |= static_cast<ULLong>(b->x[n]) << 32;
        ullEst = top / sTop;
        // b is still at least S here, so one more subtraction is due even when the estimate is 0.
        uEst = ullEst > 0xffffffffULL ? 0xffffffff : ullEst ? static_cast<ULong>(ullEst) : 1;
    }
    return q;
}

int __lo0bits_D2A(ULong *y)
{
    if (*y == 0)
        return 32;
    int k = __builtin_ctz(*y);
    *y >>= k;
    return k;
}

int __hi0bits_D2A(ULong x)
{
    return x ? __builtin_clz(x) : 32;
}

int __trailz_D2A(Bigint *b)
{
    int n = 0;
    for (int i = 0; i < b->wds; ++i) {
        if (b->x[i])
            return n + __builtin_ctz(b->x[i]);
        n += 32;
    }
    return n;
}

// Tells whether any of the lowest k bits is set. For k = 40 it tests the low 8 bits of word 1,
// then all of word 0.
int __any_on_D2A(Bigint *b, int k)
{
    int n = k >> 5;
    if (n > b->wds) {
        n = b->wds;
    } else if (n < b->wds && (k &= 31) != 0) {
        if (b->x[n] & ((1UL << k) - 1))
            return 1;
    }
    for (int i = 0; i < n; ++i) {
        if (b->x[i])
            return 1;
    }
    return 0;
}

void __copybits_D2A(ULong *c, int n, Bigint *b)
{
    int i = 0;
    for (; i < n && i < b->wds; ++i)
        c[i] = b->x[i];
    for (; i < n; ++i)
        c[i] = 0;
}

Bigint *__increment_D2A(Bigint *b)
{
    if (!b)
        return nullptr;
    for (int i = 0; i < b->wds; ++i) {
        if (++b->x[i] != 0)
            return b;
    }
    if (b->wds >= b->maxwds && !(b = grow(b, b->wds + 1)))
        return nullptr;
    // Reached only when each word wrapped to 0: {0xffffffff} becomes {0, 1}.
    b->x[b->wds++] = 1;
    return b;
}

void __decrement_D2A(Bigint *b)
{
    for (int i = 0; i < b->wds; ++i) {
        // A word that was 0 becomes 0xffffffff and borrows from the next; b must not be zero, or
        // it would wrap to all ones.
        if (b->x[i]-- != 0)
            break;
    }
    trim(b);
}

Bigint *__set_ones_D2A(Bigint *b, int n)
{
    int cWords = (n + 31) >> 5;
    if (b && b->maxwds < cWords) {
        __Bfree_D2A(b);
        b = allocWords(cWords);
    }
    if (!b)
        return nullptr;
    for (int i = 0; i < cWords; ++i)
        b->x[i] = 0xffffffff;
    // For n = 40 the top word shifts right by 24 and keeps 0xff; a multiple of 32 keeps its full
    // top word and skips the shift.
    if (n & 31)
        b->x[cWords - 1] >>= 32 - (n & 31);
    b->wds = cWords ? cWords : 1;
    if (!cWords)
        b->x[0] = 0;
    return b;
}
