// The integer writers: radixes, signs, limits and a bad radix.
#include <gtest/gtest.h>

#include <string>

#include "corvx0_conv.h"

// Checks the texts that the integer writers put into the caller's buffer, which _std_ltoa also
// returns. Only radix ten shows a minus sign; the other radixes tried show a negative value as its
// two's complement bits, 32 for _std_ltoa and 64 for _std_lltoa. Radixes outside 2 to 36 must give
// an empty string.
TEST(Ltoa, SignOnlyInRadixTen)
{
    char buf[66];
    EXPECT_STREQ(_std_ltoa(-255, buf, 16), "ffffff01");
    EXPECT_STREQ(_std_ltoa(-255, buf, 10), "-255");
    EXPECT_STREQ(_std_ltoa(-1, buf, 2), "11111111111111111111111111111111");
    EXPECT_STREQ(_std_ltoa(0, buf, 10), "0");
    EXPECT_STREQ(_std_ltoa(2147483647L, buf, 10), "2147483647");
    EXPECT_STREQ(_std_ltoa(-2147483647L - 1, buf, 10), "-2147483648");
    EXPECT_STREQ(_std_ltoa(35, buf, 36), "z");
    EXPECT_EQ(_std_ltoa(1, buf, 10), buf);
}

TEST(Ltoa, BadRadixGivesEmptyString)
{
    // The filler shows that a bad radix really writes a NUL at the start: a writer that merely
    // returned would leave "untouched" behind.
    char buf[66] = "untouched";
    for (int radix : {1, 0, 37, -10}) {
        EXPECT_STREQ(_std_ltoa(12, buf, radix), "") << radix;
        EXPECT_STREQ(_std_ulltoa(12, buf, radix), "") << radix;
    }
}

TEST(Ltoa, UnsignedAndSixtyFourBitForms)
{
    char buf[66];
    EXPECT_STREQ(_std_ultoa(4294967295UL, buf, 10), "4294967295");
    EXPECT_STREQ(_std_ultoa(4294967295UL, buf, 16), "ffffffff");
    EXPECT_STREQ(_std_lltoa(-9223372036854775807LL - 1, buf, 10), "-9223372036854775808");
    EXPECT_STREQ(_std_lltoa(-1, buf, 16), "ffffffffffffffff");
    EXPECT_STREQ(_std_ulltoa(18446744073709551615ULL, buf, 10), "18446744073709551615");
    // The longest text: 64 binary digits and the NUL.
    EXPECT_EQ(std::string(_std_ulltoa(18446744073709551615ULL, buf, 2)), std::string(64, '1'));
}

TEST(Ltoa, DigitsAreTheLowerCaseAlphabet)
{
    EXPECT_STREQ(__digits, "0123456789abcdefghijklmnopqrstuvwxyz");
}
