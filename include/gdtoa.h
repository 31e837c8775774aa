/* Correctly rounded conversion between text and binary floating point for
   any binary format: the format descriptions, the readers' result codes,
   the readers, the digit generators and the formatters. */
#ifndef _GDTOA_H_
#define _GDTOA_H_

#include <sys/cdefs.h>

/* A binary format: significand bits (with the leading bit), the smallest
   and largest exponent of the least significant bit, the rounding and
   whether underflow is sudden (0: gradual, with subnormals). */
typedef struct FPI {
    int nbits;
    int emin;
    int emax;
    int rounding;
    int sudden_underflow;
} FPI;

/* FPI.rounding. */
enum {
    FPI_Round_zero = 0,
    FPI_Round_near = 1,
    FPI_Round_up = 2,
    FPI_Round_down = 3
};

/* Result codes of the readers and the kinds of __gdtoa: the class in the
   low three bits, then the flags. */
enum {
    STRTOG_Zero = 0,
    STRTOG_Normal = 1,
    STRTOG_Denormal = 2,
    STRTOG_Infinite = 3,
    STRTOG_NaN = 4,
    STRTOG_NaNbits = 5,
    STRTOG_NoNumber = 6,
    STRTOG_Retmask = 7,
    STRTOG_Neg = 0x08,
    STRTOG_Inexlo = 0x10,
    STRTOG_Inexhi = 0x20,
    STRTOG_Inexact = 0x30,
    STRTOG_Underflow = 0x40,
    STRTOG_Overflow = 0x80
};

__BEGIN_DECLS
/* The generic reader: the significand into bits, the exponent of its
   least significant bit into *exp. */
__LIBC_EXPORT int __strtodg(const char *, char **, const FPI *, long *, unsigned long *);

/* Readers with a rounding (0-3) into a format's memory layout. */
__LIBC_EXPORT int __strtord(const char *, char **, int, double *);
__LIBC_EXPORT int __strtorf(const char *, char **, int, float *);
__LIBC_EXPORT int __strtorx(const char *, char **, int, void *);
__LIBC_EXPORT int __strtorxL(const char *, char **, int, void *);
__LIBC_EXPORT int __strtorQ(const char *, char **, int, void *);
__LIBC_EXPORT int __strtordd(const char *, char **, int, double *);
/* The same, rounding to nearest. */
__LIBC_EXPORT int __strtopd(const char *, char **, double *);
__LIBC_EXPORT int __strtopf(const char *, char **, float *);
__LIBC_EXPORT int __strtopx(const char *, char **, void *);
__LIBC_EXPORT int __strtopxL(const char *, char **, void *);
__LIBC_EXPORT int __strtopQ(const char *, char **, void *);
__LIBC_EXPORT int __strtopdd(const char *, char **, double *);
/* The two values that enclose the text, the lower first. */
__LIBC_EXPORT int __strtoId(const char *, char **, double *, double *);
__LIBC_EXPORT int __strtoIf(const char *, char **, float *, float *);
__LIBC_EXPORT int __strtoIx(const char *, char **, void *, void *);
__LIBC_EXPORT int __strtoIxL(const char *, char **, void *, void *);
__LIBC_EXPORT int __strtoIQ(const char *, char **, void *, void *);
__LIBC_EXPORT int __strtoIdd(const char *, char **, double *, double *);
__LIBC_EXPORT int __strtoIg_D2A(const char *, char **, const FPI *, long *, unsigned long **, int *);
__LIBC_EXPORT int __strtodI(const char *, char **, double *);

/* Digit generators: digits without a point, the value being
   0.d1d2... * 10^*decpt; the string goes back with __freedtoa. */
__LIBC_EXPORT char *__dtoa(double, int, int, int *, int *, char **);
__LIBC_EXPORT char *__gdtoa(const FPI *, int, unsigned long *, int *, int, int, int *, char **);
__LIBC_EXPORT char *__ldtoa(long double *, int, int, int *, int *, char **);
__LIBC_EXPORT char *__hdtoa(double, const char *, int, int *, int *, char **);
__LIBC_EXPORT char *__hldtoa(long double, const char *, int, int *, int *, char **);
__LIBC_EXPORT void __freedtoa(char *);

/* Formatters in the manner of %g: the end of the text, or null when the
   buffer is too small. */
__LIBC_EXPORT char *__g_dfmt(char *, double *, int, unsigned);
__LIBC_EXPORT char *__g_ffmt(char *, float *, int, unsigned);
__LIBC_EXPORT char *__g_xfmt(char *, void *, int, unsigned);
__LIBC_EXPORT char *__g_xLfmt(char *, void *, int, unsigned);
__LIBC_EXPORT char *__g_Qfmt(char *, void *, int, unsigned);
__LIBC_EXPORT char *__g_ddfmt(char *, double *, int, unsigned);
__END_DECLS

#endif
