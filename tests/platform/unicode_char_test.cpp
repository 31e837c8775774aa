// The character calls of the Unicode API (LIBUNI): the type records of
// characters, their numeric values and the case maps.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/unicode.h>

#include "unicode_support.h"

namespace {

using unitest::Locale;

constexpr USHORT kVisible = CT_GRAPH | CT_PRINT;
constexpr USHORT kLetter = CT_ALPHA | CT_ALNUM | kVisible;
constexpr USHORT kPunct = CT_PUNCT | kVisible;
constexpr USHORT kSymbol = CT_PUNCT | CT_SYMBOL | kVisible;

}  // namespace

TEST(UnicodeChar, TypesOfCharacters)
{
    const struct {
        UniChar c;
        USHORT itype;
        USHORT extend;
    } cases[] = {
        {'A', CT_UPPER | CT_XDIGIT | kLetter | CT_ASCII, 0},
        {'Z', CT_UPPER | kLetter | CT_ASCII, 0},
        {'f', CT_LOWER | CT_XDIGIT | kLetter | CT_ASCII, 0},
        {'g', CT_LOWER | kLetter | CT_ASCII, 0},
        {'0', CT_DIGIT | CT_XDIGIT | CT_ALNUM | CT_NUMBER | kVisible | CT_ASCII, 0},
        {'9', CT_DIGIT | CT_XDIGIT | CT_ALNUM | CT_NUMBER | kVisible | CT_ASCII, 0},
        {' ', CT_SPACE | CT_BLANK | CT_PRINT | CT_ASCII, 0},
        {'\t', CT_CNTRL | CT_SPACE | CT_BLANK | CT_ASCII, 0},
        {'\n', CT_CNTRL | CT_SPACE | CT_ASCII, 0},
        {'\r', CT_CNTRL | CT_SPACE | CT_ASCII, 0},
        {0x00, CT_CNTRL | CT_ASCII, 0},
        {0x1B, CT_CNTRL | CT_ASCII, 0},
        {0x7F, CT_CNTRL | CT_ASCII, 0},
        // The nine ASCII symbols are punctuation too; the rest is punctuation only.
        {'$', kSymbol | CT_ASCII, 0},
        {'+', kSymbol | CT_ASCII, 0},
        {'<', kSymbol | CT_ASCII, 0},
        {'=', kSymbol | CT_ASCII, 0},
        {'>', kSymbol | CT_ASCII, 0},
        {'^', kSymbol | CT_ASCII, 0},
        {'`', kSymbol | CT_ASCII, 0},
        {'|', kSymbol | CT_ASCII, 0},
        {'~', kSymbol | CT_ASCII, 0},
        {'!', kPunct | CT_ASCII, 0},
        {'(', kPunct | CT_ASCII, 0},
        {'@', kPunct | CT_ASCII, 0},
        {'_', kPunct | CT_ASCII, 0},
        {'\\', kPunct | CT_ASCII, 0},
        // Beyond ASCII.
        {0x0085, CT_CNTRL | CT_SPACE, 0},                   // next line
        {0x00A0, kSymbol, 0},                               // no-break space: no space
        {0x202F, kSymbol, 0},                               // narrow no-break space
        {0x00AD, kPunct, 0},                                // soft hyphen
        {0x00BD, CT_NUMBER | kPunct, 0},                    // one half
        {0x00DF, CT_LOWER | kLetter, 0},                    // sharp s
        {0x00E9, CT_LOWER | kLetter, 0},                    // e acute
        {0x00C9, CT_UPPER | kLetter, 0},
        {0x0178, CT_UPPER | kLetter, 0},                    // Y diaeresis
        {0x01C5, kLetter, 0},                               // title case Dz caron
        {0x0301, kPunct, C3_NONSPACING},                                // combining acute
        {0x0663, CT_NUMBER | kLetter, 0},                   // Arabic-Indic three: alnum, no CT_DIGIT
        {0x2028, CT_CNTRL | CT_SPACE, 0},                   // line separator
        {0x3000, CT_SPACE | CT_BLANK | CT_PRINT, C3_FULLWIDTH},        // ideographic space
        {0x20AC, kSymbol, 0},                               // euro sign
        {0x3042, kLetter, C3_FULLWIDTH},                               // hiragana a
        {0x4E00, kLetter, C3_IDEOGRAPH | C3_FULLWIDTH},                    // one
        {0x9FA5, kLetter, C3_IDEOGRAPH | C3_FULLWIDTH},
        {0xF900, kLetter, C3_IDEOGRAPH | C3_FULLWIDTH},                    // compatibility ideograph
        {0x3007, CT_NUMBER | kPunct, C3_IDEOGRAPH | C3_FULLWIDTH},         // ideographic number zero
        {0xAC00, kLetter, C3_FULLWIDTH},                               // Hangul syllable
        {0xFF21, CT_UPPER | kLetter, C3_FULLWIDTH},                    // fullwidth A: no ASCII hex digit
        {0xE000, kPunct, 0},                                // private use
        {0x200B, kPunct, C3_NONSPACING},                    // zero width space: a hidden format character
        {0x20DD, kPunct, C3_NONSPACING},                    // combining enclosing circle
        {0xFF71, kLetter, 0},                               // halfwidth katakana a: one column
        {0xD800, 0, 0},                                     // a surrogate half: no class
    };
    for (const auto &c : cases) {
        const UniCType *t = UniQueryCharType(c.c);
        ASSERT_NE(t, nullptr) << std::hex << c.c;
        EXPECT_EQ(t->itype, c.itype) << std::hex << c.c;
        EXPECT_EQ(t->extend, c.extend) << std::hex << c.c;
    }
    // Characters of one class share one record.
    EXPECT_EQ(UniQueryCharType('g'), UniQueryCharType('z'));
    EXPECT_NE(UniQueryCharType('g'), UniQueryCharType('G'));
}

TEST(UnicodeChar, UnassignedCodePointsHaveNoType)
{
    for (UniChar c : {0x0378, 0x0530, 0x2FFF, 0xFDD0, 0xFFFE, 0xFFFF})
        EXPECT_EQ(UniQueryCharType(c), nullptr) << std::hex << c;
}

// The rules the classes follow, over every character.
TEST(UnicodeChar, ClassesAreConsistentOverTheWholePlane)
{
    unsigned assigned = 0;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const UniCType *t = UniQueryCharType(UniChar(u));
        if (!t)
            continue;
        ++assigned;
        USHORT it = t->itype;
        SCOPED_TRACE(testing::Message() << std::hex << u);
        EXPECT_EQ(bool(it & CT_ASCII), u < 0x80);
        EXPECT_EQ(bool(it & CT_DIGIT), u >= '0' && u <= '9');
        EXPECT_EQ(bool(it & CT_XDIGIT), (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'f'));
        EXPECT_EQ(bool(it & CT_ALNUM), bool(it & (CT_ALPHA | CT_DIGIT)));
        EXPECT_EQ(bool(it & CT_PUNCT), (it & CT_GRAPH) && !(it & CT_ALNUM));
        if (it & CT_GRAPH)
            EXPECT_TRUE(it & CT_PRINT);
        if (it & (CT_UPPER | CT_LOWER))
            EXPECT_TRUE(it & CT_ALPHA);
        if (it & CT_BLANK)
            EXPECT_TRUE(it & CT_SPACE);
        EXPECT_FALSE((it & CT_SPACE) && (it & CT_GRAPH));
        EXPECT_FALSE((it & CT_CNTRL) && (it & CT_PRINT));
        if (t->extend & C3_IDEOGRAPH)
            EXPECT_TRUE(it & kVisible);
    }
    // The code points Unicode 14.0 assigns in the plane, surrogates and
    // private use included.
    EXPECT_EQ(assigned, 64080u);
}

TEST(UnicodeChar, NumericValues)
{
    const struct {
        UniChar c;
        int value;
    } cases[] = {
        {'0', 0},     {'7', 7},     {'9', 9},
        {'A', 10},    {'F', 15},    {'a', 10},    {'f', 15},      // the hex-digit letters
        {'G', -1},    {'g', -1},    {' ', -1},    {0x0000, -1},
        {0x00B2, 2},                            // superscript two
        {0x0663, 3},                            // Arabic-Indic three
        {0x2167, 8},                            // Roman numeral eight
        {0x2473, 20},                           // circled twenty
        {0x4E00, 1},                            // one
        {0x4E07, 10000},                        // ten thousand
        {0x00BD, -1},                           // one half: no integer
        {0x5146, -1},                           // 10^12: no int
        {0xFF21, -1},                           // fullwidth A
    };
    for (const auto &c : cases)
        EXPECT_EQ(UniQueryNumericValue(c.c), c.value) << std::hex << c.c;
}

TEST(UnicodeChar, CaseMaps)
{
    const struct {
        UniChar c, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},
        {'A', 'A', 'a'},
        {'1', '1', '1'},
        {'[', '[', '['},
        {0x00E9, 0x00C9, 0x00E9},               // e acute
        {0x00C9, 0x00C9, 0x00E9},
        {0x00FF, 0x0178, 0x00FF},               // y diaeresis: its capital is outside Latin-1
        {0x0178, 0x0178, 0x00FF},
        {0x00DF, 0x00DF, 0x00DF},               // sharp s: SS is no single character
        {0x0130, 0x0130, 'i'},                  // capital I with dot
        {0x0131, 'I', 0x0131},                  // dotless i
        {0x01C5, 0x01C4, 0x01C6},               // title case Dz caron
        {0x03A3, 0x03A3, 0x03C3},               // sigma
        {0x03C2, 0x03A3, 0x03C2},               // final sigma
        {0x1F80, 0x1F88, 0x1F80},               // alpha with psili and ypogegrammeni
        {0x0410, 0x0410, 0x0430},               // Cyrillic A
        {0xFF21, 0xFF21, 0xFF41},               // fullwidth A
        {0x4E00, 0x4E00, 0x4E00},
    };
    Locale c("C"), de("de_DE"), ja("ja_JP");
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.c);
        EXPECT_EQ(UniToupper(k.c), k.upper);
        EXPECT_EQ(UniTolower(k.c), k.lower);
        // No locale has rules of its own, and none is needed.
        for (LocaleObject lobj : {LocaleObject(nullptr), LocaleObject(c), LocaleObject(de), LocaleObject(ja)}) {
            EXPECT_EQ(UniTransUpper(lobj, k.c), k.upper);
            EXPECT_EQ(UniTransLower(lobj, k.c), k.lower);
        }
    }
}

// Latin-1's letters pair up 0x20 apart, but for the multiplication and
// division signs, the sharp s and y diaeresis.
TEST(UnicodeChar, CaseMapsOfLatin1)
{
    for (UniChar c = 0xC0; c <= 0xDE; ++c) {
        bool letter = c != 0xD7;
        EXPECT_EQ(UniTolower(c), letter ? c + 0x20 : c) << std::hex << c;
        EXPECT_EQ(UniToupper(UniChar(c + 0x20)), letter ? c : c + 0x20) << std::hex << c;
    }
    EXPECT_EQ(UniToupper(0xDF), 0xDF);
    EXPECT_EQ(UniToupper(0xFF), 0x178);
    for (UniChar c = 0x80; c < 0xC0; ++c)
        EXPECT_EQ(UniToupper(c) == c && UniTolower(c) == c, c != 0xB5) << std::hex << c;  // micro sign: Greek mu
}

// What the library does: load LIBUNI and bind the calls by ordinal.
