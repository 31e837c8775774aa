// The LC_CTYPE record of the C locale: US-ASCII case maps and classes for
// the bytes 0 to 127 (no class for 128 to 255), every byte a character of
// its own whose UCS-2 value is the byte value, the reverse maps of that
// identity, and the "none" codec. __libc_GLocaleCtype starts as a copy of
// it; setlocale installs other locales there and copies the default back
// for "C" and "POSIX".
#include "locale/class_words.h"

namespace {

using corvx0::cLocaleClass;

constexpr unsigned char kEveryByteSingle = 0x55;   // four 2-bit codes of 1

// The reverse map of the identity for the characters 0x80 to 0xFF, in
// ranges filled as setlocale fills them: each character joins the first
// range it fits, or starts a new one.
constexpr void addReverseRanges(__libc_LocaleCtype &t)
{
    for (unsigned u = 0x80; u < 0x100; ++u) {
        unsigned i = 0;
        while (i < t.cSBCSs && !(t.aSBCSs[i].cChars < __LIBC_SBCS_RANGE_CHARS && u >= t.aSBCSs[i].usStart &&
                                 u - t.aSBCSs[i].usStart < __LIBC_SBCS_RANGE_CHARS))
            ++i;
        if (i == t.cSBCSs) {
            if (t.cSBCSs == __LIBC_SBCS_RANGES)
                continue;
            t.aSBCSs[t.cSBCSs++].usStart = static_cast<unsigned short>(u);
        }
        __libc_localeSBCSRange &r = t.aSBCSs[i];
        r.auch[u - r.usStart] = static_cast<unsigned char>(u);
        if (u - r.usStart >= r.cChars)
            r.cChars = static_cast<unsigned short>(u - r.usStart + 1);
    }
}

constexpr __libc_LocaleCtype cLocaleCtype()
{
    __libc_LocaleCtype t{};
    for (unsigned c = 0; c < 256; ++c) {
        t.auchUpper[c] = static_cast<unsigned char>(corvx0::cLocaleUpper(c));
        t.auchLower[c] = static_cast<unsigned char>(corvx0::cLocaleLower(c));
        t.aufType[c] = cLocaleClass(c);
        t.aucUnicode[c] = static_cast<unsigned short>(c);
    }
    for (unsigned char &b : t.au2MBCSPrefixs)
        b = kEveryByteSingle;
    for (unsigned u = 0; u < 128; ++u)
        t.auchToSBCS0To128[u] = static_cast<unsigned char>(u);
    addReverseRanges(t);
    t.CtypeFuncs = {__libc_locale_none_mbsinit, __libc_locale_none_mbrtowc, __libc_locale_none_mbsnrtowcs,
                    __libc_locale_none_wcrtomb, __libc_locale_none_wcsnrtombs};
    t.uobj = nullptr;
    t.lobj = nullptr;
    t.mbcs = 0;
    const char szCodeSet[] = "US-ASCII";
    for (unsigned i = 0; i < sizeof(szCodeSet); ++i)
        t.szCodeSet[i] = szCodeSet[i];
    return t;
}

}  // namespace

const __libc_LocaleCtype __libc_GLocaleCtypeDefault = cLocaleCtype();
__libc_LocaleCtype __libc_GLocaleCtype = cLocaleCtype();
