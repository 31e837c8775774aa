// The LC_COLLATE record of the C locale: every byte is a character of its
// own and ranks by its value. __libc_gLocaleCollate starts as a copy of
// it; setlocale installs other locales there and copies the default back
// for "C" and "POSIX".
#include <PellanLIBC/locale.h>

namespace {

constexpr __libc_LocaleCollate cLocaleCollate()
{
    __libc_LocaleCollate t{};
    for (unsigned c = 0; c < 256; ++c)
        t.auchWeight[c] = static_cast<unsigned char>(c);
    for (unsigned char &b : t.au2MBCSPrefixs)
        b = 0x55;   // four 2-bit codes of 1
    t.uobj = nullptr;
    t.lobj = nullptr;
    t.mbcs = 0;
    return t;
}

}  // namespace

const __libc_LocaleCollate __libc_gLocaleCollateDefault = cLocaleCollate();
__libc_LocaleCollate __libc_gLocaleCollate = cLocaleCollate();
