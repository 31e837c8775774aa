// What the Unicode API's character and string calls need to know of a
// locale object: the rules it collates and changes case by.
#ifndef OS2_PLATFORM_UNICODE_LOCALE_H
#define OS2_PLATFORM_UNICODE_LOCALE_H

#include <os2/unicode.h>

namespace os2::unicode {

// How a locale orders strings.
enum class Collation {
    CodePoint,      // "C" and "POSIX": by UCS-2 value
    Alphabetic,     // the national locales: letters by their base letter, then accents, then case
};

// The collation of a live locale object; false when lobj is none.
bool localeCollation(LocaleObject lobj, Collation *collation);

}  // namespace os2::unicode

#endif
