// The wide character state of the C locale: the wide tables with the
// classes and case maps of U+0000 to U+007F, the mask that keeps every
// other character out of them, and a largest multibyte length of 1.
//
// The entries U+0080 to U+00FF are identity maps without a class; the C
// locale's mask never lets a character reach them.
#include "locale/class_words.h"

namespace {

constexpr __libc_localeWCType cLocaleWideTables()
{
    __libc_localeWCType t{};
    for (unsigned c = 0; c < 256; ++c) {
        t.awcUpper[c] = static_cast<unsigned short>(corvx0::cLocaleUpper(c));
        t.awcLower[c] = static_cast<unsigned short>(corvx0::cLocaleLower(c));
        t.aufType[c] = corvx0::cLocaleClass(c);
    }
    t.uMask = 0xffffff80;
    return t;
}

}  // namespace

__libc_localeWCType __libc_GLocaleWCtype = cLocaleWideTables();

int __mb_cur_max = 1;
