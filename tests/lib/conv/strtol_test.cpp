// The strtol family: prefixes and bases, the end pointer, overflow, the
// sign, and bad bases.
#include <gtest/gtest.h>

#include <string>

#include "corvx0_conv.h"

namespace {

// Runs rows of text and base through the library's string-to-integer functions and compares value,
// end offset and errno with the row. Each table test passes expectCase a lambda that widens the
// result to long long, so the 32-bit and 64-bit signed functions share one checker. The unsigned
// functions are called directly, because a result such as 18446744073709551615 does not fit the
// table's value field. Errno is shared by all calls and has to be cleared before each check that
// expects it untouched.
struct Case {
    const char *text;
    int base;
    long long value;
    int endOffset;      // where the end pointer lands
    int err;            // errno afterwards, 0 when untouched
};

template <typename F>
void expectCase(const Case &c, F read)
{
    // A successful conversion leaves errno as it was, so without this a row after an overflow
    // would still see kERANGE.
    libErrno() = 0;
    char *end = nullptr;
    long long v = read(c.text, &end, c.base);
    EXPECT_EQ(v, c.value) << '"' << c.text << "\" base " << c.base;
    EXPECT_EQ(end - c.text, c.endOffset) << '"' << c.text << "\" base " << c.base;
    EXPECT_EQ(libErrno(), c.err) << '"' << c.text << "\" base " << c.base;
}

}  // namespace

TEST(Strtol, PrefixesBasesAndEndPointer)
{
    // In the first row two blanks, the sign, the prefix and two digits give offset 2+1+2+2 = 7 and
    // value -(1*16+10) = -26. Where no digit follows, the offset is 0: blanks and sign already
    // passed are given back.
    const Case cases[] = {
        {"  -0x1A", 0, -26, 7, 0},
        {"0x", 16, 0, 1, 0},            // the "0" is the number read
        {"  0xg", 0, 0, 3, 0},
        {"09", 0, 0, 1, 0},             // octal: the 9 ends it
        {"0755", 0, 493, 4, 0},
        {"z", 36, 35, 1, 0},
        {"Zz", 36, 35 * 36 + 35, 2, 0},
        {"101102", 2, 22, 5, 0},
        {"+42abc", 10, 42, 3, 0},
        {"\t\n\v\f\r 7", 10, 7, 7, 0},
        {"", 10, 0, 0, 0},
        {"   ", 10, 0, 0, 0},
        {"-", 10, 0, 0, 0},
        {"0X1f", 16, 31, 4, 0},
        {"1f", 16, 31, 2, 0},
    };
    for (const Case &c : cases)
        expectCase(c, [](const char *s, char **e, int b) -> long long { return _std_strtol(s, e, b); });
}

TEST(Strtol, OverflowSaturatesAndConsumesEveryDigit)
{
    // The magnitude 2^31 fits only with a minus sign, so 0x80000000 saturates while -0x80000000 is
    // exact.
    const Case cases[] = {
        {"2147483647", 10, 2147483647LL, 10, 0},
        {"2147483648", 10, 2147483647LL, 10, kERANGE},
        {"-2147483648", 10, -2147483648LL, 11, 0},
        {"-2147483649", 10, -2147483648LL, 11, kERANGE},
        {"99999999999999999999x", 10, 2147483647LL, 20, kERANGE},
        {"0x80000000", 0, 2147483647LL, 10, kERANGE},
        {"-0x80000000", 0, -2147483648LL, 11, 0},
    };
    for (const Case &c : cases)
        expectCase(c, [](const char *s, char **e, int b) -> long long { return _std_strtol(s, e, b); });
}

TEST(Strtol, BadBaseGivesEdomAndTakesNothing)
{
    // The end pointer stays at the start of the string, before blanks and sign.
    for (int base : {1, 37, -1, 100})
        for (const char *text : {"12", "  -12", "+0x1f"}) {
            // Errno is kEDOM here, not the kERANGE of an overflow.
            const Case c = {text, base, 0, 0, kEDOM};
            expectCase(c, [](const char *s, char **e, int b) -> long long { return _std_strtol(s, e, b); });
            expectCase(c, [](const char *s, char **e, int b) -> long long { return _std_strtoll(s, e, b); });
        }
}

TEST(Strtol, NullEndPointerIsAllowed)
{
    EXPECT_EQ(_std_strtol("123", nullptr, 10), 123);
    EXPECT_EQ(_std_strtoll("-5", nullptr, 0), -5);
}

TEST(Strtoul, NegationAndLimits)
{
    libErrno() = 0;
    // The minus is applied modulo 2^32, so -1 becomes 4294967295 without an error.
    EXPECT_EQ(_std_strtoul("-1", nullptr, 10), 4294967295UL);
    EXPECT_EQ(libErrno(), 0);
    EXPECT_EQ(_std_strtoul("4294967295", nullptr, 10), 4294967295UL);
    EXPECT_EQ(libErrno(), 0);
    char *end;
    EXPECT_EQ(_std_strtoul("4294967296", &end, 10), 4294967295UL);
    EXPECT_EQ(libErrno(), kERANGE);
    EXPECT_EQ(*end, '\0');
    // The overflow above left kERANGE behind.
    libErrno() = 0;
    // 2^32 - 4294967295 = 1.
    EXPECT_EQ(_std_strtoul("-4294967295", nullptr, 10), 1UL);
    EXPECT_EQ(libErrno(), 0);
}

TEST(Strtoll, SixtyFourBitLimits)
{
    // The minimum is written as -max - 1 because 9223372036854775808 does not fit a long long
    // literal.
    const Case cases[] = {
        {"9223372036854775807", 10, 9223372036854775807LL, 19, 0},
        {"9223372036854775808", 10, 9223372036854775807LL, 19, kERANGE},
        {"-9223372036854775808", 10, static_cast<long long>(-9223372036854775807LL - 1), 20, 0},
        {"-9223372036854775809", 10, static_cast<long long>(-9223372036854775807LL - 1), 20, kERANGE},
        {"0x7fffffffffffffff", 0, 9223372036854775807LL, 18, 0},
        {"  010", 0, 8, 5, 0},
    };
    for (const Case &c : cases)
        expectCase(c, [](const char *s, char **e, int b) -> long long { return _std_strtoll(s, e, b); });
}

TEST(Strtoull, WrapsNegativeAndSaturates)
{
    libErrno() = 0;
    EXPECT_EQ(_std_strtoull("-1", nullptr, 0), 18446744073709551615ULL);
    EXPECT_EQ(_std_strtoull("18446744073709551615", nullptr, 10), 18446744073709551615ULL);
    EXPECT_EQ(libErrno(), 0);
    // One above the largest 64-bit value, so it saturates instead of wrapping to 0.
    EXPECT_EQ(_std_strtoull("18446744073709551616", nullptr, 10), 18446744073709551615ULL);
    EXPECT_EQ(libErrno(), kERANGE);
}
