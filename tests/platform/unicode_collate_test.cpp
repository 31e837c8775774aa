// The string calls of the Unicode API (LIBUNI): UniStrlen, UniStrncmp, and
// collation by UniStrcoll and the keys of UniStrxfrm, in the code point
// order of "C" and the alphabetic order of "de_DE".
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/unicode.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "unicode_support.h"

namespace {

using unitest::Locale;

const UniChar *U(const char16_t *s) { return reinterpret_cast<const UniChar *>(s); }

int sign(int v) { return (v > 0) - (v < 0); }

// The whole key of s.
std::u16string key(LocaleObject lobj, const char16_t *s)
{
    size_t n = UniStrxfrm(lobj, nullptr, U(s), 0);
    std::u16string k(n + 1, u'#');
    EXPECT_EQ(UniStrxfrm(lobj, reinterpret_cast<UniChar *>(k.data()), U(s), n + 1), n);
    EXPECT_EQ(k[n], u'\0');
    k.resize(n);
    return k;
}

int compareKeys(LocaleObject lobj, const char16_t *a, const char16_t *b)
{
    std::u16string ka = key(lobj, a), kb = key(lobj, b);
    return UniStrncmp(U(ka.c_str()), U(kb.c_str()), std::max(ka.size(), kb.size()) + 1);
}

struct Pair {
    const char16_t *a, *b;
    int order;      // the sign of a against b
};

// Each pair in both directions, by UniStrcoll and by the keys.
void expectOrder(const char *locale, const std::vector<Pair> &pairs)
{
    Locale lobj(locale);
    for (const Pair &p : pairs) {
        SCOPED_TRACE(testing::Message() << locale << " #" << (&p - pairs.data()));
        EXPECT_EQ(sign(UniStrcoll(lobj, U(p.a), U(p.b))), p.order);
        EXPECT_EQ(sign(UniStrcoll(lobj, U(p.b), U(p.a))), -p.order);
        EXPECT_EQ(sign(compareKeys(lobj, p.a, p.b)), p.order);
        EXPECT_EQ(sign(compareKeys(lobj, p.b, p.a)), -p.order);
    }
}

const char16_t *const kWords[] = {
    u"", u"a", u"A", u"b", u"B", u"c", u"ab", u"abc", u"Muller", u"Müller", u"Mullet", u"MULLER",
    u"resume", u"résumé", u"Resume", u"resumes", u"o", u"ø", u"p", u"0", u"9", u"10", u"!", u"$", u" ",
    u"é", u"e", u"E", u"É", u"z", u"ß", u"s", u"ss", u"一", u"丁", u"Ω", u"ω", u"а", u"я",
};

}  // namespace

TEST(UnicodeString, Strlen)
{
    EXPECT_EQ(UniStrlen(U(u"")), 0u);
    EXPECT_EQ(UniStrlen(U(u"Müller")), 6u);
    EXPECT_EQ(UniStrlen(U(u"a\0b")), 1u);
    EXPECT_EQ(UniStrlen(nullptr), 0u);
}

TEST(UnicodeString, StrncmpInUnitOrder)
{
    const struct {
        const char16_t *a, *b;
        size_t n;
        int result;
    } cases[] = {
        {u"abc", u"abd", 3, 'c' - 'd'},
        {u"abc", u"abd", 2, 0},
        {u"abc", u"abd", 0, 0},
        {u"ab", u"abc", 5, -'c'},
        {u"abc", u"ab", 5, 'c'},
        {u"a\0x", u"a\0y", 3, 0},                   // nothing after the terminator counts
        {u"\uFFFF", u"\u0001", 1, 0xFFFF - 1},      // units are unsigned
        {u"é", u"f", 1, 0xE9 - 'f'},
        {u"same", u"same", 100, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UniStrncmp(U(c.a), U(c.b), c.n), c.result) << (&c - cases);
    EXPECT_EQ(UniStrncmp(nullptr, U(u"a"), 1), -'a');
    EXPECT_EQ(UniStrncmp(nullptr, nullptr, 4), 0);
}

TEST(UnicodeCollate, CodePointOrderOfC)
{
    expectOrder("C", {
        {u"a", u"B", 1},            // 'B' is 0x42
        {u"B", u"c", -1},
        {u"A", u"a", -1},
        {u"Muller", u"Müller", -1},
        {u"Müller", u"Mullet", 1},  // ü is above every ASCII letter
        {u"resume", u"résumé", -1},
        {u"ab", u"abc", -1},
        {u"", u"a", -1},
        {u"\uFFFF", u"\u0100", 1},
        {u"Müller", u"Müller", 0},
        {u"", u"", 0},
    });
    EXPECT_EQ(key(Locale("C"), u"Müller"), u"Müller");
}

TEST(UnicodeCollate, AlphabeticOrderOfGerman)
{
    expectOrder("de_DE", {
        {u"a", u"B", -1},
        {u"B", u"c", -1},
        {u"a", u"A", -1},           // lower case first
        {u"A", u"b", -1},
        {u"Muller", u"Müller", -1}, // equal at the first level, then the accent decides
        {u"Müller", u"Mullet", -1}, // the first level decides
        {u"MULLER", u"Müller", -1}, // the accent before the case
        {u"resume", u"résumé", -1},
        {u"Resume", u"résumé", -1},
        {u"résumé", u"resumes", -1},
        {u"e", u"E", -1},
        {u"E", u"é", -1},           // the accent before the case
        {u"é", u"É", -1},
        {u"o", u"ø", -1},
        {u"ø", u"p", -1},
        {u"ab", u"abc", -1},
        {u"!", u"0", -1},           // punctuation before digits
        {u"$", u"0", -1},           // symbols before digits
        {u" ", u"!", -1},
        {u"9", u"a", -1},           // digits before letters
        {u"10", u"9", -1},
        {u"z", u"ω", -1},           // Latin, Greek, Cyrillic
        {u"Ω", u"а", -1},
        {u"а", u"я", -1},
        {u"", u"a", -1},
        {u"Müller", u"Müller", 0},
        {u"", u"", 0},
    });
}

// The accented letters of Latin-1, capital or small, sort after their base
// letter and before the next one, as German orders them.
TEST(UnicodeCollate, Latin1LettersSortWithTheirBaseLetter)
{
    const struct {
        const char16_t *letters;
        char16_t base;
    } groups[] = {
        {u"ÀÁÂÃÄÅàáâãäå", u'a'}, {u"Çç", u'c'}, {u"ÈÉÊËèéêë", u'e'}, {u"ÌÍÎÏìíîï", u'i'},
        {u"Ññ", u'n'}, {u"ÒÓÔÕÖØòóôõöø", u'o'}, {u"ß", u's'}, {u"ÙÚÛÜùúûü", u'u'}, {u"Ýýÿ", u'y'},
    };
    Locale de("de_DE");
    for (const auto &g : groups) {
        for (const char16_t *p = g.letters; *p; ++p) {
            SCOPED_TRACE(testing::Message() << std::hex << unsigned(*p));
            const char16_t letter[] = {*p, 0};
            const char16_t base[] = {g.base, 0}, capital[] = {char16_t(g.base - 0x20), 0};
            const char16_t next[] = {char16_t(g.base + 1), 0};
            EXPECT_LT(UniStrcoll(de, U(base), U(letter)), 0);
            EXPECT_LT(UniStrcoll(de, U(capital), U(letter)), 0);
            EXPECT_LT(UniStrcoll(de, U(letter), U(next)), 0);
            EXPECT_LT(compareKeys(de, letter, next), 0);
        }
    }
}

// Over a list of words, in both locales: UniStrcoll is antisymmetric, 0
// only for equal strings, and agrees with the keys.
TEST(UnicodeCollate, CollationAgreesWithTheKeys)
{
    for (const char *name : {"C", "de_DE", "en_US"}) {
        Locale lobj(name);
        for (size_t i = 0; i < std::size(kWords); ++i) {
            for (size_t j = 0; j < std::size(kWords); ++j) {
                const char16_t *a = kWords[i], *b = kWords[j];
                SCOPED_TRACE(testing::Message() << name << " " << i << " " << j);
                int coll = sign(UniStrcoll(lobj, U(a), U(b)));
                EXPECT_EQ(coll, -sign(UniStrcoll(lobj, U(b), U(a))));
                EXPECT_EQ(coll == 0, std::u16string(a) == std::u16string(b));
                EXPECT_EQ(sign(compareKeys(lobj, a, b)), coll);
            }
        }
    }
}

TEST(UnicodeCollate, XfrmMeasuresWithoutWriting)
{
    Locale c("C"), de("de_DE");
    UniChar dst[4] = {0x2323, 0x2323, 0x2323, 0x2323};
    EXPECT_EQ(UniStrxfrm(c, dst, U(u"Müller"), 0), 6u);
    EXPECT_EQ(UniStrxfrm(de, dst, U(u"Müller"), 0), 3 * 6 + 2u);
    EXPECT_EQ(UniStrxfrm(de, dst, U(u"a"), 0), 5u);
    EXPECT_EQ(UniStrxfrm(de, dst, U(u""), 0), 0u);
    EXPECT_EQ(UniStrxfrm(de, nullptr, U(u"abc"), 100), 11u);   // no buffer: measures too
    for (UniChar u : dst)
        EXPECT_EQ(u, 0x2323);
}

// At most n units: the key's head when it does not fit, the terminator only
// when room is left after it.
TEST(UnicodeCollate, XfrmTruncatesAndTerminates)
{
    for (const char *name : {"C", "de_DE"}) {
        Locale lobj(name);
        std::u16string whole = key(lobj, u"Straße");
        for (size_t n = 1; n <= whole.size() + 2; ++n) {
            SCOPED_TRACE(testing::Message() << name << " n=" << n);
            std::vector<UniChar> dst(whole.size() + 4, 0x2323);
            EXPECT_EQ(UniStrxfrm(lobj, dst.data(), U(u"Straße"), n), whole.size());
            size_t written = std::min(n, whole.size());
            EXPECT_EQ(std::u16string(dst.begin(), dst.begin() + written), whole.substr(0, written));
            EXPECT_EQ(dst[written], n > whole.size() ? 0 : 0x2323);
            EXPECT_EQ(dst[written + 1], 0x2323);
        }
    }
}

// What the library's single-byte collation table is built from: the key of
// each character alone, at most 7 units and without a 0 unit; no two
// characters share a key.
TEST(UnicodeCollate, OneCharacterKeysAreShortAndDistinct)
{
    for (const char *name : {"C", "de_DE"}) {
        Locale lobj(name);
        std::set<std::u16string> keys;
        for (unsigned u = 1; u <= 0xFFFF; ++u) {
            UniChar s[2] = {UniChar(u), 0};
            UniChar k[8];
            size_t n = UniStrxfrm(lobj, k, s, 8);
            ASSERT_LE(n, 7u) << name << std::hex << " " << u;
            for (size_t i = 0; i < n; ++i)
                ASSERT_NE(k[i], 0) << name << std::hex << " " << u;
            keys.insert(std::u16string(k, k + n));
        }
        EXPECT_EQ(keys.size(), 0xFFFFu) << name;
    }
}

// A null or dead locale object, or a pointer that is none, collates as "C".
TEST(UnicodeCollate, NoLocaleObjectCollatesAsC)
{
    LocaleObject dead = nullptr;
    ASSERT_EQ(UniCreateLocaleObject(UNI_MBS_STRING_POINTER, "de_DE", &dead), ULS_SUCCESS);
    EXPECT_LT(UniStrcoll(dead, U(u"a"), U(u"B")), 0);
    ASSERT_EQ(UniFreeLocaleObject(dead), ULS_SUCCESS);
    int notAnObject[8] = {};
    for (LocaleObject lobj : {LocaleObject(nullptr), dead, LocaleObject(notAnObject)}) {
        EXPECT_GT(UniStrcoll(lobj, U(u"a"), U(u"B")), 0);
        EXPECT_EQ(key(lobj, u"Müller"), u"Müller");
    }
}

TEST(UnicodeCollate, NullStringsReadAsEmpty)
{
    Locale de("de_DE");
    EXPECT_EQ(UniStrcoll(de, nullptr, nullptr), 0);
    EXPECT_LT(UniStrcoll(de, nullptr, U(u"a")), 0);
    EXPECT_GT(UniStrcoll(de, U(u"a"), nullptr), 0);
    UniChar dst[2] = {0x2323, 0x2323};
    EXPECT_EQ(UniStrxfrm(de, dst, nullptr, 2), 0u);
    EXPECT_EQ(dst[0], 0);
}
