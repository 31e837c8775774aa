// The built-in locales of the Unicode API: what each one answers for the
// locale items and in its UniLconv. The tables are the platform's own; no
// host locale is read.
#ifndef OS2_PLATFORM_UNICODE_LOCALE_DATA_H
#define OS2_PLATFORM_UNICODE_LOCALE_DATA_H

#include <os2/unicode.h>

#include "unicode_locale.h"

namespace os2::unicode {

// A locale's texts are UTF-16 literals (every character in the BMP, so one
// unit each); the calls copy them out as UniChar strings.
using Text = const char16_t *;

// The number fields of a UniLconv in their order; 255 is "no value".
struct MonetaryNumbers {
    short intFracDigits, fracDigits;
    short pCsPrecedes, pSepBySpace, nCsPrecedes, nSepBySpace;
    short pSignPosn, nSignPosn;
};

constexpr short kNoValue = 255;

// One locale. The fields that answer locale items are named after them and
// listed in item order.
struct LocaleData {
    const char *name;           // "de_DE"
    const char *language;       // the bare form accepted for it: "de"; null for none
    ULONG       country;        // its country number for UniMapCtryToLocale; 0 for none
    Collation   collation;

    // Items 1 to 5.
    Text dateTimeFormat, dateFormat, timeFormat, am, pm;
    // Items 6 to 43, Sunday first.
    Text abbrevDays[7], days[7], abbrevMonths[12], months[12];
    // Items 46 to 49 (44 and 45 are decimalPoint and thousandsSep below).
    Text yes, no, currencyString, codeSet;
    // Items 55 to 65.
    Text timeFormatAmPm, era, eraDateFormat, eraDateTimeFormat, eraTimeFormat, altDigits;
    Text yesExpr, noExpr, dateSeparator, timeSeparator, listSeparator;

    // The UniLconv. A grouping ends at its 0 or -1, which is part of it.
    Text decimalPoint, thousandsSep;
    const short *grouping;
    Text intCurrSymbol, currencySymbol, monDecimalPoint, monThousandsSep;
    const short *monGrouping;
    Text positiveSign, negativeSign;
    MonetaryNumbers numbers;
    Text debitSign, creditSign, leftParenthesis, rightParenthesis;
};

// The locale a name stands for: "C", "POSIX", a full name ("de_DE") or the
// bare language of one ("de"); null for any other name.
const LocaleData *localeByName(const char *name);

// The locale of a country number; null for a country without one.
const LocaleData *localeByCountry(ULONG country);

// The text of a locale item; null for a number that is no item.
Text localeItemText(const LocaleData &locale, LocaleItem item);

}  // namespace os2::unicode

#endif
