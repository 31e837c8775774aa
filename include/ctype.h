/* Character classes and case maps of bytes in the current locale.

   The argument is an int holding EOF (-1) or a byte, given as an unsigned
   char (0 to 255) or as a signed char (-128 to -2 read as the bytes 0x80 to
   0xFE). The macros read the tables of the locale's LC_CTYPE directly for
   those values; anything else goes to the routines, which answer 0 (the
   classes) or the value itself (the case maps). */
#ifndef _CTYPE_H_
#define _CTYPE_H_

#include <sys/cdefs.h>

/* The class word bits. */
#define _CTYPE_U 0x100          /* upper */
#define _CTYPE_L 0x200          /* lower */
#define _CTYPE_D 0x400          /* digit */
#define _CTYPE_S 0x800          /* space */
#define _CTYPE_P 0x1000         /* punct */
#define _CTYPE_C 0x2000         /* cntrl */
#define _CTYPE_B 0x4000         /* blank */
#define _CTYPE_X 0x8000         /* xdigit */
#define _CTYPE_A 0x10000        /* alpha */
#define _CTYPE_G 0x40000        /* graph */
#define _CTYPE_R 0x80000        /* print */
#define _CTYPE_N 0x100000       /* number */
#define _CTYPE_Y 0x200000       /* symbol */
#define _CTYPE_I 0x400000       /* ideogram */
#define _CTYPE_Q 0x800000       /* ascii */
#define _CTYPE_RUNE 0xFFFFFF00U /* any class */

__BEGIN_DECLS

/* The start of the LC_CTYPE record: case maps and class words per byte. */
struct __libc_ctype_tables {
    unsigned char __upper[256];
    unsigned char __lower[256];
    unsigned int __type[256];
};
extern __LIBC_EXPORT struct __libc_ctype_tables __libc_ctype_tables __asm__("__libc_GLocaleCtype");

__LIBC_EXPORT unsigned __ctype(int, unsigned);
__LIBC_EXPORT int __istype(int, unsigned);
__LIBC_EXPORT int __toupper(int);
__LIBC_EXPORT int __tolower(int);
__LIBC_EXPORT int __isctype(int, unsigned);

__LIBC_STD(int, isalnum, (int));
__LIBC_STD(int, isalpha, (int));
__LIBC_STD(int, isblank, (int));
__LIBC_STD(int, iscntrl, (int));
__LIBC_STD(int, isdigit, (int));
__LIBC_STD(int, isgraph, (int));
__LIBC_STD(int, islower, (int));
__LIBC_STD(int, isprint, (int));
__LIBC_STD(int, ispunct, (int));
__LIBC_STD(int, isspace, (int));
__LIBC_STD(int, isupper, (int));
__LIBC_STD(int, isxdigit, (int));
__LIBC_STD(int, toupper, (int));
__LIBC_STD(int, tolower, (int));
__LIBC_STD(int, isascii, (int));
__LIBC_STD(int, toascii, (int));
__LIBC_STD(int, _toupper, (int));
__LIBC_STD(int, _tolower, (int));
/* BSD: hex digit, ideogram, digit, any class, and a digit's value. */
__LIBC_EXPORT int ishexnumber(int);
__LIBC_EXPORT int isideogram(int);
__LIBC_EXPORT int isnumber(int);
__LIBC_EXPORT int isrune(int);
__LIBC_EXPORT int digittoint(int);

__END_DECLS

/* 1 when c has a class of mask: from the table for -128..255 but EOF. */
static __inline__ int __libc_ctype_test(int __c, unsigned __mask)
{
    if ((unsigned)(__c + 128) < 384u && __c != -1)
        return (__libc_ctype_tables.__type[(unsigned char)__c] & __mask) != 0;
    return 0;
}

static __inline__ int __libc_ctype_upper(int __c)
{
    if ((unsigned)(__c + 128) < 384u && __c != -1)
        return __libc_ctype_tables.__upper[(unsigned char)__c];
    return __c;
}

static __inline__ int __libc_ctype_lower(int __c)
{
    if ((unsigned)(__c + 128) < 384u && __c != -1)
        return __libc_ctype_tables.__lower[(unsigned char)__c];
    return __c;
}

#define isalnum(c)     __libc_ctype_test((c), _CTYPE_A | _CTYPE_D)
#define isalpha(c)     __libc_ctype_test((c), _CTYPE_A)
#define isblank(c)     __libc_ctype_test((c), _CTYPE_B)
#define iscntrl(c)     __libc_ctype_test((c), _CTYPE_C)
#define isdigit(c)     __libc_ctype_test((c), _CTYPE_D)
#define isgraph(c)     __libc_ctype_test((c), _CTYPE_G)
#define islower(c)     __libc_ctype_test((c), _CTYPE_L)
#define isprint(c)     __libc_ctype_test((c), _CTYPE_R)
#define ispunct(c)     __libc_ctype_test((c), _CTYPE_P)
#define isspace(c)     __libc_ctype_test((c), _CTYPE_S)
#define isupper(c)     __libc_ctype_test((c), _CTYPE_U)
#define isxdigit(c)    __libc_ctype_test((c), _CTYPE_X)
#define ishexnumber(c) __libc_ctype_test((c), _CTYPE_X)
#define isideogram(c)  __libc_ctype_test((c), _CTYPE_I)
#define isnumber(c)    __libc_ctype_test((c), _CTYPE_D)
#define isrune(c)      __libc_ctype_test((c), _CTYPE_RUNE)
#define toupper(c)     __libc_ctype_upper(c)
#define tolower(c)     __libc_ctype_lower(c)
#define _toupper(c)    __libc_ctype_upper(c)
#define _tolower(c)    __libc_ctype_lower(c)
#define isascii(c)     (((c) & ~0x7F) == 0)
#define toascii(c)     ((c) & 0x7F)

#endif
