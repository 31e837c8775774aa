// The wide character tables: the classes and case maps of U+0000 to
// U+00FF (ASCII as in the C locale, then ISO 8859-1), the mask that admits
// only U+0000 to U+007F while LC_CTYPE is "C" or "POSIX" (setlocale widens
// it to U+00FF for any other locale), and a largest multibyte length of 1.
#include "locale/class_words.h"

namespace {

constexpr __libc_localeWCType wideTables()
{
    __libc_localeWCType t{};
    for (unsigned c = 0; c < 0x80; ++c) {
        t.awcUpper[c] = static_cast<unsigned short>(corvx0::cLocaleUpper(c));
        t.awcLower[c] = static_cast<unsigned short>(corvx0::cLocaleLower(c));
        t.aufType[c] = corvx0::cLocaleClass(c);
    }
    for (unsigned c = 0x80; c < 0x100; ++c) {
        t.awcUpper[c] = static_cast<unsigned short>(corvx0::latin1Upper(c));
        t.awcLower[c] = static_cast<unsigned short>(corvx0::latin1Lower(c));
        t.aufType[c] = corvx0::latin1Class(c);
    }
    t.uMask = 0xffffff80;
    return t;
}

}  // namespace

__libc_localeWCType __libc_GLocaleWCtype = wideTables();

int __mb_cur_max = 1;
