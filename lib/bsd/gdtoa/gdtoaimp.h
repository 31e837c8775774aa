// The internals of the correctly rounded conversions: the big integers of
// the pool, their operations, the tables and the helpers the readers and
// generators share. The helpers are exported for the toolchain's own
// libraries under names that end in _D2A.
#pragma once

#include <gdtoa.h>

typedef unsigned long ULong;
typedef long Long;
typedef unsigned long long ULLong;

// A big integer: wds words of x, least significant first, in a record of
// class k with room for maxwds = 2^k words. The value 0 has wds 0 or a
// single 0 word.
struct Bigint {
    Bigint *next;
    int k;
    int maxwds;
    int sign;
    int wds;
    ULong x[1];
};

extern "C" {
__LIBC_EXPORT extern const double __tens_D2A[23];
__LIBC_EXPORT extern const double __bigtens_D2A[5];
__LIBC_EXPORT extern const double __tinytens_D2A[5];
__LIBC_EXPORT extern unsigned char __hexdig_D2A[256];
__LIBC_EXPORT void __hexdig_init_D2A(void);

// Records come from the pool; every function that makes a record gives
// null when memory runs out, and gives null for a null operand (releasing
// the other operands it would have consumed).
__LIBC_EXPORT Bigint *__Balloc_D2A(int k);
__LIBC_EXPORT void __Bfree_D2A(Bigint *b);
__LIBC_EXPORT Bigint *__multadd_D2A(Bigint *b, int m, int a);          // consumes b
__LIBC_EXPORT Bigint *__i2b_D2A(int i);
__LIBC_EXPORT Bigint *__mult_D2A(Bigint *a, Bigint *b);                // a, b stay
__LIBC_EXPORT Bigint *__pow5mult_D2A(Bigint *b, int k);                // consumes b
__LIBC_EXPORT Bigint *__lshift_D2A(Bigint *b, int k);                  // consumes b
__LIBC_EXPORT void __rshift_D2A(Bigint *b, int k);                     // in place
__LIBC_EXPORT int __cmp_D2A(Bigint *a, Bigint *b);
__LIBC_EXPORT Bigint *__diff_D2A(Bigint *a, Bigint *b);                // |a - b|, sign when a < b
__LIBC_EXPORT Bigint *__sum_D2A(Bigint *a, Bigint *b);
__LIBC_EXPORT int __quorem_D2A(Bigint *b, Bigint *S);                  // b %= S, quotient returned
__LIBC_EXPORT int __lo0bits_D2A(ULong *y);
__LIBC_EXPORT int __hi0bits_D2A(ULong x);
__LIBC_EXPORT int __trailz_D2A(Bigint *b);
__LIBC_EXPORT int __any_on_D2A(Bigint *b, int k);
__LIBC_EXPORT double __b2d_D2A(Bigint *a, int *e);
__LIBC_EXPORT Bigint *__d2b_D2A(double d, int *e, int *bits);
__LIBC_EXPORT Bigint *__s2b_D2A(const char *s, int nd0, int nd, ULong y9, int dplen);
__LIBC_EXPORT double __ratio_D2A(Bigint *a, Bigint *b);
__LIBC_EXPORT double __ulp_D2A(double *x);
__LIBC_EXPORT void __copybits_D2A(ULong *c, int n, Bigint *b);
__LIBC_EXPORT Bigint *__increment_D2A(Bigint *b);                      // consumes b
__LIBC_EXPORT void __decrement_D2A(Bigint *b);
__LIBC_EXPORT Bigint *__set_ones_D2A(Bigint *b, int n);                // consumes b
__LIBC_EXPORT int __match_D2A(const char **sp, const char *t);
__LIBC_EXPORT int __gethex_D2A(const char **sp, const FPI *fpi, Long *exp, Bigint **bp, int sign);
__LIBC_EXPORT int __hexnan_D2A(const char **sp, const FPI *fpi, ULong *x0);
__LIBC_EXPORT char *__rv_alloc_D2A(int i);
__LIBC_EXPORT char *__nrv_alloc_D2A(const char *s, char **rve, int n);
__LIBC_EXPORT char *__strcp_D2A(char *a, const char *b);

__LIBC_EXPORT void __ULtod_D2A(ULong *L, ULong *bits, Long exp, int k);
__LIBC_EXPORT void __ULtof_D2A(ULong *L, ULong *bits, Long exp, int k);
__LIBC_EXPORT void __ULtox_D2A(unsigned short *L, ULong *bits, Long exp, int k);
__LIBC_EXPORT void __ULtoxL_D2A(ULong *L, ULong *bits, Long exp, int k);
__LIBC_EXPORT void __ULtoQ_D2A(ULong *L, ULong *bits, Long exp, int k);
__LIBC_EXPORT void __ULtodd_D2A(ULong *L, ULong *bits, Long exp, int k);

__LIBC_EXPORT char *__g__fmt_D2A(char *b, char *s, char *se, int decpt, ULong sign, unsigned blen);
}

namespace corvx0::gdtoa {

// The library's fixed descriptions.
extern const FPI kFpiFloat, kFpiDouble, kFpiDoubleNan, kFpiX87, kFpiDoubleDouble, kFpiQuad;

// The bit length of a Bigint's magnitude.
int bitLength(const Bigint *b);

// A record with room for cWords words; null when memory runs out.
Bigint *allocWords(int cWords);

// Drops the top words that are 0 (one word stays).
void trimWords(Bigint *b);

// A Bigint of cWords words; null when memory runs out.
Bigint *bigintFromWords(const ULong *pWords, int cWords);

// The exponent of a text in the %e manner: its sign, then at least two
// digits; gives the end.
char *writeExponent(char *pch, int iExp);

// The first character of the locale's decimal point.
char decimalPoint();

// The generic reader under a given rounding (an FPI rounding). ERANGE is
// set on decimal overflow; with fStrictRange also on a zero result of a
// non-zero text and on the infinite or zero results of hexadecimal text.
// Out of memory it gives STRTOG_NoNumber with ENOMEM.
// fpiNan, when not null, describes the payload of a NaN.
int readFloat(const char *psz, char **ppszEnd, const FPI *fpi, int iRounding, Long *pExp, ULong *pBits,
              bool fStrictRange, const FPI *fpiNan = nullptr);

// Digits of the value bits * 2^be (ULong words, nbits of fpi) as __gdtoa
// produces them.
char *generateDigits(const FPI *fpi, int be, ULong *bits, int *kindp, int mode, int ndigits, int *decpt,
                     char **rve, int iRounding);

// 1 when the start-up setting forces the exact paths.
extern bool gfExactOnly;

}  // namespace corvx0::gdtoa

namespace corvx0::gdtoa {

// Rounding by magnitude: toward zero, to nearest (ties to even), away from
// zero.
enum MagnitudeRounding { kRoundTowardZero = 0, kRoundNearest = 1, kRoundAway = 2 };

// The magnitude rounding of an FPI rounding for a value of that sign.
inline int magnitudeRounding(int iRounding, bool fNegative)
{
    switch (iRounding) {
    case FPI_Round_zero: return kRoundTowardZero;
    case FPI_Round_up: return fNegative ? kRoundTowardZero : kRoundAway;
    case FPI_Round_down: return fNegative ? kRoundAway : kRoundTowardZero;
    default: return kRoundNearest;
    }
}

// Rounds M * 2^E0, plus something below half of M's last unit when
// fSticky, to the format: the significand into pBits ((nbits + 31) / 32
// words), its exponent into *pExp. Consumes M. Gives the class with the
// inexact, underflow and overflow bits (overflow always gives infinity),
// or -1 when M is null.
int roundToFormat(Bigint *M, Long E0, bool fSticky, const FPI *fpi, int iMagRound, Long *pExp, ULong *pBits);

}  // namespace corvx0::gdtoa
