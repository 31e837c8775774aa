// The wide character tables of the current locale and the largest
// multibyte character length, as the wide string routines read them.
//
// Only the C locale exists so far: the tables hold the classes and case
// maps of U+0000 to U+007F, uMask sends every other character to the slow
// path ___wctype, and __mb_cur_max is 1. The locale subsystem's setlocale
// will fill the upper half of the tables (ISO 8859-1) and change uMask and
// __mb_cur_max.
#ifndef LIB_LOCALE_WIDE_CTYPE_H
#define LIB_LOCALE_WIDE_CTYPE_H

#include <sys/cdefs.h>

// Class word bits (the aufType entries and ___wctype's result).
namespace libc::wclass {
constexpr unsigned kDigitValue = 0xff;      // value of a digit or hex digit
constexpr unsigned kUpper = 0x100;
constexpr unsigned kLower = 0x200;
constexpr unsigned kDigit = 0x400;
constexpr unsigned kSpace = 0x800;
constexpr unsigned kPunct = 0x1000;
constexpr unsigned kCntrl = 0x2000;
constexpr unsigned kBlank = 0x4000;
constexpr unsigned kXDigit = 0x8000;
constexpr unsigned kAlpha = 0x10000;
constexpr unsigned kLetterOrDigit = 0x20000;
constexpr unsigned kGraph = 0x40000;
constexpr unsigned kPrint = 0x80000;
constexpr unsigned kNumber = 0x100000;
constexpr unsigned kSymbol = 0x200000;
constexpr unsigned kIdeogram = 0x400000;
constexpr unsigned kAscii = 0x800000;
constexpr unsigned kWidthGiven = 0xe0000000;  // any of them: bits 30-31 hold the width
constexpr unsigned kWidthShift = 30;
}  // namespace libc::wclass

__BEGIN_DECLS

typedef struct __libc_localeWCType {
    unsigned short awcUpper[256];   // upper-case mapping of U+0000 to U+00FF
    unsigned short awcLower[256];   // lower-case mapping
    unsigned       aufType[256];    // class words
    unsigned       uMask;           // a character with any of these bits is not in the tables
} __libc_localeWCType;

extern __LIBC_EXPORT __libc_localeWCType __libc_GLocaleWCtype;

// The largest number of bytes of a multibyte character (MB_CUR_MAX).
extern __LIBC_EXPORT int __mb_cur_max;

// The class word of a character outside the tables.
__LIBC_EXPORT unsigned ___wctype(unsigned wc);

__END_DECLS

#endif
