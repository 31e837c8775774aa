// Collation of UCS-2 strings (LIBUNI): UniStrcoll and UniStrxfrm.
//
// The locale object says how its locale orders strings:
// - CodePoint ("C", "POSIX"): by UCS-2 value. The key of a string is the
//   string itself, one unit per character.
// - Alphabetic (the national locales): by three levels of weights from the
//   generated tables (unicode_char_tables.h): first the base letters,
//   ignoring case and accents, then the accents, then case, lower first. The
//   key holds one unit per character per level, the levels separated by
//   kLevelSeparator: P1..Pn 1 S1..Sn 1 T1..Tn, 3n + 2 units (none for the
//   empty string), so the key of one character has 5. No unit of a key is
//   0, and comparing two keys with UniStrncmp orders them as UniStrcoll
//   orders their strings.
// A null locale object, or one that is no live locale object, collates as
// "C": the results have no room for an error. A null string reads as the
// empty string.
#include <os2/unicode.h>

#include "unicode_char_tables.h"
#include "unicode_locale.h"

namespace {

using os2::unicode::Collation;
namespace tables = os2::unicode::tables;

Collation collationOf(LocaleObject lobj)
{
    Collation collation;
    return os2::unicode::localeCollation(lobj, &collation) ? collation : Collation::CodePoint;
}

const UniChar *orEmpty(const UniChar *s)
{
    static const UniChar empty = 0;
    return s ? s : &empty;
}

int compareCodePoints(const UniChar *a, const UniChar *b)
{
    size_t i = 0;
    while (a[i] && a[i] == b[i])
        ++i;
    return int(a[i]) - int(b[i]);
}

// One level of two strings: the first difference of their weights, or of
// their lengths (the shorter string's key has its separator or end there).
template <UniChar (*Weight)(UniChar)>
int compareLevel(const UniChar *a, const UniChar *b)
{
    for (; *a && *b; ++a, ++b)
        if (int d = int(Weight(*a)) - int(Weight(*b)))
            return d;
    return *a ? 1 : *b ? -1 : 0;
}

int compareAlphabetic(const UniChar *a, const UniChar *b)
{
    if (int d = compareLevel<tables::primaryWeight>(a, b))
        return d;
    if (int d = compareLevel<tables::secondaryWeight>(a, b))
        return d;
    return compareLevel<tables::tertiaryWeight>(a, b);
}

// Writes the first n units of a key into dst; counts them all.
class KeyWriter {
public:
    KeyWriter(UniChar *dst, size_t n) : dst_(dst), room_(dst ? n : 0) {}

    void put(UniChar unit)
    {
        if (length_ < room_)
            dst_[length_] = unit;
        ++length_;
    }

    size_t finish()
    {
        if (length_ < room_)
            dst_[length_] = 0;
        return length_;
    }

private:
    UniChar *dst_;
    size_t room_;
    size_t length_ = 0;
};

size_t codePointKey(const UniChar *src, KeyWriter &key)
{
    for (; *src; ++src)
        key.put(*src);
    return key.finish();
}

template <UniChar (*Weight)(UniChar)>
void putLevel(const UniChar *src, KeyWriter &key)
{
    for (; *src; ++src)
        key.put(Weight(*src));
}

size_t alphabeticKey(const UniChar *src, KeyWriter &key)
{
    if (*src) {
        putLevel<tables::primaryWeight>(src, key);
        key.put(tables::kLevelSeparator);
        putLevel<tables::secondaryWeight>(src, key);
        key.put(tables::kLevelSeparator);
        putLevel<tables::tertiaryWeight>(src, key);
    }
    return key.finish();
}

}  // namespace

extern "C" {

OS2API int APIENTRY UniStrcoll(LocaleObject locale_object, const UniChar *a, const UniChar *b)
{
    a = orEmpty(a);
    b = orEmpty(b);
    if (collationOf(locale_object) == Collation::Alphabetic)
        return compareAlphabetic(a, b);
    return compareCodePoints(a, b);
}

// Writes at most n units of the key of src into dst, and a terminating 0
// when room is left after the key; returns the key's length in units. With
// n 0 (or a null dst) it only measures.
OS2API size_t APIENTRY UniStrxfrm(LocaleObject locale_object, UniChar *dst, const UniChar *src, size_t n)
{
    KeyWriter key(dst, n);
    src = orEmpty(src);
    if (collationOf(locale_object) == Collation::Alphabetic)
        return alphabeticKey(src, key);
    return codePointKey(src, key);
}

}  // extern "C"
