// setlocale, the category records, localeconv and nl_langinfo in a
// program of the runtime, one group of checks per word:
//   names      start, category checks, same names, unknown and composite names,
//              strings that keep their address
//   env-numeric, env-all-empty, oldstyle
//              the empty name under the environment the driver gives
//   values     the values of six locales
//   classes    byte and wide classes and case maps
//   codecs     the UTF-8, Unicode-API and none codecs
//   threads    two threads converting through one conversion object
//   fork       a forked child converting and collating as its parent did
// The process code page is IBM-850: there ä is 0x84, Ä 0x8E, ÿ 0x98, ß 0xE1,
// ² 0xFD and Ú 0xE9. In IBM-943 0x82 is a lead byte and 0xB1 is ｱ.
#include <ctype.h>
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <wchar.h>
#include <unistd.h>
#include <wctype.h>

#include <os2.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

constexpr size_t kError = (size_t)-1;
constexpr size_t kIncomplete = (size_t)-2;

#define CHECK_STR(got, want) CHECK_IN((got) && strcmp((got), (want)) == 0, (got) ? (got) : "(null)")

const __libc_localeCTypeFuncs &codec()
{
    return __libc_GLocaleCtype.CtypeFuncs;
}

// mbstowcs and wcstombs through the current codec.
size_t toWide(wchar_t *dst, const char *src, size_t len)
{
    mbstate_t st{};
    return codec().pfnmbsnrtowcs(dst, &src, (size_t)-1, len, &st);
}

size_t toBytes(char *dst, const wchar_t *src, size_t len)
{
    mbstate_t st{};
    return codec().pfnwcsnrtombs(dst, &src, (size_t)-1, len, &st);
}

// ---- Names ------------------------------------------------------------

void checkNames()
{
    CHECK_STR(setlocale(LC_ALL, nullptr), "C");
    CHECK_STR(setlocale(LC_CTYPE, nullptr), "C");
    CHECK_STR(nl_langinfo(CODESET), "US-ASCII");
    CHECK_STR(nl_langinfo(ABDAY_1), "Sun");
    CHECK_STR(nl_langinfo(RADIXCHAR), ".");
    static const nl_item s_aUnknown[] = {0, 50, 54, 66, -1};
    for (nl_item item : s_aUnknown)
        CHECK_STR(nl_langinfo(item), "");
    static const int s_aBadCategories[] = {7, -2};
    for (int iCategory : s_aBadCategories) {
        errno = 0;
        CHECK(setlocale(iCategory, "C") == nullptr && setlocale(iCategory, nullptr) == nullptr);
        CHECK_EQ(errno, EINVAL);
    }

    char *p = setlocale(LC_ALL, "de_DE");
    CHECK_STR(p, "de_DE.IBM-850");
    CHECK(setlocale(LC_ALL, "de_DE.IBM-850") == p);
    CHECK(setlocale(LC_NUMERIC, nullptr) != p && strcmp(setlocale(LC_NUMERIC, nullptr), p) == 0);
    // A name that prints "," and classes ä as a lower-case letter.
    CHECK_STR(nl_langinfo(RADIXCHAR), ",");
    CHECK(islower(0x84) && isalpha(0x84) && !isupper(0x84));

    // Unknown locales, code pages and names too long change nothing.
    static const char *const s_apszBad[] = {"xx_YY", "de_DE.IBM-99999", "LC_CTYPE=ja_JP;LC_TIME=xx_YY;",
                                            "de_DE.IBM-850xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
    for (const char *pszBad : s_apszBad) {
        errno = 0;
        CHECK_IN(setlocale(LC_ALL, pszBad) == nullptr, pszBad);
        CHECK_EQ_IN(errno, EINVAL, pszBad);
        CHECK_STR(setlocale(LC_ALL, nullptr), "de_DE.IBM-850");
        CHECK_STR(setlocale(LC_CTYPE, nullptr), "de_DE.IBM-850");
        CHECK_EQ(MB_CUR_MAX, 1u);
    }

    // A composite name: known segments apply, one that names no category
    // is ignored; the LC_ALL name of mixed categories ends with ";".
    p = setlocale(LC_ALL, "LC_CTYPE=ja_JP.IBM-943;LC_TIME=fr_FR;LC_BOGUS=en_US;");
    static const char kMixed[] = "LC_COLLATE=de_DE.IBM-850;LC_CTYPE=ja_JP.IBM-943;LC_NUMERIC=de_DE.IBM-850;"
                                 "LC_MONETARY=de_DE.IBM-850;LC_TIME=fr_FR.IBM-850;LC_MESSAGES=de_DE.IBM-850;";
    CHECK_STR(p, kMixed);
    CHECK_STR(setlocale(LC_CTYPE, nullptr), "ja_JP.IBM-943");
    CHECK_STR(setlocale(LC_TIME, nullptr), "fr_FR.IBM-850");
    CHECK_STR(nl_langinfo(ABMON_3), "mars");
    CHECK_EQ(MB_CUR_MAX, 2u);
    // The composite name sets the same categories again from C.
    char szMixed[sizeof kMixed];
    strcpy(szMixed, p);
    CHECK_STR(setlocale(LC_ALL, "C"), "C");
    CHECK_EQ(__libc_GLocaleWCtype.uMask, 0xFFFFFF80u);
    CHECK_STR(setlocale(LC_ALL, szMixed), kMixed);
    CHECK_STR(setlocale(LC_ALL, "LC_ALL=en_US;LC_NUMERIC=de_DE;"),
              "LC_COLLATE=en_US.IBM-850;LC_CTYPE=en_US.IBM-850;LC_NUMERIC=de_DE.IBM-850;"
              "LC_MONETARY=en_US.IBM-850;LC_TIME=en_US.IBM-850;LC_MESSAGES=en_US.IBM-850;");

    // Unchanged strings keep their address, changed ones follow.
    CHECK_STR(setlocale(LC_ALL, "de_DE"), "de_DE.IBM-850");
    struct lconv *plc = localeconv();
    const char *pszPoint = plc->decimal_point;
    CHECK_STR(plc->int_curr_symbol, "EUR ");
    CHECK_STR(setlocale(LC_ALL, "de_DE@euro"), "de_DE.IBM-850@euro");
    CHECK(localeconv() == plc && plc->decimal_point == pszPoint);
    CHECK_STR(plc->decimal_point, ",");
    CHECK_STR(plc->int_curr_symbol, "EUR");
    CHECK_STR(plc->currency_symbol, "EUR");
    CHECK_EQ(plc->frac_digits, 2);
    CHECK_EQ(plc->int_p_cs_precedes, plc->p_cs_precedes);
    // Back to C: the constants, every char field 127.
    CHECK_STR(setlocale(LC_ALL, "POSIX"), "POSIX");
    CHECK_STR(plc->decimal_point, ".");
    CHECK_STR(plc->int_curr_symbol, "");
    CHECK_EQ(plc->int_n_sign_posn, 127);
    CHECK_STR(nl_langinfo(YESEXPR), "^[yY]");
    CHECK_EQ(__libc_GLocaleWCtype.uMask, 0xFFFFFF80u);
    CHECK(memcmp(&__libc_GLocaleCtype, &__libc_GLocaleCtypeDefault, sizeof __libc_GLocaleCtype) == 0);
}

// The code set names of the Unicode API.
void checkTranslate()
{
    static const struct {
        const char *pszName, *pszWant;
    } s_aCases[] = {
        {"cp1252", "IBM-1252"}, {"CP850", "IBM-850"},   {"iso-8859-15", "ISO8859-15"}, {"UTF8", "IBM-1208"},
        {"utf-8", "utf-8"},     {"EUC-JP", "IBM-954"}, {"SYSTEM", ""},                {"UCS-2LE", "IBM-1200@endian=little"},
        {"ASCII", "IBM-367"},   {"IBM-943", "IBM-943"},
    };
    for (const auto &c : s_aCases) {
        UniChar auc[64];
        CHECK_EQ_IN(__libc_TranslateCodepage(c.pszName, auc, 64), 0, c.pszName);
        char sz[64];
        unsigned i = 0;
        while ((sz[i] = (char)auc[i]) != 0)
            ++i;
        CHECK_STR(sz, c.pszWant);
    }
    // The terminator must fit too.
    UniChar auc[9];
    CHECK_EQ(__libc_TranslateCodepage("IBM-1252", auc, 9), 0);
    CHECK_EQ(__libc_TranslateCodepage("IBM-12520", auc, 9), -1);
    CHECK_EQ(__libc_TranslateCodepage("UCS-2BE", auc, 9), -1);
}

// ---- The environment --------------------------------------------------

// LANG=de_DE LC_NUMERIC=fr_FR, LC_ALL unset.
void checkEnvNumeric()
{
    CHECK_STR(setlocale(LC_NUMERIC, ""), "fr_FR.IBM-850");
    CHECK_STR(localeconv()->decimal_point, ",");
    CHECK_STR(localeconv()->thousands_sep, "\xFF");
    CHECK_STR(localeconv()->int_curr_symbol, "");
    CHECK_STR(setlocale(LC_MONETARY, nullptr), "C");
    CHECK_STR(setlocale(LC_MONETARY, ""), "de_DE.IBM-850");
    CHECK_STR(localeconv()->int_curr_symbol, "EUR ");
    // LC_ALL "" takes LANG, and each category its own variable when set.
    CHECK_STR(setlocale(LC_ALL, ""), "LC_COLLATE=de_DE.IBM-850;LC_CTYPE=de_DE.IBM-850;LC_NUMERIC=fr_FR.IBM-850;"
                                     "LC_MONETARY=de_DE.IBM-850;LC_TIME=de_DE.IBM-850;LC_MESSAGES=de_DE.IBM-850;");
}

// LC_ALL= (set, empty) LC_TIME=fr_FR LANG=de_DE: the empty value is the
// name, so categories without a variable take the default locale of the
// instance (en_US).
void checkEnvAllEmpty()
{
    setlocale(LC_ALL, "");
    CHECK_STR(setlocale(LC_TIME, nullptr), "fr_FR.IBM-850");
    CHECK_STR(setlocale(LC_NUMERIC, nullptr), ".IBM-850");
    CHECK_STR(nl_langinfo(ABMON_3), "mars");
    CHECK_STR(nl_langinfo(D_FMT), "%d/%m/%Y");
    CHECK_STR(localeconv()->thousands_sep, ",");
}

// LIBC_SETLOCALE_OLDSTYLE set, no LANG, country 49.
void checkOldStyle()
{
    CHECK_STR(setlocale(LC_ALL, ""), "de_DE.IBM-850");
    CHECK_STR(nl_langinfo(RADIXCHAR), ",");
}

// ---- Values of six locales ----------------------------------------------

void checkValues()
{
    static const struct {
        const char *pszSet, *pszName;
        unsigned cbMax, uMask;
        const char *pszRadix, *pszThousands, *pszCodeset, *pszMar, *pszDateFmt, *pszGrouping;
    } s_aCases[] = {
        {"C", "C", 1, 0xFFFFFF80, ".", "", "US-ASCII", "Mar", "%m/%d/%y", ""},
        {"en_US", "en_US.IBM-850", 1, 0xFFFFFF00, ".", ",", "IBM-850", "Mar", "%m/%d/%Y", "\3\3"},
        {"de_DE", "de_DE.IBM-850", 1, 0xFFFFFF00, ",", ".", "IBM-850", "M\x84r", "%d.%m.%Y", "\3"},
        {"fr_FR.CP1252", "fr_FR.IBM-1252", 1, 0xFFFFFF00, ",", "\xA0", "IBM-1252", "mars", "%d/%m/%Y", "\3"},
        {"ja_JP.IBM-943", "ja_JP.IBM-943", 2, 0xFFFFFF00, ".", ",", "IBM-943", "3\x8C\x8E", "%Y/%m/%d", "\3"},
        {"de_DE.UTF-8", "de_DE.UTF-8", 3, 0xFFFFFF00, ",", ".", "UTF-8", "M\xC3\xA4r", "%d.%m.%Y", "\3"},
    };
    for (const auto &c : s_aCases) {
        CHECK_STR(setlocale(LC_ALL, c.pszSet), c.pszName);
        CHECK_EQ_IN(MB_CUR_MAX, c.cbMax, c.pszSet);
        CHECK_EQ_IN(__libc_GLocaleWCtype.uMask, c.uMask, c.pszSet);
        CHECK_STR(nl_langinfo(RADIXCHAR), c.pszRadix);
        CHECK_STR(nl_langinfo(THOUSEP), c.pszThousands);
        CHECK_STR(nl_langinfo(CODESET), c.pszCodeset);
        CHECK_STR(nl_langinfo(ABMON_3), c.pszMar);
        CHECK_STR(nl_langinfo(D_FMT), c.pszDateFmt);
        CHECK_STR(localeconv()->grouping, c.pszGrouping);
    }
    // The codecs by encoding scheme.
    CHECK(codec().pfnmbrtowc == _UTF8_mbrtowc);
    setlocale(LC_CTYPE, "de_DE");
    CHECK(codec().pfnmbrtowc == libuni_mbrtowc);
    setlocale(LC_CTYPE, "C");
    CHECK(codec().pfnmbrtowc == __libc_locale_none_mbrtowc);
}

// ---- Classes --------------------------------------------------------

void checkByteClasses()
{
    // C: EOF, out-of-range values and the upper half have no class.
    CHECK(!isalpha(-1) && !(isalpha)(-1) && toupper(-1) == -1 && (toupper)(300) == 300);
    CHECK(!isalpha((signed char)0xE9) && toupper(0xE9) == 0xE9);
    CHECK(towupper(0xE9) == 0xE9 && !iswalpha(0xE9) && wcwidth(0xE9) == -1);
    CHECK(digittoint('f') == 15 && digittoint('g') == 0 && digittoint('7') == 7);
    CHECK(_tolower('A') == 'a' && (_toupper)('q') == 'Q' && toascii(0xC1) == 0x41 && isascii(0x7F) && !isascii(0x80));
    CHECK(wctype("symbol") == 0x200000u && iswctype('+', wctype("symbol")) && !iswctype('a', wctype("symbol")));
    CHECK(wctype("Alpha") == 0 && wctype("alph") == 0 && wctype("alphas") == 0 && wctype("rune") == 0xFFFFFF00u);
    CHECK(wctype("alnum") == 0x10400u && wctype("xdigit") == 0x8000u && wctype("ideogram") == 0x400000u);

    static const struct {
        const char *pszLocale;
        unsigned char b;
        unsigned uClass, uUpper, uLower, uUnicode, cbChar;
    } s_aCases[] = {
        {"de_DE", 0x84, 0xF0200, 0x8E, 0x84, 0xE4, 1},  // ä
        {"de_DE", 0x8E, 0xF0100, 0x8E, 0x84, 0xC4, 1},  // Ä
        {"de_DE", 0x98, 0xF0200, 0x98, 0x98, 0xFF, 1},  // ÿ: Ÿ is not in IBM-850
        {"de_DE", 0xE1, 0xF0200, 0xE1, 0xE1, 0xDF, 1},  // ß has no upper case
        {"de_DE", 0xFD, 0x1C1000, 0xFD, 0xFD, 0xB2, 1}, // ²: a number, no digit
        {"ja_JP.IBM-943", 0x82, 0, 0x82, 0x82, 0xFFFF, 2},
        {"ja_JP.IBM-943", 0xB1, 0xF0000, 0xB1, 0xB1, 0xFF71, 1},
    };
    for (const auto &c : s_aCases) {
        setlocale(LC_CTYPE, c.pszLocale);
        const __libc_LocaleCtype &ct = __libc_GLocaleCtype;
        CHECK_EQ_IN(ct.aufType[c.b], c.uClass, c.pszLocale);
        CHECK_EQ_IN(toupper(c.b), c.uUpper, c.pszLocale);
        CHECK_EQ_IN((tolower)(c.b), c.uLower, c.pszLocale);
        CHECK_EQ_IN(ct.aucUnicode[c.b], c.uUnicode, c.pszLocale);
        CHECK_EQ_IN(__libc_localeCharLength(ct.au2MBCSPrefixs, c.b), c.cbChar, c.pszLocale);
        CHECK_EQ_IN(isalpha(c.b), (c.uClass & 0x10000) != 0, c.pszLocale);
        CHECK_EQ_IN(isalpha((signed char)c.b), (c.uClass & 0x10000) != 0, c.pszLocale);
    }

    setlocale(LC_ALL, "de_DE");
    CHECK(isalpha((signed char)0xE9) && isupper(0xE9) && tolower(0xE9) == 0xA3);
    CHECK(__isctype('a', 0x200) && !__isctype(0x84, 0x200) && !__isctype(256, ~0u));
    for (int c = -128; c < 256; ++c) {
        CHECK_EQ(isnumber(c), isdigit(c));
        CHECK_EQ((isnumber)(c), (isdigit)(c));
        CHECK_EQ((isalnum)(c), isalnum(c));
        CHECK_EQ((isxdigit)(c), ishexnumber(c));
    }
    CHECK(towupper(0xE9) == 0xC9 && towupper(0xFF) == 0x178 && towupper(0xDF) == 0xDF && towlower(0x178) == 0xFF);
    CHECK(iswpunct(0xA0) && iswgraph(0xA0) && !iswspace(0xA0));
    CHECK(wcwidth(0x4E00) == 2 && wcwidth(0x301) == 0 && wcwidth('a') == 1 && wcwidth(0) == 0 && wcwidth(7) == -1);
    CHECK(wcwidth(0x200B) == 0 && wcwidth(0xFF21) == 2 && wcwidth(0xFF71) == 1);
    CHECK(iswideogram(0x4E00) && isideogram(0x41) == 0 && iswnumber('5') && !iswnumber(0x2167));
    CHECK(iswalpha(0x3B1) && towupper(0x3B1) == 0x391 && towlower(0x10000 | 'A') == 'a');
    CHECK(iswascii(0x7F) && !iswascii(0x80) && iswrune(0x4E00) && !iswrune(0xFFFF));
    CHECK(digittoint('A') == 10 && digittoint(0x84) == 0);

    // The wide tables agree with the Unicode API.
    for (unsigned c = 0; c < 0x100; ++c) {
        CHECK_EQ(__libc_GLocaleWCtype.aufType[c], ___wctype(c));
        CHECK_EQ(__libc_GLocaleWCtype.awcUpper[c], UniToupper((UniChar)c));
        CHECK_EQ(__libc_GLocaleWCtype.awcLower[c], UniTolower((UniChar)c));
    }
    // Every character of a single-byte code page converts back to its byte.
    static const char *const s_apszSingleByte[] = {"de_DE.IBM-850", "fr_FR.CP1252", "fr_FR.ISO-8859-15"};
    for (const char *pszLocale : s_apszSingleByte) {
        CHECK_IN(setlocale(LC_CTYPE, pszLocale) != nullptr, pszLocale);
        for (unsigned b = 0; b < 256; ++b) {
            const char ch = (char)b;
            wchar_t wc = 0;
            mbstate_t st{};
            const size_t cb = codec().pfnmbrtowc(&wc, &ch, 1, &st);
            CHECK_EQ_IN(cb, b ? 1u : 0u, pszLocale);
            if (wc == 0xFFFF)
                continue;
            char out[4] = {1, 1, 1, 1};
            CHECK_EQ_IN(codec().pfnwcrtomb(out, wc, &st), 1u, pszLocale);
            CHECK_EQ_IN((unsigned char)out[0], b, pszLocale);
        }
    }
    setlocale(LC_COLLATE, "de_DE");
    CHECK(strcoll("\x84", "b") < 0 && strcoll("a", "\x84") < 0 && strcoll("z", "\x84") > 0);
    CHECK(__collate_range_cmp(0x84, 'b') < 0 && __collate_range_cmp('b', 'b') == 0);
}

// ---- Codecs -------------------------------------------------------------

struct Utf8Case {
    const char *psz;
    size_t cb;
    size_t want;         // result of a whole call
    unsigned wc;
};

void checkUtf8()
{
    CHECK(setlocale(LC_CTYPE, "en_US.UTF-8") != nullptr);
    const __libc_localeCTypeFuncs &f = codec();
    static const Utf8Case s_aCases[] = {
        {"\xC0\x80", 2, kError, 0},      {"\xE2\x82\xAC", 3, 3, 0x20AC},  {"\xF0\x9F\x98\x80", 4, 4, 0xFFFF},
        {"\x80", 1, kError, 0},          {"\xFE", 1, kError, 0},          {"\xFF", 1, kError, 0},
        {"\xF0\x80\x80\xAF", 4, kError, 0}, {"\xF8\x80\x80\x80\xAF", 5, kError, 0},
        {"\xFC\x80\x80\x80\x80\xAF", 6, kError, 0}, {"\xF8\x88\x80\x80\x80", 5, 5, 0xFFFF},
        {"\xE0\x80\xAF", 3, kError, 0},  {"\xC3\xA9", 2, 2, 0xE9},        {"\xED\xA0\x80", 3, 3, 0xD800},
        {"\xEF\xBF\xBF", 3, 3, 0xFFFF},  {"\xE2\x41", 2, kError, 0},      {"a", 1, 1, 'a'},
    };
    for (const Utf8Case &c : s_aCases) {
        // Whole, then split at every position: fed in two pieces, the second
        // call gives the whole result (less the bytes of the first).
        for (size_t cut = 0; cut < c.cb; ++cut) {
            mbstate_t st{};
            wchar_t wc = 0x5555;
            size_t r = cut ? f.pfnmbrtowc(&wc, c.psz, cut, &st) : kIncomplete;
            if (r == kError) {
                CHECK_EQ_IN(c.want, kError, c.psz);
                continue;
            }
            CHECK_EQ_IN(r, kIncomplete, c.psz);
            errno = 0;
            r = f.pfnmbrtowc(&wc, c.psz + cut, c.cb - cut, &st);
            if (c.want == kError) {
                CHECK_EQ_IN(r, kError, c.psz);
                CHECK_EQ_IN(errno, EILSEQ, c.psz);
                continue;
            }
            CHECK_EQ_IN(r, c.want - cut, c.psz);
            CHECK_EQ_IN(wc, c.wc, c.psz);
            CHECK_IN(f.pfnmbsinit(&st), c.psz);
        }
    }
    // Byte by byte, the state carries everything: F0 80 80 AF is no '/'.
    mbstate_t st{};
    wchar_t wc;
    CHECK_EQ(f.pfnmbrtowc(&wc, "\xF0", 1, &st), kIncomplete);
    CHECK(!f.pfnmbsinit(&st));
    CHECK_EQ(f.pfnmbrtowc(&wc, "\x80", 1, &st), kIncomplete);
    CHECK_EQ(f.pfnmbrtowc(&wc, "\x80", 1, &st), kIncomplete);
    CHECK_EQ(f.pfnmbrtowc(&wc, "\xAF", 1, &st), kError);
    CHECK(f.pfnmbsinit(&st));
    CHECK_EQ(f.pfnmbrtowc(&wc, nullptr, 0, &st), 0u);
    CHECK_EQ(f.pfnmbrtowc(&wc, "x", 0, &st), kIncomplete);
    // Writing: at most three bytes.
    char ab[4] = {};
    CHECK_EQ(f.pfnwcrtomb(ab, 0xFFFF, &st), 3u);
    CHECK(memcmp(ab, "\xEF\xBF\xBF", 3) == 0);
    CHECK_EQ(f.pfnwcrtomb(ab, 0xE9, &st), 2u);
    CHECK_EQ(f.pfnwcrtomb(nullptr, 0xE9, &st), 1u);

    // Strings: counting, converting, a cut-off end, an error position.
    static const char kText[] = "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80z";
    wchar_t awc[16];
    CHECK_EQ(toWide(nullptr, kText, 0), 5u);
    CHECK_EQ(toWide(awc, kText, 16), 5u);
    CHECK(awc[0] == 'a' && awc[1] == 0xE9 && awc[2] == 0x20AC && awc[3] == 0x4E00 && awc[4] == 'z' && !awc[5]);
    char out[32];
    CHECK_EQ(toBytes(nullptr, awc, 0), sizeof kText - 1);
    CHECK_EQ(toBytes(out, awc, sizeof out), sizeof kText - 1);
    CHECK_STR(out, kText);
    // Only whole characters at the end of the output.
    const wchar_t *pwc = awc;
    mbstate_t stOut{};
    CHECK_EQ(f.pfnwcsnrtombs(out, &pwc, 16, 5, &stOut), 3u);
    CHECK(pwc == awc + 2);
    const char *psz = kText;
    mbstate_t stIn{};
    CHECK_EQ(f.pfnmbsnrtowcs(awc, &psz, 5, 16, &stIn), 2u);   // a, é, and E2 82 pending
    CHECK(psz == kText + 5 && !f.pfnmbsinit(&stIn));
    CHECK_EQ(f.pfnmbsnrtowcs(awc, &psz, 1, 16, &stIn), 1u);
    CHECK(awc[0] == 0x20AC);
    psz = "ab\xFFz";
    stIn = mbstate_t{};
    CHECK_EQ(f.pfnmbsnrtowcs(awc, &psz, 10, 16, &stIn), kError);
    CHECK_STR(psz, "\xFFz");
}

// One wide character through mbrtowc and wcrtomb of the current codec.
void roundTrip(const char *pszLocale, const char *pszBytes, size_t cb, wchar_t wcWant)
{
    CHECK_IN(setlocale(LC_CTYPE, pszLocale) != nullptr, pszLocale);
    mbstate_t st{};
    wchar_t wc = 0;
    CHECK_EQ_IN(codec().pfnmbrtowc(&wc, pszBytes, cb, &st), cb, pszLocale);
    CHECK_EQ_IN(wc, wcWant, pszLocale);
    char ab[8];
    CHECK_EQ_IN(codec().pfnwcrtomb(ab, wc, &st), cb, pszLocale);
    CHECK_IN(memcmp(ab, pszBytes, cb) == 0, pszLocale);
}

void checkCodecs()
{
    // C: bytes are characters below 256.
    char ab[8];
    errno = 0;
    CHECK_EQ(codec().pfnwcrtomb(ab, 0x100, nullptr), kError);
    CHECK_EQ(errno, EILSEQ);
    CHECK_EQ(codec().pfnwcrtomb(ab, 0xE9, nullptr), 1u);
    CHECK_EQ((unsigned char)ab[0], 0xE9u);

    roundTrip("de_DE", "\x84", 1, 0xE4);
    roundTrip("ja_JP.IBM-943", "\x88\xEA", 2, 0x4E00);
    roundTrip("ja_JP.IBM-954", "\xB0\xEC", 2, 0x4E00);
    roundTrip("ja_JP.EUC-JP", "\x8E\xB1", 2, 0xFF71);
    roundTrip("de_DE.UTF-8", "\xE4\xB8\x80", 3, 0x4E00);
    roundTrip("de_DE.UCS-2BE", "\x4E\x00", 2, 0x4E00);

    // Double-byte: two double-byte characters and one byte are three.
    setlocale(LC_CTYPE, "ja_JP.IBM-943");
    const char kText[] = "\x88\xEA\x82\xA0z";
    wchar_t awc[8];
    CHECK_EQ(toWide(nullptr, kText, 0), 3u);
    CHECK_EQ(toWide(awc, kText, 8), 3u);
    CHECK(awc[0] == 0x4E00 && awc[1] == 0x3042 && awc[2] == 'z' && awc[3] == 0);
    char out[16];
    CHECK_EQ(toBytes(out, awc, sizeof out), 5u);
    CHECK_STR(out, kText);
    // A run cut inside its last character keeps that character's first byte.
    const char *psz = kText;
    mbstate_t stRun{};
    CHECK_EQ(codec().pfnmbsnrtowcs(awc, &psz, 3, 8, &stRun), 1u);
    CHECK(psz == kText + 3 && !codec().pfnmbsinit(&stRun));
    CHECK_EQ(codec().pfnmbsnrtowcs(awc + 1, &psz, 2, 8, &stRun), 2u);
    CHECK(awc[0] == 0x4E00 && awc[1] == 0x3042 && awc[2] == 'z' && psz == kText + 5);
    // Only whole characters at the end of the output.
    const wchar_t *pwcOut = awc;
    mbstate_t stOut{};
    CHECK_EQ(codec().pfnwcsnrtombs(out, &pwcOut, 3, 3, &stOut), 2u);
    CHECK(pwcOut == awc + 1);
    // A character the code page lacks fails; nothing is substituted.
    errno = 0;
    CHECK_EQ(codec().pfnwcrtomb(out, 0x00E4, nullptr), kError);
    CHECK_EQ(errno, EILSEQ);
    const wchar_t awcBad[] = {'a', 0x0100, 0};
    const wchar_t *pwc = awcBad;
    mbstate_t st{};
    CHECK_EQ(codec().pfnwcsnrtombs(out, &pwc, 3, sizeof out, &st), kError);
    CHECK(pwc == awcBad + 1);
    // A lead byte at the end of the input waits for its second byte.
    st = mbstate_t{};
    wchar_t wc;
    CHECK_EQ(codec().pfnmbrtowc(&wc, "\x88", 1, &st), kIncomplete);
    CHECK(!codec().pfnmbsinit(&st));
    CHECK_EQ(codec().pfnmbrtowc(&wc, "\xEA", 1, &st), 1u);
    CHECK(wc == 0x4E00 && codec().pfnmbsinit(&st));
    // In IBM-1252 the bytes without a character give 0xFFFF.
    setlocale(LC_CTYPE, "fr_FR.CP1252");
    CHECK_EQ(codec().pfnmbrtowc(&wc, "\x81", 1, nullptr), 1u);
    CHECK_EQ(wc, 0xFFFF);
    CHECK_EQ(codec().pfnwcrtomb(out, 0x20AC, nullptr), 1u);
    CHECK_EQ((unsigned char)out[0], 0x80u);
}

// ---- Threads ----------------------------------------------------------

const char kJapanese[] = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67 abc \x88\xEA";
constexpr unsigned kRounds = 20000;
volatile ULONG gcMismatches;

void APIENTRY convertRounds(ULONG)
{
    wchar_t awcWant[64], awc[64];
    char ach[64];
    const size_t cwc = toWide(awcWant, kJapanese, 64);
    for (unsigned i = 0; i < kRounds; ++i) {
        mbstate_t st{};
        const char *psz = kJapanese;
        // The slow path: each character through the conversion object.
        size_t n = 0;
        while (*psz) {
            const size_t cb = libuni_mbrtowc(&awc[n++], psz, 8, &st);
            if (cb == kError || cb == kIncomplete)
                break;
            psz += cb;
        }
        const size_t cb = toBytes(ach, awcWant, sizeof ach);
        if (n != cwc || memcmp(awc, awcWant, cwc * sizeof(wchar_t)) != 0 || cb != sizeof kJapanese - 1 ||
            memcmp(ach, kJapanese, cb) != 0)
            __atomic_add_fetch(&gcMismatches, 1, __ATOMIC_SEQ_CST);
    }
}

void checkThreads()
{
    CHECK(setlocale(LC_ALL, "ja_JP.IBM-943") != nullptr);
    TID aTids[2];
    for (TID &tid : aTids)
        CHECK_EQ(DosCreateThread(&tid, convertRounds, 0, 0, 0x10000), 0u);
    for (TID &tid : aTids)
        DosWaitThread(&tid, DCWW_WAIT);
    CHECK_EQ(gcMismatches, 0u);
}

// ---- Fork -------------------------------------------------------------

// The Japanese text through the conversion object, character by
// character, and the order of words that differ in accents and case.
struct Results {
    wchar_t awc[32];
    size_t cwc;
    int aiOrder[6];
};

Results convertAndCollate()
{
    Results r{};
    mbstate_t st{};
    for (const char *psz = kJapanese; *psz && r.cwc < 32;) {
        const size_t cb = libuni_mbrtowc(&r.awc[r.cwc++], psz, 8, &st);
        if (cb == kError || cb == kIncomplete)
            break;
        psz += cb;
    }
    static const char *const s_apszWords[] = {"\xC3\xA4pfel", "Apfel", "apfel", "Zebra", "\xC3\xA9t\xC3\xA9", "ete"};
    for (int i = 0; i < 6; ++i)
        r.aiOrder[i] = sign(strcoll(s_apszWords[i], s_apszWords[(i + 1) % 6]));
    return r;
}

void checkFork()
{
    CHECK(setlocale(LC_ALL, "LC_CTYPE=ja_JP.IBM-943;LC_COLLATE=de_DE.UTF-8;") != nullptr);
    CHECK(__libc_GLocaleCtype.uobj != nullptr && __libc_gLocaleCollate.lobj != nullptr);
    const Results want = convertAndCollate();
    CHECK_EQ(want.cwc, 14u);
    const int pid = fork();
    if (pid == 0) {
        const Results got = convertAndCollate();
        DosExit(EXIT_PROCESS, memcmp(&got, &want, sizeof got) == 0 ? 0 : 1);
    }
    CHECK(pid > 0);
    // The wait thread collects the forked child.
    int iStatus = -1;
    CHECK_EQ(waitpid(pid, &iStatus, 0), pid);
    CHECK(WIFEXITED(iStatus));
    CHECK_EQ(WEXITSTATUS(iStatus), 0);
}

const CheckGroup kGroups[] = {
    {"names", checkNames},         {"translate", checkTranslate}, {"env-numeric", checkEnvNumeric},
    {"env-all-empty", checkEnvAllEmpty}, {"oldstyle", checkOldStyle}, {"values", checkValues},
    {"classes", checkByteClasses}, {"utf8", checkUtf8},           {"codecs", checkCodecs},
    {"threads", checkThreads},     {"fork", checkFork},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
