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
constexpr unsigned kWidth0 = 0x20000000;      // takes no column
constexpr unsigned kWidth2 = 0x80000000;      // takes two columns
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

// The class word of a Latin-1 character U+0080 to U+00FF by its Unicode
// general category, as the Unicode API types it.
constexpr unsigned latin1Class(unsigned c)
{
    using namespace wclass;
    if (c < 0xa0)
        return kCntrl | (c == 0x85 ? kSpace : 0);
    if (c == 0xa0)   // the no-break space holds words together: no space
        return kPunct | kSymbol | kGraph | kPrint;
    const unsigned visible = kGraph | kPrint;
    const unsigned letter = visible | kAlpha | kLetterOrDigit;
    if (c >= 0xc0)
        return c == 0xd7 || c == 0xf7 ? visible | kPunct | kSymbol : letter | (c < 0xdf ? kUpper : kLower);
    if (c == 0xaa || c == 0xba)   // the ordinal indicators, letters without case
        return letter;
    if (c == 0xb5)   // micro sign
        return letter | kLower;
    if (c == 0xb2 || c == 0xb3 || c == 0xb9 || (c >= 0xbc && c <= 0xbe))
        return visible | kNumber | kPunct;
    // Symbols: the currency signs, broken bar, diaeresis, copyright, not,
    // registered, macron, degree, plus-minus, acute and cedilla.
    const bool symbol = (c >= 0xa2 && c <= 0xa6) || c == 0xa8 || c == 0xa9 || c == 0xac || c == 0xae ||
                        c == 0xaf || c == 0xb0 || c == 0xb1 || c == 0xb4 || c == 0xb8;
    return visible | kPunct | (symbol ? kSymbol : 0);
}

constexpr unsigned latin1Upper(unsigned c)
{
    if (c == 0xb5)
        return 0x39c;
    if (c == 0xff)
        return 0x178;
    return c >= 0xe0 && c != 0xf7 ? c - 0x20 : c;
}

constexpr unsigned latin1Lower(unsigned c)
{
    return c >= 0xc0 && c <= 0xde && c != 0xd7 ? c + 0x20 : c;
}

// The class word of a character from its Unicode API type (null: none):
// the type bits shifted left by 8, the ideograph bit, the display width
// and the value of a digit or hex digit.
inline unsigned unicodeClass(const UniCType *pType, UniChar uc)
{
    using namespace wclass;
    if (!pType)
        return 0;
    unsigned word = (static_cast<unsigned>(pType->itype) << 8) & ~kIdeogram;
    if (pType->extend & C3_IDEOGRAPH)
        word |= kIdeogram;
    if (pType->extend & C3_NONSPACING)
        word |= kWidth0;
    else if (pType->extend & C3_FULLWIDTH)
        word |= kWidth2;
    if (word & (kDigit | kXDigit)) {
        if (uc >= '0' && uc <= '9')
            word |= uc - '0';
        else if (uc >= 'A' && uc <= 'F')
            word |= uc - 'A' + 10;
        else {
            const int value = UniQueryNumericValue(uc);
            if (value >= 0 && value < 256)
                word |= static_cast<unsigned>(value);
        }
    }
    return word;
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
