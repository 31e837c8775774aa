// The wide character state of the C locale: the wide tables with the
// classes and case maps of U+0000 to U+007F, the mask that keeps every
// other character out of them, and a largest multibyte length of 1.
//
// The entries U+0080 to U+00FF are identity maps without a class; the C
// locale's mask never lets a character reach them.
#include "locale/wide_ctype.h"

namespace {

using namespace libc::wclass;

constexpr bool isSymbol(unsigned c)
{
    for (const char *p = "$+<=>^`|~"; *p; ++p)
        if (static_cast<unsigned>(*p) == c)
            return true;
    return false;
}

constexpr unsigned cLocaleClass(unsigned c)
{
    if (c >= 0x80)
        return 0;
    const unsigned ascii = kAscii;
    if (c < 0x20 || c == 0x7f) {
        if (c == '\t')
            return ascii | kCntrl | kSpace | kBlank;
        if (c >= '\n' && c <= '\r')
            return ascii | kCntrl | kSpace;
        return ascii | kCntrl;
    }
    if (c == ' ')
        return ascii | kSpace | kBlank | kPrint;
    const unsigned visible = ascii | kGraph | kPrint;
    if (c >= '0' && c <= '9')
        return visible | kDigit | kXDigit | kNumber | kLetterOrDigit | (c - '0');
    if (c >= 'A' && c <= 'Z')
        return visible | kUpper | kAlpha | kLetterOrDigit | (c <= 'F' ? kXDigit | (c - 'A' + 10) : 0);
    if (c >= 'a' && c <= 'z')
        return visible | kLower | kAlpha | kLetterOrDigit | (c <= 'f' ? kXDigit | (c - 'a' + 10) : 0);
    return visible | kPunct | (isSymbol(c) ? kSymbol : 0);
}

constexpr __libc_localeWCType cLocaleWideTables()
{
    __libc_localeWCType t{};
    for (unsigned c = 0; c < 256; ++c) {
        t.awcUpper[c] = static_cast<unsigned short>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        t.awcLower[c] = static_cast<unsigned short>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        t.aufType[c] = cLocaleClass(c);
    }
    t.uMask = 0xffffff80;
    return t;
}

}  // namespace

__libc_localeWCType __libc_GLocaleWCtype = cLocaleWideTables();

int __mb_cur_max = 1;
