// Locale objects of the Unicode API, as the locale calls see them.
#ifndef OS2_PLATFORM_UNICODE_LOCALE_OBJECT_H
#define OS2_PLATFORM_UNICODE_LOCALE_OBJECT_H

#include <os2/unicode.h>

#include "unicode_locale_data.h"

namespace os2::unicode {

// The locale of a live locale object; null for anything else.
const LocaleData *localeObjectData(LocaleObject lobj);

}  // namespace os2::unicode

#endif
