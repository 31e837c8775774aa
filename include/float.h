/* Characteristics of the floating-point types: float and double are the
   IEEE single and double formats, long double the x87 80-bit extended
   format. Also the x87 control-word helpers. */
#ifndef _FLOAT_H_
#define _FLOAT_H_

#include <sys/cdefs.h>

__BEGIN_DECLS
/* The rounding of the current control word: 0 toward zero, 1 to nearest,
   2 upward, 3 downward. */
__LIBC_EXPORT int __flt_rounds(void);
/* The control word: with a zero mask only read; otherwise the bits of the
   mask are replaced by those of the new value. Returns the old word. */
__LIBC_EXPORT unsigned _control87(unsigned __uNew, unsigned __uMask);
/* The status word; _clear87 also clears the exception flags. */
__LIBC_EXPORT unsigned _clear87(void);
__LIBC_EXPORT unsigned _status87(void);
/* Reinitialises the unit: control word 0x037F, status and stack cleared. */
__LIBC_EXPORT void _fpreset(void);
/* The examine operation: C0 in bit 0, C1 (the sign) in bit 1, C2 in bit 2,
   C3 in bit 3. */
__LIBC_EXPORT int _fxam(double);
__LIBC_EXPORT int _fxaml(long double);
__END_DECLS

#define FLT_RADIX       2
#define FLT_ROUNDS      (__flt_rounds())
#define FLT_EVAL_METHOD 2
#define DECIMAL_DIG     21

#define FLT_MANT_DIG    24
#define FLT_DIG         6
#define FLT_MIN_EXP     (-125)
#define FLT_MIN_10_EXP  (-37)
#define FLT_MAX_EXP     128
#define FLT_MAX_10_EXP  38
#define FLT_MAX         3.40282347e+38F
#define FLT_MIN         1.17549435e-38F
#define FLT_EPSILON     1.19209290e-07F
#define FLT_TRUE_MIN    1.40129846e-45F
#define FLT_DECIMAL_DIG 9
#define FLT_HAS_SUBNORM 1

#define DBL_MANT_DIG    53
#define DBL_DIG         15
#define DBL_MIN_EXP     (-1021)
#define DBL_MIN_10_EXP  (-307)
#define DBL_MAX_EXP     1024
#define DBL_MAX_10_EXP  308
#define DBL_MAX         1.7976931348623157e+308
#define DBL_MIN         2.2250738585072014e-308
#define DBL_EPSILON     2.2204460492503131e-16
#define DBL_TRUE_MIN    4.9406564584124654e-324
#define DBL_DECIMAL_DIG 17
#define DBL_HAS_SUBNORM 1

#define LDBL_MANT_DIG    64
#define LDBL_DIG         18
#define LDBL_MIN_EXP     (-16381)
#define LDBL_MIN_10_EXP  (-4931)
#define LDBL_MAX_EXP     16384
#define LDBL_MAX_10_EXP  4932
#define LDBL_MAX         1.18973149535723176502e+4932L
#define LDBL_MIN         3.36210314311209350626e-4932L
#define LDBL_EPSILON     1.08420217248550443401e-19L
#define LDBL_TRUE_MIN    3.64519953188247460253e-4951L
#define LDBL_DECIMAL_DIG 21
#define LDBL_HAS_SUBNORM 1

/* Fields of the x87 control word. */
#define MCW_EM          0x003f  /* exception masks */
#define EM_INVALID      0x0001
#define EM_DENORMAL     0x0002
#define EM_ZERODIVIDE   0x0004
#define EM_OVERFLOW     0x0008
#define EM_UNDERFLOW    0x0010
#define EM_INEXACT      0x0020
#define MCW_PC          0x0300  /* precision control */
#define PC_24           0x0000
#define PC_53           0x0200
#define PC_64           0x0300
#define MCW_RC          0x0c00  /* rounding control */
#define RC_NEAR         0x0000
#define RC_DOWN         0x0400
#define RC_UP           0x0800
#define RC_CHOP         0x0c00
#define MCW_IC          0x1000  /* infinity control */
#define IC_PROJECTIVE   0x0000
#define IC_AFFINE       0x1000
#define CW_DEFAULT      0x037f

/* Exception flags of the status word. */
#define SW_INVALID      0x0001
#define SW_DENORMAL     0x0002
#define SW_ZERODIVIDE   0x0004
#define SW_OVERFLOW     0x0008
#define SW_UNDERFLOW    0x0010
#define SW_INEXACT      0x0020
#define SW_STACKFAULT   0x0040

#endif
