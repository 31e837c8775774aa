// The printf and scanf engines through the string front ends, called in
// this process in the C locale: the tables of conversions, the stores of
// "n", the limits of snprintf and asprintf, and floating output against an
// exact decimal model of the binary values.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "../conv/float_model.h"
#include "x87_test.h"

extern "C" {
int _std_sprintf(char *, const char *, ...);
int _std_snprintf(char *, size_t, const char *, ...);
int _std_asprintf(char **, const char *, ...);
int _std_sscanf(const char *, const char *, ...);
char *_std_strerror(int);
double _std_strtod(const char *, char **);
void _std_free(void *);
size_t _msize(void *);
int *_errno(void);
}

namespace {

constexpr int kERANGE = 34;

// The text and result of snprintf into a large buffer.
struct Formatted {
    std::string text;
    int result;
};

// Formats into one static buffer and copies out as many bytes as the result says, so embedded NUL
// characters survive. A negative result gives an empty text. Since snprintf returns the full
// length even when it cuts the text, a caller must keep the text below 8192 bytes. The fill with
// 0x55 keeps text of an earlier call from passing as new output.
template <typename... Args>
Formatted format(const char *pszFormat, Args... args)
{
    static char s_ach[8192];
    std::memset(s_ach, 0x55, sizeof(s_ach));
    const int rc = _std_snprintf(s_ach, sizeof(s_ach), pszFormat, args...);
    return {std::string(s_ach, rc > 0 ? rc : 0), rc};
}

// The wanted text must be a string literal, because its length is taken with sizeof less the
// terminator. That lets "a\0b" count as three characters. Both the text and the returned length
// are checked, and the format is the first of the variable arguments.
#define EXPECT_FORMAT(want, ...)                                                      \
    do {                                                                              \
        const std::string want_(want, sizeof(want) - 1);                              \
        const Formatted got_ = format(__VA_ARGS__);                                   \
        EXPECT_EQ(got_.text, want_) << #__VA_ARGS__;                                  \
        EXPECT_EQ(got_.result, int(want_.size())) << #__VA_ARGS__;                    \
    } while (0)

}  // namespace

TEST(PrintfTable, Integers)
{
    EXPECT_FORMAT("  007", "%5.3d", 7);
    EXPECT_FORMAT("7    ", "%-5d", 7);
    // The width counts the sign, and the zeros go between sign and digits: one minus, three zeros
    // and the 7 make five.
    EXPECT_FORMAT("-0007", "%05d", -7);
    EXPECT_FORMAT("", "%.0d", 0);
    // A negative width from an argument means the minus flag and the width 4. In the next line
    // that flag also overrides the zero flag.
    EXPECT_FORMAT("1   ", "%*d", -4, 1);
    EXPECT_FORMAT("1   ", "%0*d", -4, 1);
    EXPECT_FORMAT("010", "%#o", 8);
    EXPECT_FORMAT("0", "%#x", 0);
    EXPECT_FORMAT("0", "%p", (void *)nullptr);
    EXPECT_FORMAT("0x12ab", "%p", (void *)0x12ab);
    EXPECT_FORMAT("-9223372036854775808", "%lld", LLONG_MIN);
    // Only the low byte of the argument counts: 300 - 256 = 44.
    EXPECT_FORMAT("44", "%hhd", 300);
    EXPECT_FORMAT("65535", "%hu", -1);
    EXPECT_FORMAT("0XFF", "%#X", 255);
    // Precision 0 prints no digits for a zero, but the # flag of octal still demands a leading 0.
    EXPECT_FORMAT("0", "%#.0o", 0);
    EXPECT_FORMAT("+5 -5", "%+d %+d", 5, -5);
    EXPECT_FORMAT(" 5", "% d", 5);
    EXPECT_FORMAT("+5", "%+ d", 5);
    EXPECT_FORMAT("4294967295 37777777777 ffffffff", "%u %o %x", -1, -1, -1);
    EXPECT_FORMAT("123456789abcdef", "%llx", 0x123456789abcdefULL);
    EXPECT_FORMAT("18446744073709551615", "%ju", ~0ULL);
    EXPECT_FORMAT("10000000000000000001 4000000001", "%llu %llu", 10000000000000000001ULL, 4000000001ULL);
    // A 64-bit argument followed by an int shows that the engine steps over the right number of
    // bytes; a wrong step would spoil the 7.
    EXPECT_FORMAT("-1 7", "%qd %d", -1LL, 7);
    // The prefix is part of the width: two characters of 0x and six digits make eight.
    EXPECT_FORMAT("0x0000ff", "%#08x", 255);
    // With a precision given the zero flag is ignored, so the field is filled with spaces up to
    // eight.
    EXPECT_FORMAT("     007", "%08.3d", 7);
    EXPECT_FORMAT("00000010", "%#08o", 8);
    EXPECT_FORMAT("00012", "%.5o", 10);
    EXPECT_FORMAT("-12   |", "%-6ld|", -12L);
    EXPECT_FORMAT("   +12", "%+6zd", 12);
    EXPECT_FORMAT("2147483647 -2147483648", "%d %d", INT_MAX, INT_MIN);
    // A negative precision from an argument counts as none given, so the zero is printed, unlike
    // with "%.0d" above.
    EXPECT_FORMAT("0b", "%.*d%s", -1, 0, "b");
}

TEST(PrintfTable, StringsCharactersAndText)
{
    // A null string prints as "(null)" only when the precision leaves room for all six characters.
    // With 5 it prints nothing rather than a cut "(null".
    EXPECT_FORMAT("(null)", "%s", (char *)nullptr);
    EXPECT_FORMAT("", "%.0s", (char *)nullptr);
    EXPECT_FORMAT("", "%.5s", (char *)nullptr);
    EXPECT_FORMAT("(null)", "%.6s", (char *)nullptr);
    EXPECT_FORMAT("   ab|ab   |", "%5s|%-5s|", "ab", "ab");
    EXPECT_FORMAT("ab", "%.2s", "abcdef");
    EXPECT_FORMAT("   ab", "%05s", "ab");  // "strings pad with spaces"
    EXPECT_FORMAT("a\0b", "a%cb", 0);
    EXPECT_FORMAT("  x", "%3c", 'x');
    // An unknown conversion prints just its letter and drops flags, width and precision, as
    // "%-08.3yx" shows further down. A percent sign ignores its width too.
    EXPECT_FORMAT("y", "%y");
    EXPECT_FORMAT("%", "%5%");
    EXPECT_FORMAT("%", "%%");
    // A conversion cut off by the end of the format prints nothing, and the text before it still
    // counts in the result.
    EXPECT_FORMAT("abc", "abc%");
    EXPECT_FORMAT("abc", "abc%l");
    EXPECT_FORMAT("yx", "%-08.3yx");
    const std::string sLong(300, 'q');
    EXPECT_EQ(format("%s!", sLong.c_str()).text, sLong + "!");
    EXPECT_EQ(format("%300s", "z").text, std::string(299, ' ') + "z");
    EXPECT_EQ(format("%-600d|", 1).text, "1" + std::string(599, ' ') + "|");
    *_errno() = kERANGE;
    // %m takes no argument but the text of the current errno, so errno is set again right before
    // each of these calls.
    EXPECT_EQ(format("%m").text, _std_strerror(kERANGE));
    *_errno() = kERANGE;
    EXPECT_EQ(format("[%.5m]").text, "[" + std::string(_std_strerror(kERANGE)).substr(0, 5) + "]");
}

TEST(PrintfTable, Floats)
{
    const double dInf = HUGE_VAL, dNaN = std::nan("");
    EXPECT_FORMAT("0.000000e+00", "%e", 0.0);
    EXPECT_FORMAT("100000", "%g", 100000.0);
    EXPECT_FORMAT("1e+06", "%g", 1e6);
    EXPECT_FORMAT("1.00000", "%#g", 1.0);
    EXPECT_FORMAT("-0.000000", "%f", -0.0);
    // An infinity has no digits, so the precision has no effect and only the width pads it.
    EXPECT_FORMAT("  inf", "%5.1f", dInf);
    EXPECT_FORMAT("-inf   INF", "%-6f %03F", -dInf, dInf);
    EXPECT_FORMAT("+nan", "%+f", dNaN);
    EXPECT_FORMAT("nan", "%f", -dNaN);  // "a NaN never gets a minus"
    EXPECT_FORMAT("NAN", "%E", dNaN);
    // All three values are exact ties and go to the even neighbour: 0.5 to 0, 1.5 to 2 and 2.5 to
    // 2.
    EXPECT_FORMAT("0 2 2", "%.0f %.0f %.0f", 0.5, 1.5, 2.5);
    // The engine gives at most 21 significant digits and fills up with zeros:
    // 100000000000000005551 is followed by nine zeros to reach 30 places.
    EXPECT_FORMAT("0.100000000000000005551000000000", "%.30f", 0.1);
    EXPECT_FORMAT("1.000000e+1000", "%Le", 1e1000L);
    EXPECT_FORMAT("1.000000e-1000", "%Le", 1e-1000L);
    EXPECT_FORMAT("0.0001", "%g", 0.0001);
    EXPECT_FORMAT("1e-05", "%g", 0.00001);
    EXPECT_FORMAT("1.500000", "%f", 1.5);
    EXPECT_FORMAT("1.235e+05", "%.3e", 123456.0);
    EXPECT_FORMAT("1E-10", "%G", 1e-10);
    EXPECT_FORMAT("-000003.14", "%010.2f", -3.14159);
    EXPECT_FORMAT("3.14    |", "%-8.2f|", 3.14159);
    EXPECT_FORMAT("+1.00e+00", "%+.2e", 1.0);
    EXPECT_FORMAT(" 2.2", "% .1f", 2.25);
    EXPECT_FORMAT("3. 3.e+00", "%#.0f %#.0e", 3.0, 3.0);
    EXPECT_FORMAT("0.000123", "%.3g", 0.0001234);
    EXPECT_FORMAT("1.23457e+08", "%g", 123456789.0);
    // 9.5 is a tie between 9 and 10. The even choice is 10, and the carry raises the exponent to
    // 1.
    EXPECT_FORMAT("1e+01", "%.0e", 9.5);
    // The double nearest to 9.995 lies a little below it, so this is no tie and rounds down.
    EXPECT_FORMAT("9.99", "%.2f", 9.995);
    // The 0 before the point counts as one of the six digits of %#g, which leaves five zeros after
    // it.
    EXPECT_FORMAT("0 0.00000 0", "%g %#g %.0g", 0.0, 0.0, 0.0);
    EXPECT_FORMAT("1e+100", "%g", 1e100);
    EXPECT_FORMAT("1.797693e+308", "%e", 1.7976931348623157e308);
    EXPECT_FORMAT("4.940656e-324", "%e", 4.9406564584124654e-324);
    // The double is exactly 99999999999999991611392. Rounded to 21 digits it ends in 6114, and two
    // zeros fill the places left before the point.
    EXPECT_FORMAT("99999999999999991611400.000000", "%f", 1e23);
    EXPECT_FORMAT("0.100000000000000005551", "%.28Lg", (long double)0.1);
    EXPECT_FORMAT("1e+00 7", "%.0e %d", 1.0, 7);
    EXPECT_FORMAT("1.5 7", "%Lg %d", 1.5L, 7);  // "a long double takes 12 bytes"
}

TEST(PrintfTable, HexadecimalFloats)
{
    EXPECT_FORMAT("0x1p+0 7", "%a %d", 1.0, 7);
    EXPECT_FORMAT("0x1p-1", "%a", 0.5);
    EXPECT_FORMAT("0X1.FEP+7", "%A", 255.0);
    EXPECT_FORMAT("0x1.0p+0", "%.1a", 1.0);
    // 1.5 is a tie between 1 and 2 and goes to 2; 1.25 goes to 1. The leading digit may become 2,
    // as the exponent is not adjusted after rounding.
    EXPECT_FORMAT("0x2p+0 0x1p+0", "%.0a %.0a", 1.5, 1.25);  // "the last digit rounds half to even"
    EXPECT_FORMAT("0x1.000p+10", "%.3a", 1024.0);
    EXPECT_FORMAT("0x0p+0 -0x0p+0 0x0.00p+0", "%a %a %.2a", 0.0, -0.0, 0.0);
    // A long double puts four bits of its significand in the leading digit, so 1.0 is written as 8
    // * 2^-3.
    EXPECT_FORMAT("0x8p-3", "%La", 1.0L);
    // A subnormal double is normalized first: the leading digit is 1 and the exponent falls below
    // -1022.
    EXPECT_FORMAT("0x1p-1074", "%a", 4.9406564584124654e-324);
    EXPECT_FORMAT("0x1.fffffffffffffp+1023", "%a", 1.7976931348623157e308);
    EXPECT_FORMAT("    0x1p+0|0x00001p+0|0x1.p+0", "%10a|%010a|%#a", 1.0, 1.0, 1.0);
    EXPECT_FORMAT("-inf nan", "%a %a", -(double)HUGE_VAL, std::nan(""));
    {
        RoundingScope up(2);
        EXPECT_FORMAT("0x2p+0 -0x1p+0", "%.0a %.0a", 1.25, -1.25);  // the x87 rounding: up
    }
    {
        // 1.9999 is a little above 0x1.fffp+0. Cutting leaves 1.f, where rounding to nearest would
        // carry to 2.
        RoundingScope towardZero(3);
        EXPECT_FORMAT("0x1.fp+0", "%.1a", 1.9999);
    }
}

// The wide characters are 16-bit units, hence the u literals. A character that can't be converted
// ends the text of its conversion, but the call does not fail: the macro also checks that the
// result is the count of what was written before.
TEST(PrintfTable, WideStringsInTheCLocale)
{
    EXPECT_FORMAT("abc", "%ls", u"abc");
    EXPECT_FORMAT("   ab", "%5ls", u"ab");
    EXPECT_FORMAT("ab   |", "%-5S|", u"ab");
    EXPECT_FORMAT("ab", "%ls", u"ab\u0100cd");  // "stops at a character the code page lacks"
    EXPECT_FORMAT("a", "%.1ls", u"abc");
    EXPECT_FORMAT("(null)", "%ls", (char16_t *)nullptr);
    EXPECT_FORMAT("", "%.3ls", (char16_t *)nullptr);
    EXPECT_FORMAT("A", "%lc", int(u'A'));
    EXPECT_FORMAT("  B", "%3C", int(u'B'));
    EXPECT_FORMAT("", "%lc", 0x100);  // "a character the code page lacks"
}

TEST(PrintfCount, StoresBySize)
{
    int n = -1;
    // With no buffer and size 0 nothing is stored, yet the length is still counted, and %n stores
    // that count.
    EXPECT_EQ(_std_snprintf(nullptr, 0, "abc%n", &n), 3);
    EXPECT_EQ(n, 3);
    unsigned char ab[4] = {0xaa, 0xaa, 0xaa, 0xaa};
    // The neighbours hold a pattern that a store of the wrong width would damage. The count 300 is
    // cut to one byte, 44.
    _std_snprintf(nullptr, 0, "%300d%hhn", 1, &ab[1]);
    EXPECT_EQ(ab[0], 0xaa);
    EXPECT_EQ(ab[1], 300 & 0xff);
    EXPECT_EQ(ab[2], 0xaa);
    unsigned short aus[3] = {0xaaaa, 0xaaaa, 0xaaaa};
    // The same with two bytes: 70000 - 65536 = 4464 is what stays of the count.
    _std_snprintf(nullptr, 0, "%70000d%hn", 1, &aus[1]);
    EXPECT_EQ(aus[0], 0xaaaa);
    EXPECT_EQ(aus[1], 70000 & 0xffff);
    EXPECT_EQ(aus[2], 0xaaaa);
    long long ll[3] = {-1, -1, -1};
    // Both elements start with all bits set, so a store of only 32 bits would leave the upper half
    // at ones and not compare equal to 2. %n writes no text, so both counts are the same.
    _std_snprintf(nullptr, 0, "ab%jn%lln", &ll[0], &ll[1]);
    EXPECT_EQ(ll[0], 2);
    EXPECT_EQ(ll[1], 2);
    EXPECT_EQ(ll[2], -1);
}

TEST(Snprintf, LimitsAndTerminator)
{
    char ach[16];
    std::memset(ach, 'x', sizeof(ach));
    // The size includes the terminator: three characters and a NUL fit in 4. The result is the
    // full length 10, which tells the caller how much was needed, and the byte after the limit is
    // untouched.
    EXPECT_EQ(_std_snprintf(ach, 4, "%s", "0123456789"), 10);
    EXPECT_STREQ(ach, "012");
    EXPECT_EQ(ach[4], 'x');
    EXPECT_EQ(_std_snprintf(nullptr, 0, "%d-%s", 12345, "abcdefghijklmnopqrstuvwxyz"), 32);
    std::memset(ach, 'x', sizeof(ach));
    EXPECT_EQ(_std_snprintf(ach, 1, "abc"), 3);
    EXPECT_EQ(ach[0], '\0');
    EXPECT_EQ(ach[1], 'x');
    // A size above INT_MAX is refused with -1. The NUL in ach[0] comes from the call before, so an
    // "a" there would betray a write.
    EXPECT_EQ(_std_snprintf(ach, 0x80000000u, "abc"), -1);
    EXPECT_EQ(ach[0], '\0') << "nothing written";
    std::memset(ach, 'x', sizeof(ach));
    EXPECT_EQ(_std_sprintf(ach, "%d%s", 42, "ab"), 4);
    EXPECT_STREQ(ach, "42ab");
    // A long piece that does not fit goes through the block write.
    EXPECT_EQ(_std_snprintf(ach, 8, "%s", "abcdefghijklmnopqrstuvwxyz"), 26);
    EXPECT_STREQ(ach, "abcdefg");
}

TEST(Asprintf, HeapBlockOfTheText)
{
    char *psz = nullptr;
    // The block must hold the text and its terminator, hence at least 5001 bytes below. It belongs
    // to the caller and is released with _std_free, the partner of the allocator used here, before
    // psz is overwritten by the next call.
    EXPECT_EQ(_std_asprintf(&psz, "%5000s", "z"), 5000);
    ASSERT_NE(psz, nullptr);
    EXPECT_GE(_msize(psz), 5001u);
    EXPECT_EQ(std::string(psz), std::string(4999, ' ') + "z");
    _std_free(psz);
    EXPECT_EQ(_std_asprintf(&psz, "%s-%d", "ab", 7), 4);
    EXPECT_STREQ(psz, "ab-7");
    EXPECT_LT(_msize(psz), 4096u) << "shrunk to the text";
    _std_free(psz);
}

// ---- Floating output against the exact model -------------------------------

namespace {

// The text of a digit string d1d2... with the value 0.d1d2... * 10^decpt at
// places from 10^(decpt - 1) down: digit i of the place, zero beyond.
char digitAt(const std::string &s, int i)
{
    // An index outside the string on either side is a zero: negative ones are the places between
    // the point and the first digit, and those past the end are the fill after the last digit.
    return i >= 0 && i < int(s.size()) ? s[i] : '0';
}

// The exponent has a sign and at least two digits: 5 gives "+05" and 1000 gives "+1000".
std::string exponentText(int iExp)
{
    char ach[16];
    std::snprintf(ach, sizeof(ach), "%c%02d", iExp < 0 ? '-' : '+', iExp < 0 ? -iExp : iExp);
    return ach;
}

// The digits stand for 0.d1d2... * 10^decpt, so with one digit before the point the exponent is
// decpt - 1. For example "1235" with decpt 6 and three places gives 1.235e+05.
std::string expForm(const std::string &s, int decpt, int cFrac)
{
    std::string t(1, digitAt(s, 0));
    if (cFrac > 0)
        t += '.';
    for (int i = 1; i <= cFrac; ++i)
        t += digitAt(s, i);
    return t + "e" + exponentText(decpt - 1);
}

// Writes decpt digits before the point, or a single 0 if there are none, then cFrac places after
// it. For example "5" with decpt -1 and two places asks for digits -1 and 0, which gives 0.05.
std::string fixedForm(const std::string &s, int decpt, int cFrac)
{
    std::string t;
    if (decpt <= 0)
        t = "0";
    for (int i = 0; i < decpt; ++i)
        t += digitAt(s, i);
    if (cFrac > 0)
        t += '.';
    for (int j = 1; j <= cFrac; ++j)
        t += digitAt(s, decpt - 1 + j);
    return t;
}

// The model: the exact decimal value rounded half to even at q
// significant digits, at most 21.
std::string modelText(uint64_t m, long e, char chConv, int prec)
{
    int decpt;
    const std::string exact = model::exactDigits(m, e, &decpt);
    // A zero has no leading digit to fix its place; 1 makes it a plain 0 with the exponent +00.
    if (m == 0)
        decpt = 1;
    switch (chConv) {
    case 'e': {
        // One digit stands before the point, so prec places need prec + 1 digits. The rounding
        // gets decpt by address because a carry such as 9.5 to 10 moves the point.
        std::string s = model::roundDigits(exact, std::min(prec + 1, 21), &decpt);
        return expForm(s, decpt, prec);
    }
    case 'f': {
        // The count of significant digits down to the last place printed. It is zero or negative
        // when the value begins below that place.
        const int q = decpt + prec;
        std::string s;
        if (q <= 0) {
            // Below the last place: 0, or one unit there above a half.
            const bool fUp = q == 0 && (exact[0] > '5' || (exact[0] == '5' && exact.size() > 1));
            s = fUp ? "1" : "0";
            // The one unit stands in the last place printed. The double 0.06 begins with the digit
            // 5 and more digits follow, so with one place q is 0 and it rounds up: decpt becomes 0
            // and the text is 0.1. An exact 0.5 with no places is a tie and gives 0.
            decpt = fUp ? 1 - prec : 1;
            if (!fUp)
                return fixedForm("0", 1, prec);
        } else {
            s = model::roundDigits(exact, std::min(q, 21), &decpt);
        }
        return fixedForm(s, decpt, prec);
    }
    default: {
        // For %g the precision counts significant digits, and 0 is taken as 1.
        const int p = prec == 0 ? 1 : prec;
        std::string s = model::roundDigits(exact, std::min(p, 21), &decpt);
        // The choice of form uses the exponent after rounding: 9.5 at one digit becomes 10, so x
        // is 1, not less than p, and the exponent form is taken.
        const int x = decpt - 1;
        if (m == 0)
            return "0";
        if (x < -4 || x >= p)
            return expForm(s, decpt, int(s.size()) - 1);
        // The places after the point are just those the digits reach: "1235" with x = 2 has one,
        // as in 123.5. This needs a digit string without trailing zeros, which %g does not print.
        return fixedForm(s, decpt, std::max(0, int(s.size()) - 1 - x));
    }
    }
}

}  // namespace

TEST(PrintfRandom, DoublesAgainstTheExactModel)
{
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 gen(41);
    const char *const apszConv[] = {"e", "f", "g"};
    for (int i = 0; i < 3000; ++i) {
        uint64_t u = uint64_t(gen()) << 32 | gen();
        // The sign bit is cleared because the model writes no minus; infinities and NaNs are
        // skipped below as they have no digits.
        u &= ~(1ULL << 63);
        if ((u >> 52) == 0x7ff)
            continue;
        double d;
        std::memcpy(&d, &u, 8);
        const int iExp = int(u >> 52);
        // A normal double has an implied top bit, which is added here; a subnormal has none.
        const uint64_t m = iExp ? (u & ((1ULL << 52) - 1)) | 1ULL << 52 : u & ((1ULL << 52) - 1);
        // This makes the value m * 2^e with an integer m: 1075 is the bias 1023 plus the 52
        // fraction bits. For 1.0 m is 2^52 and e is -52. Subnormals share the exponent of the
        // smallest normal numbers, hence the 1.
        const long e = (iExp ? iExp : 1) - 1075;
        const char chConv = apszConv[i % 3][0];
        // Precisions from 0 to 29 reach beyond the 21 digits, so the zero fill is tested as well.
        const int prec = int(gen() % 30);
        char achFormat[16];
        std::snprintf(achFormat, sizeof(achFormat), "%%.%d%c", prec, chConv);
        EXPECT_EQ(format(achFormat, d).text, modelText(m, e, chConv, prec)) << achFormat << " of " << std::hexfloat << d;
    }
}

TEST(PrintfRandom, X87ValuesAgainstTheExactModel)
{
    std::mt19937 gen(42);
    const char *const apszConv[] = {"Le", "Lf", "Lg"};
    for (int i = 0; i < 600; ++i) {
        // The x87 format stores its top significand bit explicitly, and a normal number must have
        // it set.
        const uint64_t m = uint64_t(gen()) << 32 | gen() | 1ULL << 63;
        // Most in the range of doubles; some over the whole exponent range.
        const int iExp = i % 6 == 0 ? 1 + int(gen() % 32766) : 16383 - 1100 + int(gen() % 2200);
        // The biased exponent stays within 1 to 32766, which leaves out zeros, subnormals,
        // infinities and NaNs. The model gets iExp - 16446, the bias 16383 plus 63 bits below the
        // top one.
        const long double x = x87Bits(uint16_t(iExp), m);
        const char *pszConv = apszConv[i % 3];
        const int prec = int(gen() % 30);
        // The fixed form of a huge value is long: the exponent form there.
        if (pszConv[1] == 'f' && iExp - 16383 > 3000)
            pszConv = "Le";
        char achFormat[16];
        std::snprintf(achFormat, sizeof(achFormat), "%%.%d%s", prec, pszConv);
        EXPECT_EQ(format(achFormat, x).text, modelText(m, iExp - 16446, pszConv[1], prec))
            << achFormat << " exponent " << iExp << " significand " << std::hex << m;
    }
}

TEST(PrintfRandom, KnownAnswers)
{
    // Texts whose digits lie within 21 significant digits.
    EXPECT_FORMAT("0.2999999999999999889", "%.19f", 0.3);
    // All 21 digits of the limit are used here, so the last one shows the rounding of the exact
    // value.
    EXPECT_FORMAT("9.99999999999999916114e+22", "%.20e", 1e23);
    EXPECT_FORMAT("2.225073858507201383e-308", "%.18e", 2.2250738585072014e-308);
    EXPECT_FORMAT("1.234567890123456768e+18", "%.18e", 1234567890123456789.0);
    EXPECT_FORMAT("0.001", "%.3g", 0.001);
    EXPECT_FORMAT("1e+03", "%.0g", 1000.0);
    // The # flag keeps the trailing zero that plain %g drops, and in the next line the bare point.
    EXPECT_FORMAT("1.0e+03", "%#.2g", 1000.0);
    EXPECT_FORMAT("123.", "%#.3g", 123.0);
    // Both values begin below the single place printed: 0.04 is under half a unit and vanishes,
    // 0.06 is over it and becomes one unit.
    EXPECT_FORMAT("0.0", "%.1f", 0.04);
    EXPECT_FORMAT("0.1", "%.1f", 0.06);
    EXPECT_FORMAT("9.5e-05", "%g", 0.000095);
}

// ---- sscanf ------------------------------------------------------------------

TEST(SscanfTable, IntegersAndCounts)
{
    int i = -1, j = -1, n = -1;
    // %n counts all characters consumed, the skipped space included, but adds nothing to the
    // result.
    EXPECT_EQ(_std_sscanf(" 42x", "%d%n", &i, &n), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(_std_sscanf("0x1F", "%x", &i), 1);
    EXPECT_EQ(i, 31);
    struct {
        const char *psz;
        int want;
    } const aInts[] = {{"010", 8}, {"0x10", 16}, {"10", 10}, {"-0x10", -16}, {"0", 0}, {"0x", 0}, {"09", 0}};
    // %i takes its base from the prefix. "09" is octal and stops before the 9, so it stores 0, and
    // a bare "0x" also counts as a converted 0.
    for (const auto &c : aInts) {
        // Reset to a value no case expects, so that a wanted 0 proves a store.
        i = -1;
        EXPECT_EQ(_std_sscanf(c.psz, "%i", &i), 1) << c.psz;
        EXPECT_EQ(i, c.want) << c.psz;
    }
    char ach[16] = {};
    EXPECT_EQ(_std_sscanf("12345", "%3d%s", &i, ach), 2);
    EXPECT_EQ(i, 123);
    EXPECT_STREQ(ach, "45");
    // A character that does not match gives 0, the number of items stored. Input that ends before
    // the first conversion is complete gives -1, even after blanks, a suppressed conversion or a
    // lone sign, as the following checks show.
    EXPECT_EQ(_std_sscanf("abc", "%d", &i), 0);
    EXPECT_EQ(_std_sscanf("", "%d", &i), -1);
    EXPECT_EQ(_std_sscanf("   ", "%d", &i), -1);
    EXPECT_EQ(_std_sscanf("5", "%*d %d", &i), -1);
    EXPECT_EQ(_std_sscanf("-", "%d", &i), -1);
    EXPECT_EQ(_std_sscanf("-x", "%d", &i), 0);
    n = -1;
    EXPECT_EQ(_std_sscanf("123 ", "%*d%n", &n), 0);
    EXPECT_EQ(n, 3);
    signed char hh[3] = {7, 7, 7};
    EXPECT_EQ(_std_sscanf("300", "%hhd", &hh[1]), 1);
    EXPECT_EQ(hh[0], 7);
    EXPECT_EQ(hh[1], 44);
    EXPECT_EQ(hh[2], 7);
    short h = 0;
    EXPECT_EQ(_std_sscanf("-70000", "%hd", &h), 1);
    EXPECT_EQ(h, short(-70000));
    long long ll = 0;
    // The input is 2^64 + 5. It wraps around rather than stopping at the largest value.
    EXPECT_EQ(_std_sscanf("18446744073709551621", "%lld", &ll), 1);
    EXPECT_EQ(ll, 5) << "modulo 2^64";
    unsigned long long ull = 0;
    EXPECT_EQ(_std_sscanf("ffffffffffffffff", "%llx", &ull), 1);
    EXPECT_EQ(ull, ~0ULL);
    long long lln[2] = {-1, -1};
    EXPECT_EQ(_std_sscanf("ab", "ab%jn", &lln[0]), 0);
    EXPECT_EQ(lln[0], 2);
    EXPECT_EQ(lln[1], -1);
    EXPECT_EQ(_std_sscanf("1%2", "%d%%%d", &i, &j), 2);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(_std_sscanf("1 x", "%d%%%d", &i, &j), 1) << "a mismatched literal ends the call";
    EXPECT_EQ(_std_sscanf("7", "%d%%", &i), 1);
    EXPECT_EQ(_std_sscanf("0x5", "%2x", &i), -1) << "the width ends after the prefix";
    void *pv = nullptr;
    EXPECT_EQ(_std_sscanf("0x12ab", "%p", &pv), 1);
    EXPECT_EQ(pv, (void *)0x12ab);
    EXPECT_EQ(_std_sscanf("12 34", "%d%d", &i, &j), 2);
    EXPECT_EQ(_std_sscanf("12-34", "%d-%d", &i, &j), 2);
    EXPECT_EQ(j, 34);
    // The literal "-" does not match "+", so the call ends after the first number and j is left
    // alone.
    EXPECT_EQ(_std_sscanf("12+34", "%d-%d", &i, &j), 1);
}

TEST(SscanfTable, StringsSetsAndCharacters)
{
    // A "]" right at the start of a set is a member of it, and a "-" at its end is an ordinary
    // character. The width limits a set as it does a string.
    struct {
        const char *pszInput, *pszFormat;
        int result;
        const char *pszStored;
    } const aCases[] = {
        {"  word rest", "%s", 1, "word"},
        {"abcdefg", "%5s", 1, "abcde"},
        {"abcd", "%[a-c]", 1, "abc"},
        {"x,y", "%[^,]", 1, "x"},
        {"]a]b", "%[]a]", 1, "]a]"},
        {"a-b", "%[a-]", 1, "a-"},
        {"zyx", "%[z-a]", 1, "z"},     // a backward range: three members
        {"aaab", "%2[a]", 1, "aa"},
        {"abc", "%[x]", 0, ""},
        {"", "%[x]", -1, ""},
        {"", "%s", -1, ""},
    };
    char ach[32];
    for (const auto &c : aCases) {
        // Emptied for each case, since a conversion that fails should store nothing and must then
        // compare equal to "".
        ach[0] = '\0';
        EXPECT_EQ(_std_sscanf(c.pszInput, c.pszFormat, ach), c.result) << c.pszFormat << " on " << c.pszInput;
        EXPECT_STREQ(ach, c.pszStored) << c.pszFormat << " on " << c.pszInput;
    }
    char ch = 'q';
    // Unlike %d and %s, %c does not skip white space, so the blank itself is the item.
    EXPECT_EQ(_std_sscanf(" ", "%c", &ch), 1);
    EXPECT_EQ(ch, ' ');
    std::memset(ach, 0, sizeof(ach));
    // Input shorter than the width is still one item. %c adds no terminator, which is why the
    // buffer is cleared first.
    EXPECT_EQ(_std_sscanf("ab", "%5c", ach), 1);
    EXPECT_STREQ(ach, "ab");
    EXPECT_EQ(_std_sscanf("", "%c", &ch), -1);
    char16_t wc[4] = {9, 9, 9, 9};
    // One unit is stored and no terminator: the 9 after it must survive.
    EXPECT_EQ(_std_sscanf("A", "%lc", wc), 1);
    EXPECT_EQ(wc[0], 65);
    EXPECT_EQ(wc[1], 9);
    char16_t wsz[8] = {};
    EXPECT_EQ(_std_sscanf(" \xE4z q", "%ls", wsz), 1);
    EXPECT_EQ(wsz[0], 0xe4) << "one byte, one unit in the C locale";
    EXPECT_EQ(wsz[1], u'z');
    EXPECT_EQ(wsz[2], 0);
}

TEST(SscanfTable, Floats)
{
    float f = -1;
    double d = -1;
    long double ld = -1;
    // Input that ends inside the exponent gives -1, while a wrong character there gives 0. The
    // engine doesn't fall back to the 1 it has read.
    EXPECT_EQ(_std_sscanf("1e", "%f", &f), -1);
    EXPECT_EQ(_std_sscanf("1ex", "%f", &f), 0);
    EXPECT_EQ(_std_sscanf("inf", "%lf", &d), 1);
    EXPECT_TRUE(std::isinf(d));
    EXPECT_EQ(_std_sscanf("-Infinity", "%lf", &d), 1);
    EXPECT_TRUE(std::isinf(d) && d < 0);
    char ach[8] = {};
    EXPECT_EQ(_std_sscanf("infx", "%lf%s", &d, ach), 2);
    EXPECT_STREQ(ach, "x");
    // After "inf" a following "i" commits the scan to the long word, so a part of "infinity" is a
    // mismatch, whereas "infx" above leaves the x for the next conversion.
    EXPECT_EQ(_std_sscanf("infin", "%lf", &d), 0);
    EXPECT_EQ(_std_sscanf("nan(abc_1)z", "%lf%s", &d, ach), 2);
    EXPECT_TRUE(std::isnan(d));
    EXPECT_STREQ(ach, "z");
    EXPECT_EQ(_std_sscanf("nan(ab", "%lf", &d), 0);
    EXPECT_EQ(_std_sscanf("1e400", "%le", &d), 1);
    EXPECT_TRUE(std::isinf(d));
    EXPECT_EQ(_std_sscanf("1.5", "%Lf", &ld), 1);
    EXPECT_EQ(ld, 1.5L);
    EXPECT_EQ(_std_sscanf("-2.5e-3x", "%f%s", &f, ach), 2);
    EXPECT_EQ(f, -2.5e-3f);
    // The point counts in the width: "12." is read as 12, and the 5 is left for %s.
    EXPECT_EQ(_std_sscanf("12.5", "%3lf%s", &d, ach), 2);
    EXPECT_EQ(d, 12.0);
    EXPECT_STREQ(ach, "5");
    EXPECT_EQ(_std_sscanf(".", "%lf", &d), 0);
    EXPECT_EQ(_std_sscanf("0x1p3", "%la", &d), 1) << "the text %a writes reads back";
    EXPECT_EQ(d, 8.0);
    EXPECT_EQ(_std_sscanf("0x1.8P-1", "%lg", &d), 1);
    EXPECT_EQ(d, 0.75);
    // 200 digits take the heap path of the collector.
    const std::string sLong = "1" + std::string(199, '0') + ".5";
    // The .5 lies far below the precision of a double, so the result is exactly the double of
    // 1e199.
    EXPECT_EQ(_std_sscanf(sLong.c_str(), "%lf", &d), 1);
    EXPECT_EQ(d, 1e199);
    // Long and short texts alternate in one call, so digits left over from one would spoil the
    // next. The last two lengths, 127 and 128, lie on either side of a power of two.
    const std::string sTwo = sLong + " 2.5 " + std::string(127, '3') + " " + std::string(128, '4');
    double ad[3] = {};
    EXPECT_EQ(_std_sscanf(sTwo.c_str(), "%lf %lf %lf %lf", &d, &ad[0], &ad[1], &ad[2]), 4);
    EXPECT_EQ(ad[0], 2.5) << "a short text after a long one";
    EXPECT_EQ(ad[1], _std_strtod(std::string(127, '3').c_str(), nullptr));
    EXPECT_EQ(ad[2], _std_strtod(std::string(128, '4').c_str(), nullptr));
}

TEST(Sscanf, ReadOnlyStringNeverWritten)
{
    const long cbPage = sysconf(_SC_PAGESIZE);
    char *p = static_cast<char *>(mmap(nullptr, cbPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(p, MAP_FAILED);
    std::strcpy(p, "12 abc, 3.5x");
    // The text must be copied before the page becomes read-only. From here on a write by the scan,
    // even of the same character it has just read, would end the program with a fault.
    ASSERT_EQ(mprotect(p, cbPage, PROT_READ), 0);
    int i = 0;
    char ach[8];
    double d;
    EXPECT_EQ(_std_sscanf(p, "%d %[a-z], %lf", &i, ach, &d), 3);
    EXPECT_EQ(i, 12);
    EXPECT_STREQ(ach, "abc");
    EXPECT_EQ(d, 3.5);
    munmap(p, cbPage);
}
