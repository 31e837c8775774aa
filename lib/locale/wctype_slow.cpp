// ___wctype, ___towupper, ___towlower: the class word and the case maps of
// a wide character from the Unicode API, for the characters outside the
// wide tables. Only the low 16 bits of wc are a character.
#include "locale/class_words.h"

unsigned ___wctype(unsigned wc)
{
    const UniChar uc = static_cast<UniChar>(wc);
    return corvx0::unicodeClass(UniQueryCharType(uc), uc);
}

unsigned ___towupper(unsigned wc)
{
    return UniToupper(static_cast<UniChar>(wc));
}

unsigned ___towlower(unsigned wc)
{
    return UniTolower(static_cast<UniChar>(wc));
}
