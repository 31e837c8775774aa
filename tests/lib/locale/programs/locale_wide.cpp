// The wide-character front ends in a program of the runtime, one group of
// checks per word:
//   bytes      btowc, wctob, mblen, wctomb, wctrans and towctrans
//   strings    the whole-string and restartable conversions, their own
//              states, and the generic loops against the codecs' own forms
//   numbers    the wcsto* family
//   time       wcsftime
// In IBM-850 (de_DE) ä is 0x84 and Ä 0x8E; the code page has no €.
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <wctype.h>

#include <os2.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

constexpr int EOF = -1;
constexpr size_t kError = (size_t)-1;
constexpr size_t kIncomplete = (size_t)-2;
const char *const kLocales[] = {"C", "de_DE", "de_DE.UTF-8"};

void use(const char *pszLocale)
{
    CHECK_IN(setlocale(LC_ALL, pszLocale) != nullptr, pszLocale);
}

// ---- Bytes ------------------------------------------------------------

void checkBytes()
{
    for (const char *pszLocale : kLocales) {
        use(pszLocale);
        CHECK_EQ_IN(mblen(nullptr, 0), 0, pszLocale);
        CHECK_EQ_IN(mbtowc(nullptr, nullptr, 0), 0, pszLocale);
        CHECK_EQ_IN(wctomb(nullptr, L'a'), 0, pszLocale);
        CHECK_EQ_IN(btowc(EOF), WEOF, pszLocale);
        CHECK_EQ_IN(btowc('A'), L'A', pszLocale);
        CHECK_EQ_IN(btowc(0), 0, pszLocale);
        CHECK_EQ_IN(wctob(WEOF), EOF, pszLocale);
        CHECK_EQ_IN(wctob(L'z'), 'z', pszLocale);
        // A value beyond the 16-bit units is no character, not the unit
        // its low half names.
        CHECK_EQ_IN(wctob(0x10041), EOF, pszLocale);
        CHECK_EQ_IN(wctob(0x20ac), EOF, pszLocale);
        CHECK_EQ_IN(mblen("", 1), 0, pszLocale);
        CHECK_EQ_IN(mblen("ab", 2), 1, pszLocale);
    }

    use("C");
    CHECK_EQ(btowc(0x80), 0x80u);
    CHECK_EQ(wctob(0x80), 0x80);
    CHECK_EQ(wctob(0x100), EOF);
    use("de_DE");
    CHECK_EQ(btowc(0x84), 0xe4u);
    CHECK_EQ(wctob(0xc4), 0x8e);
    use("de_DE.UTF-8");
    CHECK_EQ(MB_CUR_MAX, 3u);
    CHECK_EQ(btowc(0xc3), WEOF);   // a lead byte alone
    CHECK_EQ(btowc(0xa4), WEOF);
    CHECK_EQ(wctob(0xe4), EOF);    // two bytes
    CHECK_EQ(mblen("\xE2\x82\xAC", 3), 3);
    CHECK_EQ(mblen("\xE2\x82", 2), -1);
    CHECK_EQ(mblen(nullptr, 0), 0);
    CHECK_EQ(mblen("\xFF", 1), -1);
    CHECK_EQ(mblen(nullptr, 0), 0);
    wchar_t wc = 0;
    CHECK_EQ(mbtowc(&wc, "\xC3\xA4z", 3), 2);
    CHECK_EQ(wc, 0xe4u);
    char ach[8] = {};
    CHECK_EQ(wctomb(ach, 0x20ac), 3);
    CHECK(memcmp(ach, "\xE2\x82\xAC", 3) == 0);

    CHECK_EQ(wctrans("tolower"), 1);
    CHECK_EQ(wctrans("toupper"), 2);
    errno = 0;
    CHECK_EQ(wctrans("totitle"), 0);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(towctrans(L'a', 2), L'A');
    CHECK_EQ(towctrans(0xc4, 1), 0xe4u);
    errno = 0;
    CHECK_EQ(towctrans(L'a', 3), L'a');
    CHECK_EQ(errno, EINVAL);
}

// ---- Strings ----------------------------------------------------------

// The generic loops give what the codec's own string forms give, for every
// output limit from 0 to past the end.
void compareLoops(const char *pszLocale, const char *psz, const wchar_t *pwsz)
{
    use(pszLocale);
    const __libc_localeCTypeFuncs &codec = __libc_GLocaleCtype.CtypeFuncs;
    for (size_t len = 0; len <= 12; ++len) {
        wchar_t awcGot[16] = {}, awcWant[16] = {};
        const char *pGot = psz, *pWant = psz;
        mbstate_t stGot{}, stWant{};
        CHECK_EQ_IN(__mbsnrtowcs_std(awcGot, &pGot, (size_t)-1, len, &stGot),
                    codec.pfnmbsnrtowcs(awcWant, &pWant, (size_t)-1, len, &stWant), pszLocale);
        CHECK_IN(pGot == pWant && memcmp(awcGot, awcWant, sizeof awcGot) == 0, pszLocale);

        char achGot[16] = {}, achWant[16] = {};
        const wchar_t *pwGot = pwsz, *pwWant = pwsz;
        CHECK_EQ_IN(__wcsnrtombs_std(achGot, &pwGot, (size_t)-1, len, &stGot),
                    codec.pfnwcsnrtombs(achWant, &pwWant, (size_t)-1, len, &stWant), pszLocale);
        CHECK_IN(pwGot == pwWant && memcmp(achGot, achWant, sizeof achGot) == 0, pszLocale);
    }
    mbstate_t st{};
    const char *p = psz;
    CHECK_EQ_IN(__mbsnrtowcs_std(nullptr, &p, (size_t)-1, 0, &st), mbstowcs(nullptr, psz, 0), pszLocale);
    const wchar_t *pw = pwsz;
    CHECK_EQ_IN(__wcsnrtombs_std(nullptr, &pw, (size_t)-1, 0, &st), wcstombs(nullptr, pwsz, 0), pszLocale);
}

void checkStrings()
{
    use("de_DE.UTF-8");
    wchar_t awc[8] = {};
    CHECK_EQ(mbstowcs(nullptr, "a\xC3\xA4x\xE2\x82\xAC", 0), 4u);
    CHECK_EQ(mbstowcs(awc, "a\xC3\xA4x\xE2\x82\xAC", 8), 4u);
    CHECK(awc[0] == L'a' && awc[1] == 0xe4 && awc[2] == L'x' && awc[3] == 0x20ac && awc[4] == 0);
    CHECK_EQ(mbstowcs(awc, "a\xFF", 8), kError);
    char ach[8];
    CHECK_EQ(wcstombs(nullptr, L"a\u00e4\u20ac", 0), 6u);
    memset(ach, 'z', sizeof ach);
    CHECK_EQ(wcstombs(ach, L"a\u00e4\u20ac", 3), 3u);      // ä fits, € does not
    CHECK(memcmp(ach, "a\xC3\xA4z", 4) == 0);
    CHECK_EQ(wcstombs(ach, L"a\u00e4", 2), 1u);

    // Each restartable function keeps its own state when given none: a
    // character split over mbrtowc calls is finished there while mbrlen,
    // in its own initial state, sees a stray continuation byte.
    wchar_t wc = 0;
    CHECK_EQ(mbrtowc(&wc, "\xE2", 1, nullptr), kIncomplete);
    CHECK_EQ(mbrlen("\x82", 1, nullptr), kError);
    CHECK_EQ(mbrtowc(&wc, "\x82", 1, nullptr), kIncomplete);
    CHECK_EQ(mbrtowc(&wc, "\xAC", 1, nullptr), 1u);
    CHECK_EQ(wc, 0x20acu);
    CHECK(mbsinit(nullptr) != 0);
    CHECK_EQ(wcrtomb(ach, 0x20ac, nullptr), 3u);
    CHECK_EQ(wcrtomb(nullptr, 0x20ac, nullptr), 1u);

    // A byte limit inside a character: the part waits in the state.
    mbstate_t st{};
    const char *psz = "a\xE2\x82\xAC" "b";
    const char *p = psz;
    CHECK_EQ(mbsnrtowcs(awc, &p, 2, 8, &st), 1u);
    CHECK(p == psz + 2 && !mbsinit(&st));
    CHECK_EQ(mbsnrtowcs(awc, &p, 2, 8, &st), 1u);
    CHECK(p == psz + 4 && awc[0] == 0x20ac && mbsinit(&st));
    CHECK_EQ(mbsrtowcs(awc, &p, 8, nullptr), 1u);
    CHECK(p == nullptr && awc[0] == L'b' && awc[1] == 0);
    p = psz;
    CHECK_EQ(mbsrtowcs(awc, &p, 1, nullptr), 1u);
    CHECK(p == psz + 1);

    const wchar_t *pwsz = L"a\u20acb";
    const wchar_t *pw = pwsz;
    CHECK_EQ(wcsnrtombs(ach, &pw, 2, 8, nullptr), 4u);
    CHECK(pw == pwsz + 2);
    CHECK_EQ(wcsrtombs(ach, &pw, 8, nullptr), 1u);
    CHECK(pw == nullptr && strcmp(ach, "b") == 0);
    static const wchar_t s_awcHalf[] = {0xd800, 0};
    pw = s_awcHalf;
    CHECK_EQ(wcsrtombs(nullptr, &pw, 0, nullptr), 3u);   // a lone half is a unit like another

    use("de_DE");
    CHECK_EQ(mbstowcs(awc, "\x84\x8E", 8), 2u);
    CHECK(awc[0] == 0xe4 && awc[1] == 0xc4);
    pw = L"x\u20ac";
    CHECK_EQ(wcsrtombs(ach, &pw, 8, nullptr), kError);
    CHECK(pw != nullptr && *pw == 0x20ac);

    compareLoops("de_DE.UTF-8", "a\xC3\xA4\xE2\x82\xAC" "bc", L"a\u00e4\u20acbc");
    compareLoops("de_DE", "a\x84\x8E" "bc", L"a\u00e4\u00c4bc");
    compareLoops("C", "a\x84\x8E" "bc", L"a\u0084\u008ebc");
}

// ---- Numbers ----------------------------------------------------------

struct IntCase {
    const wchar_t *pwsz;
    int iBase;
    long lWant;
    unsigned long ulWant;
    size_t cwcEnd;      // where *endptr is, in units from the start
    int iErrno;
};

void checkNumbers()
{
    use("C");
    static const IntCase s_aCases[] = {
        {L"  -0x1A", 0, -26, (unsigned long)-26, 7, 0},
        {L"  -0x1A", 37, 0, 0, 0, EINVAL},
        {L"  -0x1A", 1, 0, 0, 0, EINVAL},
        {L"4294967296", 10, LONG_MAX, ULONG_MAX, 10, ERANGE},
        {L"2147483648", 10, LONG_MAX, 2147483648ul, 10, -1},
        {L"-2147483648", 10, LONG_MIN, 2147483648ul, 11, 0},
        {L"-2147483649", 10, LONG_MIN, 4294967295ul - 2147483648ul, 11, -1},
        {L"-1", 10, -1, ULONG_MAX, 2, 0},
        {L"0x", 16, 0, 0, 1, 0},          // the 0 is the number
        {L"0xg", 0, 0, 0, 1, 0},
        {L"0X7f", 16, 127, 127, 4, 0},
        {L"017", 0, 15, 15, 3, 0},
        {L"089", 0, 0, 0, 1, 0},
        {L"\t+zZ!", 36, 35 * 36 + 35, 35 * 36 + 35, 4, 0},
        {L"", 10, 0, 0, 0, EINVAL},
        {L"  +", 10, 0, 0, 0, EINVAL},
        {L"\u0661", 10, 0, 0, 0, EINVAL},  // digits are ASCII only
    };
    for (const IntCase &c : s_aCases) {
        wchar_t *pEnd = nullptr;
        errno = 0;
        CHECK_EQ(wcstol(c.pwsz, &pEnd, c.iBase), c.lWant);
        CHECK_EQ(pEnd - c.pwsz, c.cwcEnd);
        if (c.iErrno >= 0)
            CHECK_EQ(errno, c.iErrno);
        errno = 0;
        CHECK_EQ(wcstoul(c.pwsz, &pEnd, c.iBase), c.ulWant);
        CHECK_EQ(pEnd - c.pwsz, c.cwcEnd);
        if (c.iErrno == ERANGE)
            CHECK_EQ(errno, c.ulWant == ULONG_MAX ? ERANGE : 0);
    }
    wchar_t *pEnd;
    errno = 0;
    CHECK(wcstoll(L"9223372036854775808", &pEnd, 10) == LLONG_MAX && errno == ERANGE);
    errno = 0;
    CHECK(wcstoll(L"-9223372036854775808", &pEnd, 10) == LLONG_MIN && errno == 0);
    CHECK(wcstoull(L"18446744073709551615", &pEnd, 10) == ULLONG_MAX && errno == 0 && *pEnd == 0);
    CHECK(wcstoimax(L"-0x8000000000000000", &pEnd, 0) == INTMAX_MIN && *pEnd == 0);
    errno = 0;
    CHECK(wcstoumax(L"18446744073709551616", &pEnd, 10) == UINTMAX_MAX && errno == ERANGE);

    const wchar_t *pwsz = L"  1.5e3xyz";
    CHECK(wcstod(pwsz, &pEnd) == 1500.0 && pEnd == pwsz + 7);
    pwsz = L"1.5\u20ac";    // no € in the C locale's code page
    CHECK(wcstod(pwsz, &pEnd) == 1.5 && pEnd == pwsz + 3);
    pwsz = L" -inf)";
    CHECK(wcstod(pwsz, &pEnd) == -__builtin_inf() && pEnd == pwsz + 5);
    pwsz = L"  x1";
    CHECK(wcstod(pwsz, &pEnd) == 0.0 && pEnd == pwsz);
    CHECK(wcstod(L"", &pEnd) == 0.0);
    CHECK(wcstof(L"0.25", nullptr) == 0.25f);
    CHECK(wcstold(L"-2.5e-1", nullptr) == -0.25L);
    use("de_DE");
    pwsz = L"1,5.";
    CHECK(wcstod(pwsz, &pEnd) == 1.5 && pEnd == pwsz + 3);
}

void checkTime()
{
    struct tm tm = {};
    tm.tm_year = 124, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 7, tm.tm_min = 8, tm.tm_sec = 9, tm.tm_wday = 2;
    wchar_t awc[32];
    use("C");
    CHECK_EQ(wcsftime(awc, 32, L"%Y-%m-%d %H:%M:%S", &tm), 19);
    CHECK(!wcscmp(awc, L"2024-03-05 07:08:09"));
    CHECK_EQ(wcsftime(awc, 19, L"%Y-%m-%d %H:%M:%S", &tm), 0);  // no room for the NUL
    awc[0] = L'x';
    CHECK_EQ(wcsftime(awc, 4, L"", &tm), 0);
    CHECK_EQ(awc[0], 0);
    // "März" has five bytes in UTF-8 and four characters: four and the NUL fit.
    use("de_DE.UTF-8");
    CHECK_EQ(wcsftime(awc, 5, L"%B", &tm), 4);
    CHECK(!wcscmp(awc, L"M\u00e4rz"));
    CHECK_EQ(wcsftime(awc, 4, L"%B", &tm), 0);
    CHECK_EQ(wcsftime(awc, 32, L"[\u00e4 %d]", &tm), 6);
    CHECK(!wcscmp(awc, L"[\u00e4 05]"));
    // A buffer of maxsize characters of MB_CUR_MAX bytes must be countable.
    errno = 0;
    CHECK_EQ(wcsftime(awc, 0x7FFFFFFF, L"%B", &tm), 0);
    CHECK_EQ(errno, EINVAL);
    // A format character the code page lacks cannot be formatted.
    use("de_DE");
    CHECK_EQ(wcsftime(awc, 32, L"\u20ac %d", &tm), 0);
    CHECK_EQ(wcsftime(awc, 32, L"\u00e4 %d", &tm), 4);
    CHECK(!wcscmp(awc, L"\u00e4 05"));
}

const CheckGroup kGroups[] = {
    {"bytes", checkBytes},
    {"strings", checkStrings},
    {"numbers", checkNumbers},
    {"time", checkTime},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
