// The locale objects of the Unicode API (LIBUNI): the names they are made
// from, the items and the UniLconv of the built-in locales, the blocks the
// caller gives back, bad objects, UniMapCtryToLocale, and the binding by
// ordinal.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/unicode.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "unicode_support.h"

namespace {

using unitest::Locale;

// The input must be non-null and end in a zero unit, since the loop has no other stop. Units are
// cast one by one, so surrogates or odd values pass through unchanged and nothing is validated.
std::u16string fromUni(const UniChar *s)
{
    std::u16string out;
    while (*s)
        out.push_back(char16_t(*s++));
    return out;
}

// Appends the terminator that the Uni calls look for and gives a writable buffer, which a literal
// could not. The vector owns the units, so it has to stay alive while a call uses its data().
std::vector<UniChar> toUni(const std::u16string &s)
{
    std::vector<UniChar> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// Cuts each unit down to one char, so the result is exact for ASCII only. That is enough for code
// page names, locale names and failure messages; do not use it to compare texts such as "März".
std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// One item as a string; "<rc 0x...>" when the query fails.
std::u16string item(LocaleObject lobj, LocaleItem i)
{
    UniChar *value = nullptr;
    int rc = UniQueryLocaleItem(lobj, i, &value);
    if (rc != ULS_SUCCESS) {
        // The error code becomes part of the returned text, so a failed query shows up in the
        // caller's comparison instead of passing as an empty item.
        // TextsConvertToTheLocalesCodePages relies on the "<rc" prefix to drop numbers that name
        // no item, so change both together.
        char text[32];
        snprintf(text, sizeof(text), "<rc 0x%x>", rc);
        return std::u16string(text, text + strlen(text));
    }
    std::u16string s = fromUni(value);
    // The query hands the caller a block of its own. The text is copied out first because the
    // block may not be read after this call.
    EXPECT_EQ(UniFreeMem(value), ULS_SUCCESS);
    return s;
}

// Copies a grouping list together with the value that ends it, either 0 or -1. The body runs
// before the test, so a list holding nothing but its end gives {0}. For 3, 3, 0 it pushes 3, steps
// on, pushes 3, steps on, pushes 0 and stops, giving {3, 3, 0}. A list without 0 or -1 would be
// read past its end.
std::vector<short> grouping(const short *g)
{
    std::vector<short> out;
    do
        out.push_back(*g);
    while (*g != 0 && *g++ != -1);
    return out;
}

// Every locale has its own short date format: it tells which one an object holds.
std::string localeOf(LocaleObject lobj)
{
    // The formats must stay distinct or two locales could not be told apart: "C" and "en_US"
    // differ just in %y against %Y. POSIX has no row because it shares the format of C and is
    // reported as "C". A new built-in locale needs a row here.
    const struct {
        const char16_t *dateFormat;
        const char *name;
    } known[] = {{u"%m/%d/%y", "C"}, {u"%m/%d/%Y", "en_US"}, {u"%d.%m.%Y", "de_DE"},
                 {u"%d/%m/%Y", "fr_FR"}, {u"%Y/%m/%d", "ja_JP"}};
    std::u16string f = item(lobj, LOCI_sShortDate);
    for (const auto &k : known)
        if (f == k.dateFormat)
            return k.name;
    // A failed query ends up here too, with the "<rc 0x...>" text of item() as the format, so the
    // message still shows the code.
    return "unknown: " + narrow(f);
}

// ObjectsAreIndependent finds the name of an object by its index modulo 6, so the count there has
// to follow the length of this list.
const char *const kLocales[] = {"C", "POSIX", "en_US", "de_DE", "fr_FR", "ja_JP"};

}  // namespace

// Day and month names are reached by adding to the first item of their run. The days start at
// Sunday, so LOCI_sDayName7 + 3 is Wednesday and + 6 is Saturday; the months start at January, so
// + 2 is March and + 11 is December.
TEST(UnicodeLocale, ItemsOfTheCAndGermanLocales)
{
    const struct {
        const char *locale;
        LocaleItem item;
        const char16_t *want;
    } cases[] = {
        {"C", LOCI_sDateTime, u"%a %b %e %H:%M:%S %Y"},
        {"C", LOCI_sShortDate, u"%m/%d/%y"},
        {"C", LOCI_sTimeFormat, u"%H:%M:%S"},
        {"C", LOCI_s1159, u"AM"},
        {"C", LOCI_s2359, u"PM"},
        {"C", LOCI_sTimeFmtAmPm, u"%I:%M:%S %p"},
        {"C", LOCI_sAbbrevDayName7, u"Sun"},
        {"C", LOCI_sAbbrevDayName7 + 6, u"Sat"},
        {"C", LOCI_sDayName7 + 3, u"Wednesday"},
        {"C", LOCI_sAbbrevMonthName1 + 2, u"Mar"},
        {"C", LOCI_sMonthName1 + 11, u"December"},
        {"C", LOCI_sYesExpr, u"^[yY]"},
        {"C", LOCI_sNoExpr, u"^[nN]"},
        {"C", LOCI_sYesString, u""},
        {"C", LOCI_sDecimal, u"."},
        {"C", LOCI_sThousand, u""},
        {"C", LOCI_sCurrency, u""},
        {"C", LOCI_sEra, u""},
        {"C", LOCI_sAltDigits, u""},
        {"C", LOCI_sDateSep, u"/"},
        {"C", LOCI_sTimeSep, u":"},
        {"POSIX", LOCI_sMonthName1, u"January"},
        {"de_DE", LOCI_sDateTime, u"%a %d %b %Y %H:%M:%S"},
        {"de_DE", LOCI_sShortDate, u"%d.%m.%Y"},
        {"de_DE", LOCI_sTimeFormat, u"%H:%M:%S"},
        {"de_DE", LOCI_sAbbrevDayName7, u"So"},
        {"de_DE", LOCI_sDayName7 + 6, u"Samstag"},
        {"de_DE", LOCI_sAbbrevMonthName1 + 2, u"Mär"},
        {"de_DE", LOCI_sMonthName1 + 2, u"März"},
        {"de_DE", LOCI_sMonthName1 + 11, u"Dezember"},
        {"de_DE", LOCI_sYesExpr, u"^[jJyY]"},
        {"de_DE", LOCI_sNoExpr, u"^[nN]"},
        {"de_DE", LOCI_sYesString, u"ja"},
        {"de_DE", LOCI_sNoString, u"nein"},
        {"de_DE", LOCI_sDecimal, u","},
        {"de_DE", LOCI_sThousand, u"."},
        {"de_DE", LOCI_sCurrency, u"+EUR"},
        {"de_DE", LOCI_sDateSep, u"."},
        {"en_US", LOCI_sShortDate, u"%m/%d/%Y"},
        {"en_US", LOCI_sCurrency, u"-$"},
        {"fr_FR", LOCI_sMonthName1 + 1, u"février"},
        {"fr_FR", LOCI_sDayName7, u"dimanche"},
        {"ja_JP", LOCI_sDayName7, u"日曜日"},
        {"ja_JP", LOCI_sMonthName1, u"1月"},
        {"ja_JP", LOCI_sAbbrevMonthName1 + 11, u"12月"},
        {"ja_JP", LOCI_s1159, u"午前"},
    };
    for (const auto &c : cases) {
        Locale l(c.locale);
        ASSERT_EQ(l.rc(), ULS_SUCCESS) << c.locale;
        // Both sides are compared by content, and an item that cannot be queried appears as "<rc
        // 0x...>" in the failure, so even the rows that want an empty text detect a failed query.
        EXPECT_EQ(item(l.get(), c.item), c.want) << c.locale << " item " << c.item;
    }
}

// Every item of the numbering answers in every locale; the gaps and the
// numbers around it do not.
TEST(UnicodeLocale, EveryItemAnswersAndNoOtherNumber)
{
    for (const char *name : kLocales) {
        Locale l(name);
        ASSERT_EQ(l.rc(), ULS_SUCCESS) << name;
        // The loop starts below zero to try negative numbers as well, which works because
        // LocaleItem is signed; with an unsigned type the condition would be false at once and
        // nothing would be tested.
        for (LocaleItem i = -2; i <= 70; ++i) {
            // The valid numbers form two ranges. What lies between LOCI_sCodeSet and
            // LOCI_sTimeFmtAmPm is the gap that must be refused, as must the numbers below the
            // first range and above the second.
            bool known = (i >= LOCI_sDateTime && i <= LOCI_sCodeSet) || (i >= LOCI_sTimeFmtAmPm && i <= LOCI_sListSep);
            // A marker instead of null, so that a failing call which stores null in the out
            // pointer is noticed too.
            UniChar *value = reinterpret_cast<UniChar *>(0x1234);
            int rc = UniQueryLocaleItem(l.get(), i, &value);
            if (known) {
                // Stops the test on failure, because value would still be the marker and must not
                // be passed on to UniFreeMem as if it were a block.
                ASSERT_EQ(rc, ULS_SUCCESS) << name << " item " << i;
                EXPECT_EQ(UniFreeMem(value), ULS_SUCCESS);
            } else {
                EXPECT_EQ(rc, ULS_INVALID) << name << " item " << i;
                EXPECT_EQ(value, reinterpret_cast<UniChar *>(0x1234)) << "left alone on failure";
            }
        }
        // The numbered names are all there, and the time formats are not empty.
        for (LocaleItem i = LOCI_sAbbrevDayName7; i < LOCI_sMonthName1 + 12; ++i)
            EXPECT_FALSE(item(l.get(), i).empty()) << name << " item " << i;
        for (LocaleItem i : {LOCI_sDateTime, LOCI_sShortDate, LOCI_sTimeFormat, LOCI_sYesExpr, LOCI_sNoExpr})
            EXPECT_FALSE(item(l.get(), i).empty()) << name << " item " << i;
        // One unit exactly, so neither an empty decimal point nor a longer text gets through.
        EXPECT_EQ(item(l.get(), LOCI_sDecimal).size(), 1u) << name;
    }
}

// Even the negative sign is empty here, while the national locales have "-". The eight number
// fields hold 255, a value that no row of NationalConventions uses, so the two kinds of locale
// cannot be confused.
TEST(UnicodeLocale, CConventionsHaveNoMonetaryValues)
{
    for (const char *name : {"C", "POSIX"}) {
        Locale l(name);
        UniLconv *lc = nullptr;
        ASSERT_EQ(UniQueryLocaleInfo(l.get(), &lc), ULS_SUCCESS);
        EXPECT_EQ(fromUni(lc->decimal_point), u".");
        for (const UniChar *s : {lc->thousands_sep, lc->int_curr_symbol, lc->currency_symbol, lc->mon_decimal_point,
                                 lc->mon_thousands_sep, lc->positive_sign, lc->negative_sign, lc->debit_sign,
                                 lc->credit_sign, lc->left_parenthesis, lc->right_parenthesis})
            EXPECT_EQ(fromUni(s), u"");
        // A lone end marker means that digits are not grouped, which fits the empty thousands_sep.
        EXPECT_EQ(grouping(lc->grouping), std::vector<short>{0});
        EXPECT_EQ(grouping(lc->mon_grouping), std::vector<short>{0});
        for (short v : {lc->int_frac_digits, lc->frac_digits, lc->p_cs_precedes, lc->p_sep_by_space,
                        lc->n_cs_precedes, lc->n_sep_by_space, lc->p_sign_posn, lc->n_sign_posn})
            EXPECT_EQ(v, 255);
        EXPECT_EQ(UniFreeLocaleInfo(lc), ULS_SUCCESS);
    }
}

TEST(UnicodeLocale, NationalConventions)
{
    const struct {
        const char *locale;
        const char16_t *decimal, *thousands, *intCurr, *curr, *monDecimal, *monThousands;
        // One list serves for both plain numbers and money. The raw arrays are compared, not their
        // meaning: {3, 0} and {3, 3, 0} both describe groups of three, yet a locale that swapped
        // one for the other would fail.
        std::vector<short> grouping;
        // In the order of the got array below: the two digit counts, then symbol-first and space
        // for positive amounts, the same pair for negative ones, and the two sign positions. For
        // de_DE, 2, 2, 0, 1 reads as two decimals with the symbol after the amount and a space
        // between. For ja_JP, 0, 0, 1, 0 reads as no decimals and the symbol directly in front.
        short numbers[8];
    } cases[] = {
        {"de_DE", u",", u".", u"EUR ", u"EUR", u",", u".", {3, 0}, {2, 2, 0, 1, 0, 1, 1, 1}},
        {"en_US", u".", u",", u"USD ", u"$", u".", u",", {3, 3, 0}, {2, 2, 1, 0, 1, 0, 1, 1}},
        {"fr_FR", u",", u"\u00A0", u"EUR ", u"EUR", u",", u"\u00A0", {3, 0}, {2, 2, 0, 1, 0, 1, 1, 1}},
        {"ja_JP", u".", u",", u"JPY ", u"\uFFE5", u".", u",", {3, 0}, {0, 0, 1, 0, 1, 0, 1, 4}},
    };
    for (const auto &c : cases) {
        Locale l(c.locale);
        UniLconv *lc = nullptr;
        ASSERT_EQ(UniQueryLocaleInfo(l.get(), &lc), ULS_SUCCESS) << c.locale;
        EXPECT_EQ(fromUni(lc->decimal_point), c.decimal) << c.locale;
        EXPECT_EQ(fromUni(lc->thousands_sep), c.thousands) << c.locale;
        EXPECT_EQ(fromUni(lc->int_curr_symbol), c.intCurr) << c.locale;
        EXPECT_EQ(fromUni(lc->currency_symbol), c.curr) << c.locale;
        EXPECT_EQ(fromUni(lc->mon_decimal_point), c.monDecimal) << c.locale;
        EXPECT_EQ(fromUni(lc->mon_thousands_sep), c.monThousands) << c.locale;
        EXPECT_EQ(fromUni(lc->positive_sign), u"") << c.locale;
        EXPECT_EQ(fromUni(lc->negative_sign), u"-") << c.locale;
        EXPECT_EQ(grouping(lc->grouping), c.grouping) << c.locale;
        EXPECT_EQ(grouping(lc->mon_grouping), c.grouping) << c.locale;
        // The order has to match the numbers column of the table, since the loop compares by index
        // and a failure reports just that index.
        short got[8] = {lc->int_frac_digits, lc->frac_digits, lc->p_cs_precedes, lc->p_sep_by_space,
                        lc->n_cs_precedes, lc->n_sep_by_space, lc->p_sign_posn, lc->n_sign_posn};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], c.numbers[i]) << c.locale << " number field " << i;
        // The items agree with the conventions.
        EXPECT_EQ(item(l.get(), LOCI_sDecimal), c.decimal) << c.locale;
        // The separators can be had through two calls, as items and as fields of UniLconv; both
        // are held against the same column so that they cannot drift apart.
        EXPECT_EQ(item(l.get(), LOCI_sThousand), c.thousands) << c.locale;
        EXPECT_EQ(UniFreeLocaleInfo(lc), ULS_SUCCESS);
    }
}

// The library converts the texts of a locale to its code page without
// substitution: each text has a character in every code page the locale
// is used with.
TEST(UnicodeLocale, TextsConvertToTheLocalesCodePages)
{
    const struct {
        const char *locale;
        std::vector<std::u16string> codePages;
    } cases[] = {
        {"C", {u"IBM-850", u"IBM-437", u"ISO8859-1", u"IBM-1252", u"IBM-367", u"IBM-1208"}},
        {"en_US", {u"IBM-850", u"IBM-437", u"ISO8859-1", u"IBM-1252", u"IBM-1208"}},
        {"de_DE", {u"IBM-850", u"IBM-437", u"ISO8859-1", u"ISO8859-15", u"IBM-1252", u"IBM-1208"}},
        {"fr_FR", {u"IBM-850", u"IBM-437", u"ISO8859-1", u"ISO8859-15", u"IBM-1252", u"IBM-1208"}},
        {"ja_JP", {u"IBM-943", u"IBM-932", u"IBM-954", u"IBM-1208"}},
    };
    for (const auto &c : cases) {
        Locale l(c.locale);
        std::vector<std::u16string> texts;
        // Runs straight across the gap in the numbering. A number that names no item comes back
        // from item() as "<rc 0x...>" and is left out; EveryItemAnswersAndNoOtherNumber is the
        // test that decides which numbers must answer.
        for (LocaleItem i = LOCI_sDateTime; i <= LOCI_sListSep; ++i)
            if (std::u16string t = item(l.get(), i); t.rfind(u"<rc", 0) != 0)
                texts.push_back(t);
        // The conventions are added to the items because some of their texts, such as
        // int_curr_symbol or negative_sign, are checked here as fields of their own.
        UniLconv *lc = nullptr;
        ASSERT_EQ(UniQueryLocaleInfo(l.get(), &lc), ULS_SUCCESS);
        for (const UniChar *s : {lc->decimal_point, lc->thousands_sep, lc->int_curr_symbol, lc->currency_symbol,
                                 lc->mon_decimal_point, lc->mon_thousands_sep, lc->positive_sign, lc->negative_sign})
            texts.push_back(fromUni(s));
        // The strings were copied by fromUni() in the loop above, so the texts do not depend on
        // this block any more.
        EXPECT_EQ(UniFreeLocaleInfo(lc), ULS_SUCCESS);

        for (const std::u16string &page : c.codePages) {
            std::vector<UniChar> pageName = toUni(page);
            UconvObject uobj = nullptr;
            ASSERT_EQ(UniCreateUconvObject(pageName.data(), &uobj), ULS_SUCCESS) << narrow(page);
            for (const std::u16string &t : texts) {
                // A fresh writable copy for each text, since the conversion takes a pointer to a
                // non-const UniChar pointer and moves it along.
                std::vector<UniChar> in = toUni(t);
                UniChar *from = in.data();
                // Set anew for each text, because the call counts these down as it converts.
                // inLeft leaves out the terminator and counts units, while outLeft counts bytes
                // and must equal the size of out. A text that needs more than 64 bytes in some
                // code page would fail here and call for a larger buffer.
                size_t inLeft = t.size(), outLeft = 64, subst = 0;
                char out[64];
                void *to = out;
                EXPECT_EQ(UniUconvFromUcs(uobj, &from, &inLeft, &to, &outLeft, &subst), ULS_SUCCESS)
                    << c.locale << " in " << narrow(page) << ": text of " << t.size() << " units";
                // Checked apart from the return code: a conversion can succeed and still have
                // replaced a character, which is what this test is meant to rule out.
                EXPECT_EQ(subst, 0u);
            }
            EXPECT_EQ(UniFreeUconvObject(uobj), ULS_SUCCESS);
        }
    }
}

// Each block goes back only through its own call, and only once.
TEST(UnicodeLocale, BlocksGoBackOnceThroughTheirOwnCall)
{
    Locale l("de_DE");
    UniLconv *lc = nullptr;
    UniChar *value = nullptr;
    ASSERT_EQ(UniQueryLocaleInfo(l.get(), &lc), ULS_SUCCESS);
    ASSERT_EQ(UniQueryLocaleItem(l.get(), LOCI_sMonthName1, &value), ULS_SUCCESS);
    // The wrong calls come first, while both blocks are live, so a refusal can be due to nothing
    // but the kind of block. Reading value afterwards, and the successful releases that follow,
    // show that the refused calls left both blocks in place.
    EXPECT_EQ(UniFreeMem(lc), ULS_BADOBJECT);
    EXPECT_EQ(UniFreeLocaleInfo(reinterpret_cast<UniLconv *>(value)), ULS_BADOBJECT);
    EXPECT_EQ(fromUni(value), u"Januar") << "a refused release leaves the block alone";
    EXPECT_EQ(UniFreeMem(value), ULS_SUCCESS);
    EXPECT_EQ(UniFreeLocaleInfo(lc), ULS_SUCCESS);
    // The pointer is now stale and is passed purely as an address. No allocation may come between
    // the two releases, or the address could belong to a live block again.
    EXPECT_EQ(UniFreeLocaleInfo(lc), ULS_BADOBJECT);

    // Memory the library never handed out: the next lines try an address inside this array and one
    // that is not even aligned for a UniChar.
    UniChar local[8] = {'x', 0};
    EXPECT_EQ(UniFreeMem(nullptr), ULS_BADOBJECT);
    EXPECT_EQ(UniFreeMem(local + 4), ULS_BADOBJECT);
    EXPECT_EQ(UniFreeMem(reinterpret_cast<char *>(local) + 1), ULS_BADOBJECT);
    EXPECT_EQ(UniFreeLocaleInfo(nullptr), ULS_BADOBJECT);
}

TEST(UnicodeLocale, EveryNameForm)
{
    // A language alone picks its one locale, and a code page after "." or a modifier after "@"
    // does not change the choice, even when the code page name is very long. POSIX is expected as
    // "C" because localeOf() cannot tell the two apart. The last three rows have no locale part
    // and give the default, so they hold just where the country is not one with another locale,
    // such as 49.
    const struct {
        const char *name;
        const char *locale;
    } cases[] = {
        {"C", "C"},
        {"POSIX", "C"},
        {"C.IBM-850", "C"},
        {"en_US", "en_US"},
        {"de_DE", "de_DE"},
        {"fr_FR", "fr_FR"},
        {"ja_JP", "ja_JP"},
        {"en", "en_US"},
        {"de", "de_DE"},
        {"fr", "fr_FR"},
        {"ja", "ja_JP"},
        {"de_DE.IBM-850", "de_DE"},
        {"de_DE@euro", "de_DE"},
        {"de_DE.IBM-850@EURO", "de_DE"},
        {"de.IBM-1208", "de_DE"},
        {"ja_JP.IBM-943", "ja_JP"},
        {"fr_FR.a-code-page-name-far-longer-than-any-locale-name-could-ever-be", "fr_FR"},
        {"", "en_US"},      // the default locale
        {".IBM-850", "en_US"},
        {"@euro", "en_US"},
    };
    for (const auto &c : cases) {
        for (int kind : {UNI_MBS_STRING_POINTER, UNI_UCS_STRING_POINTER}) {
            // The + 1 takes the terminator along. Widening char by char is right here because the
            // names in the table are plain ASCII.
            std::vector<UniChar> ucs(c.name, c.name + strlen(c.name) + 1);
            // The kind tells the library how to read the untyped pointer, so the two must be
            // chosen together.
            const void *spec = kind == UNI_MBS_STRING_POINTER ? static_cast<const void *>(c.name) : ucs.data();
            LocaleObject lobj = nullptr;
            ASSERT_EQ(UniCreateLocaleObject(kind, spec, &lobj), ULS_SUCCESS) << c.name << " kind " << kind;
            EXPECT_EQ(localeOf(lobj), c.locale) << c.name << " kind " << kind;
            EXPECT_EQ(UniFreeLocaleObject(lobj), ULS_SUCCESS);
        }
    }
}

TEST(UnicodeLocale, NamesThatFailCreateNothing)
{
    // Matching is exact: these cover unsupported countries and languages, wrong case, a trailing
    // underscore, blanks at either end, a hyphen, a valid name behind a "C", a character beyond
    // ASCII and a name far too long. None may fall back to a similar locale or to the default.
    const char *const names[] = {
        "de_AT", "en_GB", "xx", "german", "DE_de", "c", "posix", "de_DE_", "en_US ", " en_US", "de-DE",
        "Cde_DE", "dé_DE",
        "en_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_USen_US",
    };
    for (const char *name : names) {
        for (int kind : {UNI_MBS_STRING_POINTER, UNI_UCS_STRING_POINTER}) {
            // Widens the bytes one at a time without decoding them, so the name with the accented
            // letter arrives as separate units and has to fail in that form too.
            std::vector<UniChar> ucs(name, name + strlen(name) + 1);
            const void *spec = kind == UNI_MBS_STRING_POINTER ? static_cast<const void *>(name) : ucs.data();
            // A marker rather than null, so that a failing call which clears the out pointer would
            // be caught.
            LocaleObject lobj = reinterpret_cast<LocaleObject>(0x5678);
            EXPECT_EQ(UniCreateLocaleObject(kind, spec, &lobj), ULS_INVALID) << name << " kind " << kind;
            EXPECT_EQ(lobj, reinterpret_cast<LocaleObject>(0x5678)) << name;
        }
    }
    // A UCS-2 name with a character beyond ASCII names no locale.
    std::vector<UniChar> wide = toUni(u"de_D\u0114");
    LocaleObject lobj = nullptr;
    EXPECT_EQ(UniCreateLocaleObject(UNI_UCS_STRING_POINTER, wide.data(), &lobj), ULS_INVALID);
    // The odd character stands first here and last in the name above, so a check that looks at one
    // end of the name would not do.
    std::vector<UniChar> high = toUni(u"\u0144e");
    EXPECT_EQ(UniCreateLocaleObject(UNI_UCS_STRING_POINTER, high.data(), &lobj), ULS_INVALID);

    // Kinds of name, and the pointers themselves.
    EXPECT_EQ(UniCreateLocaleObject(UNI_TOKEN_POINTER, "de_DE", &lobj), ULS_UNSUPPORTED);
    // 0 and 4 are no kinds of name at all and give ULS_INVALID, whereas the token kind above is
    // known but not offered and has a code of its own.
    EXPECT_EQ(UniCreateLocaleObject(0, "de_DE", &lobj), ULS_INVALID);
    EXPECT_EQ(UniCreateLocaleObject(4, "de_DE", &lobj), ULS_INVALID);
    EXPECT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, nullptr, &lobj), ULS_INVALID);
    EXPECT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, "de_DE", nullptr), ULS_INVALID);
    // Not null, so a plain null check does not catch it; the call has to return an error instead
    // of faulting on the store.
    EXPECT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, "de_DE", reinterpret_cast<LocaleObject *>(0x1000)),
              ULS_INVALID);
    const long page = sysconf(_SC_PAGESIZE);
    // This page can be read but not written, so testing the out pointer by reading through it
    // would not be enough.
    void *readOnly = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    EXPECT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, "de_DE", static_cast<LocaleObject *>(readOnly)),
              ULS_INVALID);
    munmap(readOnly, page);

    // A name that runs into memory nobody may read, without a terminator.
    auto *two = static_cast<char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(two, MAP_FAILED);
    ASSERT_EQ(mprotect(two + page, page, PROT_NONE), 0);
    // The five letters fill the end of the first page, and the terminator would be the first byte
    // of the second. With a page of 4096 bytes the name takes 4091 to 4095 and the read of 4096
    // hits the protected page. The letters alone must not count as a match for "de_DE".
    memcpy(two + page - 5, "de_DE", 5);
    EXPECT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, two + page - 5, &lobj), ULS_INVALID);
    // The same for the short form, whose two letters now end at the page border.
    memcpy(two + page - 2, "de", 2);
    EXPECT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, two + page - 2, &lobj), ULS_INVALID);
    // Here the very first byte is unreadable.
    EXPECT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, two + page, &lobj), ULS_INVALID);
    munmap(two, 2 * page);
}

TEST(UnicodeLocale, BadObjectsAreRefused)
{
    Locale real("de_DE");
    // An address that did hold an object. Create no further locale between its free and the loop
    // below, since a new object could be given the same address and make this one valid again.
    LocaleObject freed = nullptr;
    ASSERT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, "de_DE", &freed), ULS_SUCCESS);
    ASSERT_EQ(UniFreeLocaleObject(freed), ULS_SUCCESS);
    // Readable and aligned memory that holds only zeros, so the refusal must come from more than a
    // failed read.
    long words[4] = {};
    const long page = sysconf(_SC_PAGESIZE);
    // Mapping a page and giving it back yields an address that is page aligned but no longer
    // backed by memory. It also serves as a bad out pointer at the end.
    void *gone = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    munmap(gone, page);
    // Besides the null, stale and unmapped addresses there are two that point 1 and 4 bytes into a
    // live object: memory that belongs to an object is not enough, the address must be its start.
    const LocaleObject bad[] = {
        nullptr,
        freed,
        words,
        reinterpret_cast<char *>(real.get()) + 1,
        reinterpret_cast<char *>(real.get()) + 4,
        gone,
        reinterpret_cast<LocaleObject>(0xFFFFFFF0),
    };
    for (LocaleObject lobj : bad) {
        // Both out pointers start with a marker, and the checks after the calls show that a
        // refused object leaves them as they were.
        UniChar *value = reinterpret_cast<UniChar *>(0x1234);
        UniLconv *lc = reinterpret_cast<UniLconv *>(0x1234);
        EXPECT_EQ(UniQueryLocaleItem(lobj, LOCI_sMonthName1, &value), ULS_BADOBJECT) << lobj;
        EXPECT_EQ(UniQueryLocaleInfo(lobj, &lc), ULS_BADOBJECT) << lobj;
        EXPECT_EQ(UniFreeLocaleObject(lobj), ULS_BADOBJECT) << lobj;
        EXPECT_EQ(value, reinterpret_cast<UniChar *>(0x1234));
        EXPECT_EQ(lc, reinterpret_cast<UniLconv *>(0x1234));
    }
    // The live object was not disturbed by any of it.
    EXPECT_EQ(item(real.get(), LOCI_sMonthName1 + 2), u"März");

    // Out pointers.
    EXPECT_EQ(UniQueryLocaleItem(real.get(), LOCI_sMonthName1, nullptr), ULS_INVALID);
    // The object is a good one in these calls, so the out pointer is the one thing that can be
    // refused.
    EXPECT_EQ(UniQueryLocaleInfo(real.get(), nullptr), ULS_INVALID);
    EXPECT_EQ(UniQueryLocaleInfo(real.get(), reinterpret_cast<UniLconv **>(gone)), ULS_INVALID);
}

// Objects are independent: freeing one leaves the others working.
TEST(UnicodeLocale, ObjectsAreIndependent)
{
    std::vector<LocaleObject> objects;
    for (int round = 0; round < 3; ++round)
        for (const char *name : kLocales) {
            LocaleObject lobj = nullptr;
            ASSERT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, name, &lobj), ULS_SUCCESS);
            objects.push_back(lobj);
        }
    // Frees the even half of the 18 objects, so that each survivor had freed neighbours in the
    // order of creation.
    for (size_t i = 0; i < objects.size(); i += 2)
        EXPECT_EQ(UniFreeLocaleObject(objects[i]), ULS_SUCCESS);
    for (size_t i = 1; i < objects.size(); i += 2) {
        // The index modulo 6 leads back to the name: object 9 came from round 1 and is
        // kLocales[3], "de_DE". The odd indexes leave POSIX, de_DE and ja_JP as the survivors of
        // each round.
        std::string want = kLocales[i % 6];
        // POSIX has the short date format of C, and localeOf() knows it by that name.
        EXPECT_EQ(localeOf(objects[i]), want == "POSIX" ? "C" : want);
        EXPECT_EQ(UniFreeLocaleObject(objects[i]), ULS_SUCCESS);
    }
}

// Threads that free one object at the same moment: one of them takes it.
TEST(UnicodeLocale, RacingFreesTakeAnObjectOnce)
{
    constexpr int kThreads = 4;
    // Shared by the main thread and the four runners of a round. ready and go are accessed through
    // atomic builtins while the threads run; each runner writes just its own slot of rc, so those
    // slots need no lock.
    struct Race {
        LocaleObject lobj;
        int go;
        int ready;
        int rc[kThreads];
    } race;
    // The threads get pointers into this array and into race, so both are declared outside the
    // loop and are reused once a round's threads have been waited for.
    struct Runner {
        Race *race;
        int index;
    } runners[kThreads];
    // It captures nothing, which lets it convert to the plain function pointer that
    // DosCreateThread takes. Its whole context comes through the ULONG argument, so a pointer must
    // fit into a ULONG.
    auto run = [](ULONG arg) {
        auto *r = reinterpret_cast<Runner *>(arg);
        __atomic_fetch_add(&r->race->ready, 1, __ATOMIC_ACQ_REL);
        // Spins instead of sleeping so that the runners leave the loop as close together as
        // possible once go is set; a sleep would spread out the frees.
        while (!__atomic_load_n(&r->race->go, __ATOMIC_ACQUIRE))
            ;
        r->race->rc[r->index] = UniFreeLocaleObject(r->race->lobj);
    };
    for (int round = 0; round < 50; ++round) {
        // Clears go and ready before any thread of the round starts. With go left at 1 the runners
        // would not wait for each other.
        race = Race{};
        ASSERT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, "fr_FR", &race.lobj), ULS_SUCCESS);
        TID tids[kThreads];
        for (int i = 0; i < kThreads; ++i) {
            runners[i] = {&race, i};
            // The 0 starts the thread at once, and 0x8000 is its stack size, 32768 bytes.
            ASSERT_EQ(DosCreateThread(&tids[i], run, ULONG(&runners[i]), 0, 0x8000), NO_ERROR);
        }
        // Waits until all four runners have been counted before the start signal; otherwise an
        // early thread could finish its free before a late one exists. DosSleep(0) gives up the
        // time slice meanwhile.
        while (__atomic_load_n(&race.ready, __ATOMIC_ACQUIRE) < kThreads)
            DosSleep(0);
        // The release store pairs with the acquire load in the runners' spin loop.
        __atomic_store_n(&race.go, 1, __ATOMIC_RELEASE);
        int taken = 0;
        for (int i = 0; i < kThreads; ++i) {
            // A thread that has ended already has no id left to wait for.
            APIRET rc = DosWaitThread(&tids[i], DCWW_WAIT);
            // Either answer means that the thread is done. Its rc slot is read after this wait and
            // not before.
            ASSERT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
            if (race.rc[i] == ULS_SUCCESS)
                ++taken;
            else
                EXPECT_EQ(race.rc[i], ULS_BADOBJECT);
        }
        // Exactly one: 2 would mean that an object was released twice, and 0 that the contending
        // calls all refused it and nobody freed it.
        EXPECT_EQ(taken, 1) << "round " << round;
    }
}

TEST(UnicodeLocale, CountriesMapToLocales)
{
    const struct {
        ULONG country;
        const char16_t *locale;
    } cases[] = {{1, u"en_US"}, {49, u"de_DE"}, {33, u"fr_FR"}, {81, u"ja_JP"}};
    for (const auto &c : cases) {
        // Far more room than any of the names needs, so the size plays no part in this half of the
        // test.
        UniChar name[100];
        ASSERT_EQ(UniMapCtryToLocale(c.country, name, 100), ULS_SUCCESS) << c.country;
        EXPECT_EQ(fromUni(name), c.locale);
        // The name it gives makes the locale of that country.
        LocaleObject lobj = nullptr;
        ASSERT_EQ(UniCreateLocaleObject(UNI_UCS_STRING_POINTER, name, &lobj), ULS_SUCCESS);
        EXPECT_EQ(localeOf(lobj), narrow(c.locale));
        UniFreeLocaleObject(lobj);
    }
    UniChar name[6];
    // A country without a locale is an error here and does not become en_US; that fallback belongs
    // to the empty name of UniCreateLocaleObject.
    for (ULONG unknown : {0ul, 2ul, 44ul, 999ul, 0xFFFFFFFFul})
        EXPECT_EQ(UniMapCtryToLocale(unknown, name, 6), ULS_INVALID) << unknown;
    EXPECT_EQ(UniMapCtryToLocale(49, nullptr, 100), ULS_INVALID);

    // "de_DE" and its terminator are 6 units: one fewer is full and writes nothing.
    const UniChar kUntouched = 0x7777;
    // The size counts units, not bytes. With 5 the letters would fit but not the terminator, so a
    // truncated or unterminated name would show up as a changed first unit.
    for (size_t n : {0u, 1u, 5u}) {
        std::fill(std::begin(name), std::end(name), kUntouched);
        EXPECT_EQ(UniMapCtryToLocale(49, name, n), ULS_BUFFERFULL) << n;
        EXPECT_EQ(name[0], kUntouched) << n;
    }
    // The exact size must succeed, which together with 5 above pins the limit from both sides.
    EXPECT_EQ(UniMapCtryToLocale(49, name, 6), ULS_SUCCESS);
    EXPECT_EQ(fromUni(name), u"de_DE");
}

// What the library does: load LIBUNI and bind the calls by ordinal.
TEST(UnicodeLocale, CallsBindThroughLibuniByOrdinal)
{
    const unitest::Entry entries[] = {OS2_LIBUNI_ORDINALS(UNITEST_ENTRY)};
    HMODULE libuni = 0;
    // Hands back the module handle that the lookups below use and that the end of the test frees.
    unitest::expectEntriesByOrdinal("LIBUNI", entries, &libuni);
    PFN toupper = nullptr;
    // Ordinal 0 asks for a lookup by name; the later calls pass an ordinal and no name.
    ASSERT_EQ(DosQueryProcAddr(libuni, 0, "UniToupper", &toupper), NO_ERROR);
    // U+00E9 is the small e with acute and U+00C9 its capital, so the result shows that the
    // address found is a working function and not merely non-null.
    EXPECT_EQ(reinterpret_cast<decltype(&UniToupper)>(toupper)(0x00E9), 0x00C9);

    // A whole round through the bound entries.
    PFN create, query, freeMem, freeObject;
    ASSERT_EQ(DosQueryProcAddr(libuni, ORD_LIBUNI_UniCreateLocaleObject, nullptr, &create), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(libuni, ORD_LIBUNI_UniQueryLocaleItem, nullptr, &query), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(libuni, ORD_LIBUNI_UniFreeMem, nullptr, &freeMem), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(libuni, ORD_LIBUNI_UniFreeLocaleObject, nullptr, &freeObject), NO_ERROR);
    LocaleObject lobj = nullptr;
    // A PFN says nothing about parameters, so each address is cast back to the type that the
    // header declares for that call. A cast to the wrong entry's type would compile and then pass
    // bad arguments.
    ASSERT_EQ(reinterpret_cast<decltype(&UniCreateLocaleObject)>(create)(UNI_MBS_STRING_POINTER, "de_DE", &lobj),
              ULS_SUCCESS);
    UniChar *value = nullptr;
    ASSERT_EQ(reinterpret_cast<decltype(&UniQueryLocaleItem)>(query)(lobj, LOCI_sMonthName1 + 2, &value),
              ULS_SUCCESS);
    EXPECT_EQ(fromUni(value), u"März");
    EXPECT_EQ(reinterpret_cast<decltype(&UniFreeMem)>(freeMem)(value), ULS_SUCCESS);
    EXPECT_EQ(reinterpret_cast<decltype(&UniFreeLocaleObject)>(freeObject)(lobj), ULS_SUCCESS);
    // Comes last because the bound addresses lie in this module and must not be called once it is
    // released.
    EXPECT_EQ(DosFreeModule(libuni), NO_ERROR);
}

// The instance of these two runs with OS2_COUNTRY=49 and 44 (see
// CMakeLists.txt): the empty name is the country's locale, or en_US for a
// country without one.
TEST(UnicodeLocale, DefaultLocaleIsTheCountrysLocale)
{
    // Needs a process of its own: the country is 49 here, while EveryNameForm expects the same
    // empty name to give en_US.
    Locale l("");
    ASSERT_EQ(l.rc(), ULS_SUCCESS);
    EXPECT_EQ(localeOf(l.get()), "de_DE");
    // A name that starts with "." has no locale part, so it takes the same default and the code
    // page does not affect the choice.
    Locale withCodePage(".IBM-850");
    EXPECT_EQ(localeOf(withCodePage.get()), "de_DE");
}

TEST(UnicodeLocale, DefaultLocaleOfACountryWithoutOneIsEnglish)
{
    // Runs with country 44, which UniMapCtryToLocale refuses in CountriesMapToLocales. Creating
    // the default locale has to succeed all the same.
    Locale l("");
    ASSERT_EQ(l.rc(), ULS_SUCCESS);
    EXPECT_EQ(localeOf(l.get()), "en_US");
}
