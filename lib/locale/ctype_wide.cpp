// The classes, case maps and display width of wide characters: from the
// wide tables when (wc AND uMask) is 0, else from the Unicode API, except
// that the C and POSIX locales give characters from U+0080 up no class and
// no case.
#include <ctype.h>
#include <wchar.h>
#include <wctype.h>

#include "locale/class_words.h"

namespace {

constexpr unsigned kCLocaleMask = 0xffffff80;

inline bool inTables(unsigned wc, const __libc_localeWCType &t)
{
    return (wc & t.uMask) == 0;
}

// Outside the tables: nothing in the C locale for U+0080 up.
inline bool cLocaleHasNone(unsigned wc, const __libc_localeWCType &t)
{
    return (wc & 0xffff) >= 0x80 && t.uMask == kCLocaleMask;
}

inline unsigned classWord(unsigned wc)
{
    const __libc_localeWCType &t = __libc_GLocaleWCtype;
    if (inTables(wc, t))
        return t.aufType[wc];
    if (cLocaleHasNone(wc, t))
        return 0;
    const UniChar uc = static_cast<UniChar>(wc);   // ___wctype, in place
    return corvx0::unicodeClass(UniQueryCharType(uc), uc);
}

}  // namespace

unsigned __wctype(wint_t wc, unsigned mask)
{
    return classWord(wc) & mask;
}

int __iswtype(wint_t wc, unsigned mask)
{
    return (classWord(wc) & mask) != 0;
}

wint_t __towupper(wint_t wc)
{
    const __libc_localeWCType &t = __libc_GLocaleWCtype;
    if (inTables(wc, t))
        return t.awcUpper[wc];
    if (cLocaleHasNone(wc, t))
        return wc & 0xffff;
    return UniToupper(static_cast<UniChar>(wc));   // ___towupper, in place
}

wint_t __towlower(wint_t wc)
{
    const __libc_localeWCType &t = __libc_GLocaleWCtype;
    if (inTables(wc, t))
        return t.awcLower[wc];
    if (cLocaleHasNone(wc, t))
        return wc & 0xffff;
    return UniTolower(static_cast<UniChar>(wc));   // ___towlower, in place
}

int __wcwidth(wint_t wc)
{
    using namespace corvx0::wclass;
    if (wc == 0)
        return 0;
    const __libc_localeWCType &t = __libc_GLocaleWCtype;
    if (!inTables(wc, t) && cLocaleHasNone(wc, t))
        return -1;
    const unsigned word = classWord(wc);
    if (word & kWidthGiven)
        return static_cast<int>(word >> kWidthShift);
    return word & kPrint ? 1 : -1;
}

int wcwidth(wchar_t wc)
{
    return __wcwidth(static_cast<wint_t>(wc));
}

#define WIDE_CLASS(name, mask)     \
    int name(wint_t wc)            \
    {                              \
        return __iswtype(wc, mask); \
    }
WIDE_CLASS(iswalnum, _CTYPE_A | _CTYPE_D)
WIDE_CLASS(iswalpha, _CTYPE_A)
WIDE_CLASS(iswblank, _CTYPE_B)
WIDE_CLASS(iswcntrl, _CTYPE_C)
WIDE_CLASS(iswdigit, _CTYPE_D)
WIDE_CLASS(iswgraph, _CTYPE_G)
WIDE_CLASS(iswlower, _CTYPE_L)
WIDE_CLASS(iswprint, _CTYPE_R)
WIDE_CLASS(iswpunct, _CTYPE_P)
WIDE_CLASS(iswspace, _CTYPE_S)
WIDE_CLASS(iswupper, _CTYPE_U)
WIDE_CLASS(iswxdigit, _CTYPE_X)
WIDE_CLASS(iswhexnumber, _CTYPE_X)
WIDE_CLASS(iswideogram, _CTYPE_I)
WIDE_CLASS(iswnumber, _CTYPE_D)
WIDE_CLASS(iswrune, _CTYPE_RUNE)

int iswctype(wint_t wc, wctype_t desc)
{
    return __iswtype(wc, desc);
}

wint_t towupper(wint_t wc)
{
    return __towupper(wc);
}

wint_t towlower(wint_t wc)
{
    return __towlower(wc);
}

int iswascii(wint_t wc)
{
    return (wc & 0xffffff80) == 0;
}
