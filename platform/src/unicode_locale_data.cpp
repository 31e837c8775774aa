// The built-in locales: "C" (also "POSIX"), en_US, de_DE, fr_FR and ja_JP,
// one table each.
//
// Every text of a locale has a character in each code page the locale is
// used with, since the library converts them without substitution: the
// Western locales' in IBM-850, IBM-437, ISO8859-1, IBM-1252 and IBM-1208,
// ja_JP's in IBM-943, IBM-932, IBM-954 and IBM-1208. So the euro is "EUR"
// (IBM-850 has no euro sign) and the yen is the full-width U+FFE5 (the
// Japanese code pages have no U+00A5).
#include "unicode_locale_data.h"

#include <string.h>

namespace os2::unicode {

namespace {

// A grouping lists group sizes from the decimal point leftwards, and a closing 0 repeats the last
// size, as in C's localeconv. This one is the 0 alone, so digits are not grouped. The 0 must stay:
// groupingUnits in unicode_locale_info.cpp scans for it to learn the length.
const short kNoGrouping[] = {0};
const short kGroupsOfThree[] = {3, 0};
// Groups digits just as {3, 0} does, 1234567 as 1,234,567 in en_US, but a caller of
// UniQueryLocaleInfo sees one more element.
const short kGroupsOfThreeThenThree[] = {3, 3, 0};

// All eight number fields at 255, for a locale that sets no rules for amounts of money.
constexpr MonetaryNumbers kNoMonetaryNumbers = {kNoValue, kNoValue, kNoValue, kNoValue,
                                                kNoValue, kNoValue, kNoValue, kNoValue};

// The null language and country 0 keep this entry out of the bare-language and country searches,
// so it is reached by "C" or "POSIX" alone. Texts it has no value for are u"" and not null:
// localeItemText keeps null for a number that is no item, and the code that copies texts reads
// each up to its terminator without a null test. A field left out of one of these initializers
// would be null, so every Text needs a value.
const LocaleData kC = {
    .name = "C",
    .language = nullptr,
    .country = 0,
    .collation = Collation::CodePoint,
    .dateTimeFormat = u"%a %b %e %H:%M:%S %Y",
    .dateFormat = u"%m/%d/%y",
    .timeFormat = u"%H:%M:%S",
    .am = u"AM",
    .pm = u"PM",
    .abbrevDays = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
    .days = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
    .abbrevMonths = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"},
    .months = {u"January", u"February", u"March", u"April", u"May", u"June",
               u"July", u"August", u"September", u"October", u"November", u"December"},
    .yes = u"",
    .no = u"",
    .currencyString = u"",
    .codeSet = u"IBM-367",
    .timeFormatAmPm = u"%I:%M:%S %p",
    .era = u"",
    .eraDateFormat = u"",
    .eraDateTimeFormat = u"",
    .eraTimeFormat = u"",
    .altDigits = u"",
    .yesExpr = u"^[yY]",
    .noExpr = u"^[nN]",
    .dateSeparator = u"/",
    .timeSeparator = u":",
    .listSeparator = u"",
    .decimalPoint = u".",
    .thousandsSep = u"",
    .grouping = kNoGrouping,
    .intCurrSymbol = u"",
    .currencySymbol = u"",
    .monDecimalPoint = u"",
    .monThousandsSep = u"",
    .monGrouping = kNoGrouping,
    .positiveSign = u"",
    .negativeSign = u"",
    .numbers = kNoMonetaryNumbers,
    .debitSign = u"",
    .creditSign = u"",
    .leftParenthesis = u"",
    .rightParenthesis = u"",
};

const LocaleData kEnglishUS = {
    .name = "en_US",
    .language = "en",
    .country = 1,
    .collation = Collation::Alphabetic,
    .dateTimeFormat = u"%a %d %b %Y %I:%M:%S %p",
    .dateFormat = u"%m/%d/%Y",
    .timeFormat = u"%I:%M:%S %p",
    .am = u"AM",
    .pm = u"PM",
    .abbrevDays = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
    .days = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
    .abbrevMonths = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"},
    .months = {u"January", u"February", u"March", u"April", u"May", u"June",
               u"July", u"August", u"September", u"October", u"November", u"December"},
    .yes = u"yes",
    .no = u"no",
    .currencyString = u"-$",
    .codeSet = u"IBM-850",
    .timeFormatAmPm = u"%I:%M:%S %p",
    .era = u"",
    .eraDateFormat = u"",
    .eraDateTimeFormat = u"",
    .eraTimeFormat = u"",
    .altDigits = u"",
    .yesExpr = u"^[yY]",
    .noExpr = u"^[nN]",
    .dateSeparator = u"/",
    .timeSeparator = u":",
    .listSeparator = u",",
    .decimalPoint = u".",
    .thousandsSep = u",",
    .grouping = kGroupsOfThreeThenThree,
    .intCurrSymbol = u"USD ",
    .currencySymbol = u"$",
    .monDecimalPoint = u".",
    .monThousandsSep = u",",
    .monGrouping = kGroupsOfThreeThenThree,
    .positiveSign = u"",
    .negativeSign = u"-",
    .numbers = {2, 2, 1, 0, 1, 0, 1, 1},
    .debitSign = u"-",
    .creditSign = u"",
    .leftParenthesis = u"(",
    .rightParenthesis = u")",
};

// The symbol follows the amount after a space, so minus 1234.5 is -1.234,50 EUR; the "+" of
// currencyString marks that trailing position. Times are on the 24-hour clock, so am, pm and
// timeFormatAmPm are empty, and querying those items succeeds with an empty string.
const LocaleData kGerman = {
    .name = "de_DE",
    .language = "de",
    .country = 49,
    .collation = Collation::Alphabetic,
    .dateTimeFormat = u"%a %d %b %Y %H:%M:%S",
    .dateFormat = u"%d.%m.%Y",
    .timeFormat = u"%H:%M:%S",
    .am = u"",
    .pm = u"",
    .abbrevDays = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"},
    .days = {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"},
    .abbrevMonths = {u"Jan", u"Feb", u"Mär", u"Apr", u"Mai", u"Jun",
                     u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"},
    .months = {u"Januar", u"Februar", u"März", u"April", u"Mai", u"Juni",
               u"Juli", u"August", u"September", u"Oktober", u"November", u"Dezember"},
    .yes = u"ja",
    .no = u"nein",
    .currencyString = u"+EUR",
    .codeSet = u"IBM-850",
    .timeFormatAmPm = u"",
    .era = u"",
    .eraDateFormat = u"",
    .eraDateTimeFormat = u"",
    .eraTimeFormat = u"",
    .altDigits = u"",
    .yesExpr = u"^[jJyY]",
    .noExpr = u"^[nN]",
    .dateSeparator = u".",
    .timeSeparator = u":",
    .listSeparator = u";",
    .decimalPoint = u",",
    .thousandsSep = u".",
    .grouping = kGroupsOfThree,
    .intCurrSymbol = u"EUR ",
    .currencySymbol = u"EUR",
    .monDecimalPoint = u",",
    .monThousandsSep = u".",
    .monGrouping = kGroupsOfThree,
    .positiveSign = u"",
    .negativeSign = u"-",
    .numbers = {2, 2, 0, 1, 0, 1, 1, 1},
    .debitSign = u"-",
    .creditSign = u"",
    .leftParenthesis = u"(",
    .rightParenthesis = u")",
};

// Both thousands separators are the no-break space.
const LocaleData kFrench = {
    .name = "fr_FR",
    .language = "fr",
    .country = 33,
    .collation = Collation::Alphabetic,
    .dateTimeFormat = u"%a %d %b %Y %H:%M:%S",
    .dateFormat = u"%d/%m/%Y",
    .timeFormat = u"%H:%M:%S",
    .am = u"",
    .pm = u"",
    .abbrevDays = {u"dim.", u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam."},
    .days = {u"dimanche", u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi"},
    .abbrevMonths = {u"janv.", u"févr.", u"mars", u"avr.", u"mai", u"juin",
                     u"juil.", u"août", u"sept.", u"oct.", u"nov.", u"déc."},
    .months = {u"janvier", u"février", u"mars", u"avril", u"mai", u"juin",
               u"juillet", u"août", u"septembre", u"octobre", u"novembre", u"décembre"},
    .yes = u"oui",
    .no = u"non",
    .currencyString = u"+EUR",
    .codeSet = u"IBM-850",
    .timeFormatAmPm = u"",
    .era = u"",
    .eraDateFormat = u"",
    .eraDateTimeFormat = u"",
    .eraTimeFormat = u"",
    .altDigits = u"",
    .yesExpr = u"^[oOyY]",
    .noExpr = u"^[nN]",
    .dateSeparator = u"/",
    .timeSeparator = u":",
    .listSeparator = u";",
    .decimalPoint = u",",
    .thousandsSep = u"\u00A0",
    .grouping = kGroupsOfThree,
    .intCurrSymbol = u"EUR ",
    .currencySymbol = u"EUR",
    .monDecimalPoint = u",",
    .monThousandsSep = u"\u00A0",
    .monGrouping = kGroupsOfThree,
    .positiveSign = u"",
    .negativeSign = u"-",
    .numbers = {2, 2, 0, 1, 0, 1, 1, 1},
    .debitSign = u"-",
    .creditSign = u"",
    .leftParenthesis = u"(",
    .rightParenthesis = u")",
};

// Amounts have no decimals. The two sign positions differ: 1 puts a positive sign before symbol
// and amount, 4 puts the negative sign right after the symbol, so minus 1234 is the yen sign, then
// -1,234. Full and abbreviated month names are the same texts. In timeFormatAmPm the %p comes
// first, since the morning or afternoon word precedes the hour.
const LocaleData kJapanese = {
    .name = "ja_JP",
    .language = "ja",
    .country = 81,
    .collation = Collation::Alphabetic,
    .dateTimeFormat = u"%Y年%m月%d日 %H時%M分%S秒",
    .dateFormat = u"%Y/%m/%d",
    .timeFormat = u"%H:%M:%S",
    .am = u"午前",
    .pm = u"午後",
    .abbrevDays = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"},
    .days = {u"日曜日", u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日"},
    .abbrevMonths = {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月",
                     u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"},
    .months = {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月",
               u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"},
    .yes = u"はい",
    .no = u"いいえ",
    .currencyString = u"-\uFFE5",
    .codeSet = u"IBM-943",
    .timeFormatAmPm = u"%p%I時%M分%S秒",
    .era = u"",
    .eraDateFormat = u"",
    .eraDateTimeFormat = u"",
    .eraTimeFormat = u"",
    .altDigits = u"",
    .yesExpr = u"^[yY]",
    .noExpr = u"^[nN]",
    .dateSeparator = u"/",
    .timeSeparator = u":",
    .listSeparator = u",",
    .decimalPoint = u".",
    .thousandsSep = u",",
    .grouping = kGroupsOfThree,
    .intCurrSymbol = u"JPY ",
    .currencySymbol = u"\uFFE5",
    .monDecimalPoint = u".",
    .monThousandsSep = u",",
    .monGrouping = kGroupsOfThree,
    .positiveSign = u"",
    .negativeSign = u"-",
    .numbers = {0, 0, 1, 0, 1, 0, 1, 4},
    .debitSign = u"-",
    .creditSign = u"",
    .leftParenthesis = u"(",
    .rightParenthesis = u")",
};

// Both searches below walk this list, so a new locale is found only once it is entered here. The
// first match wins; names, languages and nonzero country numbers must therefore stay distinct. The
// entries are constants that live as long as the program, which lets locale objects keep plain
// pointers to them.
const LocaleData *const kLocales[] = {&kC, &kEnglishUS, &kGerman, &kFrench, &kJapanese};

}  // namespace

// Compares exactly, case included: "de_DE" and "de" give kGerman, "DE" and "de_AT" give null. The
// name must not be null and must come without code page or modifier; readBaseName has already cut
// "de_DE.IBM-850" down to "de_DE". The empty name matches nothing here, so resolveName handles it
// before calling.
const LocaleData *localeByName(const char *name)
{
    // The alias stands in no table, so the loop would not find it.
    if (strcmp(name, "POSIX") == 0)
        return &kC;
    // The language is tested first because strcmp must not be given the null that kC holds.
    for (const LocaleData *l : kLocales)
        if (strcmp(name, l->name) == 0 || (l->language && strcmp(name, l->language) == 0))
            return l;
    return nullptr;
}

// 49 gives kGerman and 1 gives kEnglishUS.
const LocaleData *localeByCountry(ULONG country)
{
    // Without the test for a nonzero country, country 0 would match kC instead of counting as
    // unknown.
    for (const LocaleData *l : kLocales)
        if (l->country && l->country == country)
            return l;
    // The callers differ on this: defaultLocale falls back to en_US, while UniMapCtryToLocale
    // reports ULS_INVALID.
    return nullptr;
}

// Day and month names are found by their distance from the first item of their run, the other
// items by the switch. The result points at the table's own literal, so callers copy it before
// handing it out.
Text localeItemText(const LocaleData &l, LocaleItem item)
{
    // The run starts with day 7, Sunday, which is index 0 of the array. LOCI_sAbbrevDayName7 + 2
    // is therefore Tuesday, "Di" in German; + 7 is past the run and falls through to the next
    // test.
    if (item >= LOCI_sAbbrevDayName7 && item < LOCI_sAbbrevDayName7 + 7)
        return l.abbrevDays[item - LOCI_sAbbrevDayName7];
    if (item >= LOCI_sDayName7 && item < LOCI_sDayName7 + 7)
        return l.days[item - LOCI_sDayName7];
    if (item >= LOCI_sAbbrevMonthName1 && item < LOCI_sAbbrevMonthName1 + 12)
        return l.abbrevMonths[item - LOCI_sAbbrevMonthName1];
    // January is index 0, so LOCI_sMonthName1 + 11 is the last month, December.
    if (item >= LOCI_sMonthName1 && item < LOCI_sMonthName1 + 12)
        return l.months[item - LOCI_sMonthName1];
    switch (item) {
    case LOCI_sDateTime:        return l.dateTimeFormat;
    case LOCI_sShortDate:       return l.dateFormat;
    case LOCI_sTimeFormat:      return l.timeFormat;
    case LOCI_s1159:            return l.am;
    case LOCI_s2359:            return l.pm;
    // This and the thousands separator are the same fields that fill the UniLconv, so
    // UniQueryLocaleItem and UniQueryLocaleInfo agree on them.
    case LOCI_sDecimal:         return l.decimalPoint;
    case LOCI_sThousand:        return l.thousandsSep;
    case LOCI_sYesString:       return l.yes;
    case LOCI_sNoString:        return l.no;
    case LOCI_sCurrency:        return l.currencyString;
    case LOCI_sCodeSet:         return l.codeSet;
    case LOCI_sTimeFmtAmPm:     return l.timeFormatAmPm;
    case LOCI_sEra:             return l.era;
    case LOCI_sEraDateFmt:      return l.eraDateFormat;
    case LOCI_sEraDateTimeFmt:  return l.eraDateTimeFormat;
    case LOCI_sEraTimeFmt:      return l.eraTimeFormat;
    case LOCI_sAltDigits:       return l.altDigits;
    case LOCI_sYesExpr:         return l.yesExpr;
    case LOCI_sNoExpr:          return l.noExpr;
    case LOCI_sDateSep:         return l.dateSeparator;
    case LOCI_sTimeSep:         return l.timeSeparator;
    case LOCI_sListSep:         return l.listSeparator;
    // Null means no such item, which UniQueryLocaleItem turns into ULS_INVALID; an item without a
    // value gives u"" instead.
    default:                    return nullptr;
    }
}

}  // namespace os2::unicode
