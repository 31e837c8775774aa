// The class words of the locale tables (the aufType entries of the ctype
// and wide records and ___wctype's result): their bits, and the class of
// each character in the C locale, which both C tables hold for U+0000 to
// U+007F (the bytes 0 to 127).
//
// The wide tables of the C locale cover U+0000 to U+007F; uMask sends
// every other character to the slow path ___wctype, and __mb_cur_max is 1.
// setlocale fills the upper half of the wide tables (ISO 8859-1) and
// changes uMask and __mb_cur_max.
#ifndef LIB_LOCALE_CLASS_WORDS_H
#define LIB_LOCALE_CLASS_WORDS_H

#include <PellanLIBC/locale.h>

// Class word bits (the aufType entries and ___wctype's result).
namespace corvx0::wclass {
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
}  // namespace corvx0::wclass

namespace corvx0 {

// The class word of a character of the C locale: U+0000 to U+007F are
// ASCII, everything above has no class.
constexpr unsigned cLocaleClass(unsigned c)
{
    using namespace wclass;
    if (c >= 0x80)
        return 0;
    if (c < 0x20 || c == 0x7f) {
        if (c == '\t')
            return kAscii | kCntrl | kSpace | kBlank;
        if (c >= '\n' && c <= '\r')
            return kAscii | kCntrl | kSpace;
        return kAscii | kCntrl;
    }
    if (c == ' ')
        return kAscii | kSpace | kBlank | kPrint;
    const unsigned visible = kAscii | kGraph | kPrint;
    if (c >= '0' && c <= '9')
        return visible | kDigit | kXDigit | kNumber | kLetterOrDigit | (c - '0');
    if (c >= 'A' && c <= 'Z')
        return visible | kUpper | kAlpha | kLetterOrDigit | (c <= 'F' ? kXDigit | (c - 'A' + 10) : 0);
    if (c >= 'a' && c <= 'z')
        return visible | kLower | kAlpha | kLetterOrDigit | (c <= 'f' ? kXDigit | (c - 'a' + 10) : 0);
    bool symbol = false;
    for (const char *p = "$+<=>^`|~"; *p; ++p)
        symbol = symbol || static_cast<unsigned>(*p) == c;
    return visible | kPunct | (symbol ? kSymbol : 0);
}

// The ASCII case maps of the C locale.
constexpr unsigned cLocaleUpper(unsigned c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

constexpr unsigned cLocaleLower(unsigned c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

}  // namespace corvx0

#endif
