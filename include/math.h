/* Mathematics: the classification of floating-point values and the
   special values. */
#ifndef _MATH_H_
#define _MATH_H_

#include <sys/cdefs.h>

__BEGIN_DECLS
/* +infinity as a double and as an 80-bit long double; NaN as a float. */
extern __LIBC_EXPORT const double _HUGE_VAL;
extern __LIBC_EXPORT const long double _LHUGE_VAL;
extern __LIBC_EXPORT const union __infinity_un { unsigned char __uc[8]; double __ud; } __infinity;
extern __LIBC_EXPORT const union __nan_un { unsigned char __uc[4]; float __uf; } __nan;

__LIBC_EXPORT int __fpclassifyf(float);
__LIBC_EXPORT int __fpclassifyd(double);
__LIBC_EXPORT int __fpclassifyl(long double);
/* 0, or +1 or -1 for an infinity of that sign. */
__LIBC_EXPORT int isinf(double);
__LIBC_EXPORT int __isinff(float);
__LIBC_EXPORT int __isinfl(long double);
__END_DECLS

#define HUGE_VAL  __builtin_huge_val()
#define HUGE_VALF __builtin_huge_valf()
#define HUGE_VALL __builtin_huge_vall()
#define INFINITY  __builtin_inff()
#define NAN       __builtin_nanf("")

#define FP_INFINITE  1
#define FP_NAN       2
#define FP_NORMAL    4
#define FP_SUBNORMAL 8
#define FP_ZERO      16

#define fpclassify(x) \
    (sizeof(x) == sizeof(float) ? __fpclassifyf(x) \
     : sizeof(x) == sizeof(double) ? __fpclassifyd(x) : __fpclassifyl(x))
#define isnan(x)    (fpclassify(x) == FP_NAN)
#define isfinite(x) ((fpclassify(x) & (FP_INFINITE | FP_NAN)) == 0)
#define isnormal(x) (fpclassify(x) == FP_NORMAL)
#define signbit(x)  __builtin_signbit(x)
#ifndef __cplusplus
#undef isinf
#define isinf(x) \
    (sizeof(x) == sizeof(float) ? __isinff(x) \
     : sizeof(x) == sizeof(double) ? (isinf)(x) : __isinfl(x))
#endif

#endif
