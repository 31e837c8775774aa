// ___wctype: the class word of a wide character that the tables do not
// hold. In the C locale, the only one so far, such a character (U+0080 and
// above) has no class; the locale subsystem will answer for the other
// locales from the Unicode API.
#include "locale/class_words.h"

unsigned ___wctype(unsigned wc)
{
    return 0;
}
