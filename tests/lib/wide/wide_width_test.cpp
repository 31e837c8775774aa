// wcswidth over the C locale's wide tables, and over class words that a
// test installs through the same exported tables the locale code fills.
#include <gtest/gtest.h>

#include <cstring>

#include "corvx0_wide.h"

namespace {

constexpr uint32_t kPrint = 0x80000;
constexpr uint32_t kWidthGiven = 0x20000000;  // bit 29 alone: width 0
constexpr uint32_t kWidth1 = 0x40000000;
constexpr uint32_t kWidth2 = 0x80000000;
constexpr uint32_t kWidth3 = 0xC0000000;

// Restores the library's tables after a test changed them.
class WideTablesTest : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(&saved_, &lib_GLocaleWCtype, sizeof saved_); }
    void TearDown() override { std::memcpy(&lib_GLocaleWCtype, &saved_, sizeof saved_); }

private:
    WideTables saved_;
};

// The C locale's class word of an ASCII character, written out from the
// classes: upper 0x100, lower 0x200, digit 0x400, space 0x800, punct
// 0x1000, cntrl 0x2000, blank 0x4000, xdigit 0x8000, alpha 0x10000,
// letter-or-digit 0x20000, graph 0x40000, print 0x80000, number 0x100000,
// symbol 0x200000, ascii 0x800000, digit value in the low byte.
struct ClassCase {
    unsigned c;
    uint32_t word;
};
const ClassCase kCLocaleClasses[] = {
    {0x00, 0x802000},
    {'\t', 0x806800},
    {'\n', 0x802800},
    {'\r', 0x802800},
    {0x1F, 0x802000},
    {' ', 0x884800},
    {'!', 0x8C1000},
    {'$', 0xAC1000},
    {'~', 0xAC1000},
    {'0', 0x9E8400},
    {'9', 0x9E8409},
    {'A', 0x8F810A},
    {'F', 0x8F810F},
    {'G', 0x8F0100},
    {'a', 0x8F820A},
    {'z', 0x8F0200},
    {0x7F, 0x802000},
};

}  // namespace

TEST(CLocaleWide, StartsInTheCLocale)
{
    EXPECT_EQ(lib_mb_cur_max, 1);
    EXPECT_EQ(lib_GLocaleWCtype.uMask, 0xFFFFFF80u);
    for (const auto &k : kCLocaleClasses)
        EXPECT_EQ(lib_GLocaleWCtype.aufType[k.c], k.word) << "c=" << k.c;
    for (unsigned c = 0; c < 0x80; ++c) {
        const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(lib_GLocaleWCtype.awcUpper[c], lower ? c - 'a' + 'A' : c) << "c=" << c;
        EXPECT_EQ(lib_GLocaleWCtype.awcLower[c], upper ? c - 'A' + 'a' : c) << "c=" << c;
        EXPECT_NE(lib_GLocaleWCtype.aufType[c] & 0x800000, 0u) << "c=" << c;
    }
}

// The slow path is the Unicode API's class word, whatever the locale; the
// C locale's rule (no class from U+0080 up) belongs to the routines that
// look at the mask.
TEST(CLocaleWide, TheSlowPathAnswersFromTheUnicodeApi)
{
    EXPECT_EQ(lib_wctype_slow(0xE9) & 0x90200u, 0x90200u);             // lower, alpha, print
    EXPECT_EQ(lib_wctype_slow(0x4E00) & 0xC0400000u, kWidth2 | 0x400000u);  // ideogram, two columns
    EXPECT_EQ(lib_wctype_slow(0x0301) & 0xE0000000u, kWidthGiven);     // a mark, no column
    EXPECT_EQ(lib_wctype_slow(0xFFFF), 0u);                            // no character
    EXPECT_EQ(lib_wctype_slow(0x10000 | 'a'), lib_wctype_slow('a'));   // the low 16 bits
    EXPECT_EQ(lib_wcswidth(u"\u00E9\u4E00", 2), -1);                   // the C locale has no class there
}

TEST(WideWidth, CLocaleTable)
{
    struct Case {
        const char16_t *s;
        size_t n;
        int want;
    } cases[] = {
        {u"", 5, 0},
        {u"abc", 0, 0},
        {u"\x01", 0, 0},           // n = 0 looks at nothing
        {u"abc", 3, 3},
        {u"abc", 2, 2},
        {u"abc", 99, 3},           // stops at the terminator
        {u"a b~", 4, 4},
        {u"ab\tc", 4, -1},         // a control character
        {u"ab\tc", 2, 2},          // not reached
        {u"\x7F", 1, -1},
        {u"a\u00E9", 2, -1},       // beyond the C locale's tables: no class
        {u"a\u4E00", 2, -1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(lib_wcswidth(k.s, k.n), k.want) << "n=" << k.n << " length=" << std::u16string(k.s).size();
}

TEST_F(WideTablesTest, WidthFromTheClassWordWhenItGivesOne)
{
    // Width bits win over the printable bit, and a width-bearing character
    // counts even when it is not printable.
    lib_GLocaleWCtype.aufType['W'] = kWidth2 | kPrint;
    lib_GLocaleWCtype.aufType['T'] = kWidth3;
    lib_GLocaleWCtype.aufType['Z'] = kWidthGiven | kPrint;   // width 0, a combining mark
    lib_GLocaleWCtype.aufType['O'] = kWidth1;
    lib_GLocaleWCtype.aufType['N'] = 0;                       // no class at all
    struct Case {
        const char16_t *s;
        int want;
    } cases[] = {
        {u"W", 2}, {u"T", 3}, {u"Z", 0}, {u"O", 1}, {u"aWbZc", 5}, {u"WTZO", 6}, {u"WN", -1}, {u"Na", -1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(lib_wcswidth(k.s, 99), k.want) << std::u16string(k.s).size();
}

TEST_F(WideTablesTest, TheMaskDecidesWhoseClassWordCounts)
{
    // U+00E9 with a class in the table: ignored while the mask is the C
    // locale's, used once the mask admits the upper half.
    lib_GLocaleWCtype.aufType[0xE9] = kWidth2;
    EXPECT_EQ(lib_wcswidth(u"\u00E9", 1), -1);
    lib_GLocaleWCtype.uMask = 0xFFFFFF00;
    EXPECT_EQ(lib_wcswidth(u"\u00E9", 1), 2);
    EXPECT_EQ(lib_wcswidth(u"a\u00E9b", 3), 4);
    // Beyond U+00FF the Unicode API answers: a letter, an ideograph.
    EXPECT_EQ(lib_wcswidth(u"\u0100\u4E00", 2), 3);
    // A mask that keeps an ASCII character out of the table sends it to
    // the Unicode API.
    lib_GLocaleWCtype.aufType['a'] = kWidth2 | kPrint;
    lib_GLocaleWCtype.uMask = 0xFFFFFF80;
    EXPECT_EQ(lib_wcswidth(u"a", 1), 2);
    lib_GLocaleWCtype.uMask = 0xFFFFFF80 | 0x40;
    EXPECT_EQ(lib_wcswidth(u"a", 1), 1);
    EXPECT_EQ(lib_wcswidth(u"1", 1), 1);
}
