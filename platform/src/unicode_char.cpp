// The character calls of LIBUNI: the type, numeric value and case of one
// UCS-2 character, from the generated tables.
//
// The case maps are the simple ones of Unicode (one character to one
// character: U+00FF to U+0178, while U+00DF has no upper case of its own).
// No locale has case rules of its own, so UniTransUpper and UniTransLower
// take the locale object as given, null included, and apply the same maps.
#include <os2/unicode.h>

#include "unicode_char_tables.h"

namespace tables = os2::unicode::tables;

extern "C" {

OS2API UniCType *APIENTRY UniQueryCharType(UniChar uc)
{
    return const_cast<UniCType *>(tables::charType(uc));
}

// The integer value of a digit or number character ('7' 7, U+00B2 2,
// U+4E07 10000); the hex-digit letters 'A'-'F' and 'a'-'f' give 10 to 15.
// -1 for every other character, and for values that are no integer (U+00BD,
// one half) or do not fit an int.
OS2API int APIENTRY UniQueryNumericValue(UniChar uc)
{
    return tables::numericValue(uc);
}

OS2API UniChar APIENTRY UniToupper(UniChar uc)
{
    return tables::upperCase(uc);
}

OS2API UniChar APIENTRY UniTolower(UniChar uc)
{
    return tables::lowerCase(uc);
}

OS2API UniChar APIENTRY UniTransUpper(LocaleObject, UniChar uc)
{
    return tables::upperCase(uc);
}

OS2API UniChar APIENTRY UniTransLower(LocaleObject, UniChar uc)
{
    return tables::lowerCase(uc);
}

}  // extern "C"
