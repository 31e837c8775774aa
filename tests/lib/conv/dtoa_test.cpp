// The digit generators and formatters: shortest digits that read back and
// no shorter, the counted modes against the exact model, the hexadecimal
// digits in each direction, the formatters' texts and short buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "corvx0_float.h"
#include "float_model.h"

extern "C" {
char *__dtoa(double, int, int, int *, int *, char **);
// The value is the integer in bits times 2^be. kindp is read as well as written, so callers set it
// again before each call.
char *__gdtoa(const void *fpi, int be, unsigned long *bits, int *kindp, int mode, int ndigits, int *decpt,
              char **rve);
char *__ldtoa(long double *, int, int, int *, int *, char **);
char *__hdtoa(double, const char *, int, int *, int *, char **);
char *__hldtoa(long double, const char *, int, int *, int *, char **);
void __freedtoa(char *);
char *__g_dfmt(char *, double *, int, unsigned);
char *__g_ffmt(char *, float *, int, unsigned);
char *__g_xfmt(char *, void *, int, unsigned);
char *__g_Qfmt(char *, void *, int, unsigned);
char *__g_xLfmt(char *, void *, int, unsigned);
char *__g_ddfmt(char *, double *, int, unsigned);
int __strtopQ(const char *, char **, void *);
}

namespace {

// The value is 0.s times 10^decpt: "1" with decpt 24 is 1e23. The digits carry no sign; sign is
// nonzero for a negative number.
struct Digits {
    std::string s;
    int decpt;
    int sign;
};

// Takes the length from the end pointer and copies the digits before __freedtoa gives their
// storage back.
Digits dtoa(double d, int mode, int ndigits)
{
    Digits r;
    char *end = nullptr;
    char *p = __dtoa(d, mode, ndigits, &r.decpt, &r.sign, &end);
    r.s.assign(p, end);
    __freedtoa(p);
    return r;
}

// The double nearest to 0.digits * 10^decpt, by the model.
uint64_t readBack(const std::string &digits, int decpt)
{
    // The digits are read as an integer, so the exponent drops by their count: "1" with decpt 24
    // becomes 1 * 10^23.
    model::Rounded v = model::round(digits, long(decpt) - long(digits.size()), model::kDouble, model::kNearest);
    return model::doubleBits(v, false, false);
}

// Draws bit patterns, not values, so very small and very large exponents turn up as often as
// middling ones. The mask clears the sign, and exponent 0x7ff (infinities and NaNs) is drawn
// again. Zero can come out, so callers skip it.
double randomDouble(std::mt19937 &gen)
{
    for (;;) {
        uint64_t u = (uint64_t(gen()) << 32 | gen()) & 0x7fffffffffffffffULL;
        if ((u >> 52) != 0x7ff) {
            double d;
            std::memcpy(&d, &u, 8);
            return d;
        }
    }
}

// Adds one unit in the last digit. "199" becomes "200"; "99" becomes "100" with the decimal point
// moved up by one, as 0.99 turns into 0.100 * 10.
std::string plus1(std::string s, int *pDecpt)
{
    int i = int(s.size()) - 1;
    while (i >= 0 && s[i] == '9')
        s[i--] = '0';
    if (i < 0) {
        s.insert(s.begin(), '1');
        ++*pDecpt;
    } else {
        ++s[i];
    }
    return s;
}

}  // namespace

TEST(Dtoa, ShortestReadsBackAndNothingShorterDoes)
{
    // A fixed seed, so a failure repeats with the same numbers.
    std::mt19937 gen(1);
    for (int i = 0; i < 2000; ++i) {
        double d = randomDouble(gen);
        if (d == 0)
            continue;
        Digits r = dtoa(d, 0, 0);
        ASSERT_EQ(readBack(r.s, r.decpt), bitsOf(d)) << r.s << " e" << r.decpt;
        // Of the texts that short, the nearest: the correctly rounded one
        // whenever that reads back.
        uint64_t u = bitsOf(d);
        int ex = int(u >> 52), decpt;
        // A double is its integer significand times 2^(ex - 1075), where 1075 is the bias 1023
        // plus 52 fraction bits: 1.0 has ex 1023 and gives 2^52 * 2^-52. Denormals have no hidden
        // bit and use the exponent of ex 1.
        std::string exact = model::exactDigits((u & 0xfffffffffffffULL) | (ex ? 1ULL << 52 : 0), (ex ? ex : 1) - 1075,
                                               &decpt);
        std::string rounded = model::roundDigits(exact, int(r.s.size()), &decpt);
        // The correctly rounded text of this length may read back as a neighbouring double. The
        // generator then has to choose other digits, so nothing is compared.
        if (readBack(rounded, decpt) == bitsOf(d)) {
            EXPECT_EQ(r.s, rounded);
            EXPECT_EQ(r.decpt, decpt);
        }
        if (r.s.size() > 1) {
            // The cut text and the cut text plus one unit enclose the result, so they are the
            // closest candidates with one digit less. If neither reads back, no shorter text does.
            std::string t = r.s.substr(0, r.s.size() - 1);
            int decpt = r.decpt;
            EXPECT_NE(readBack(t, decpt), bitsOf(d)) << r.s;
            std::string u = plus1(t, &decpt);
            EXPECT_NE(readBack(u, decpt), bitsOf(d)) << r.s;
        }
    }
}

TEST(Dtoa, CountedModesAgainstTheModel)
{
    std::mt19937 gen(2);
    for (int i = 0; i < 600; ++i) {
        double d = randomDouble(gen);
        if (d == 0)
            continue;
        uint64_t u = bitsOf(d);
        int ex = int(u >> 52);
        uint64_t m = (u & 0xfffffffffffffULL) | (ex ? 1ULL << 52 : 0);
        int decpt;
        std::string exact = model::exactDigits(m, (ex ? ex : 1) - 1075, &decpt);
        // From 1 to 25 digits, which goes past the 17 that identify a double and so also tests
        // digits of the exact expansion.
        int nd = 1 + int(gen() % 25);
        // Mode 2: nd significant digits.
        int decpt2 = decpt;
        std::string want2 = model::roundDigits(exact, nd, &decpt2);
        Digits r2 = dtoa(d, 2, nd);
        EXPECT_EQ(r2.s, want2) << exact << " nd " << nd;
        EXPECT_EQ(r2.decpt, decpt2);
        // Mode 3: nd places after the point, when that keeps a digit.
        if (decpt + nd > 0) {
            int decpt3 = decpt;
            // Places after the point become significant digits by adding decpt: 12.345 has decpt
            // 2, so one place means three digits, "123".
            std::string want3 = model::roundDigits(exact, decpt + nd, &decpt3);
            Digits r3 = dtoa(d, 3, nd);
            EXPECT_EQ(r3.s, want3) << exact << " nd " << nd;
            EXPECT_EQ(r3.decpt, decpt3);
        }
        // Modes 4 and 5 and 6 to 9 agree with modes 0, 2 and 3.
        Digits r0 = dtoa(d, 0, 0);
        Digits r4 = dtoa(d, 4, nd);
        // Mode 4 gives the shortest digits when they fit into nd and otherwise rounds to nd digits
        // as mode 2 does.
        if (int(r0.s.size()) <= nd)
            EXPECT_EQ(r4.s, r0.s);
        else
            EXPECT_EQ(r4.s, r2.s);
        EXPECT_EQ(dtoa(d, 6, nd).s, r2.s);
    }
}

TEST(Dtoa, KnownDigitsAndDirections)
{
    // 1e23 lies exactly halfway between two doubles and reads as the lower, even one. Mode 0
    // relies on that tie and returns "1"; mode 1 does not and needs sixteen digits.
    Digits r = dtoa(1e23, 0, 0);
    EXPECT_EQ(r.s, "1");
    EXPECT_EQ(r.decpt, 24);
    r = dtoa(1e23, 1, 0);
    EXPECT_EQ(r.s, "9999999999999999");
    EXPECT_EQ(r.decpt, 23);
    r = dtoa(0.0, 0, 0);
    EXPECT_EQ(r.s, "0");
    EXPECT_EQ(r.decpt, 1);
    r = dtoa(-__builtin_inf(), 0, 0);
    EXPECT_EQ(r.s, "Infinity");
    // 9999 is a marker for infinity, not a position; the sign is reported apart from the text.
    EXPECT_EQ(r.decpt, 9999);
    EXPECT_EQ(r.sign, 1);
    EXPECT_EQ(dtoa(__builtin_nan(""), 0, 0).s, "NaN");
    // 2/3 to three digits in each direction.
    const double twoThirds = 2.0 / 3.0;
    // The order is nearest, down, up, toward zero.
    const char *want[4] = {"667", "666", "667", "666"};
    for (unsigned f = 0; f < 4; ++f) {
        RoundingScope scope(f);
        EXPECT_EQ(dtoa(twoThirds, 2, 3).s, want[f]) << f;
        // The digits hold the magnitude, so down and up change places for a negative number:
        // rounding -2/3 down gives -0.667.
        EXPECT_EQ(dtoa(-twoThirds, 2, 3).s, f == 1 ? "667" : f == 2 ? "666" : want[f]) << f;
    }
    // Shortest under a direction reads back in that direction: toward zero
    // "0.1" would give the double below 0.1.
    RoundingScope scope(3);
    r = dtoa(0.1, 0, 0);
    EXPECT_EQ(r.s, "10000000000000001");
    EXPECT_EQ(r.decpt, 0);
}

TEST(Gdtoa, FloatAndQuadDescriptions)
{
    // The descriptions as the library lays them out: nbits, emin, emax,
    // rounding, sudden underflow.
    const int fpiFloat[5] = {24, -149, 104, 1, 0};
    const int fpiQuad[5] = {113, -16494, 16271, 1, 0};
    unsigned long bits[4] = {0xcccccd, 0, 0, 0};   // 0.1f = 0xccccd * 2^-27
    int kind = 1, decpt;
    char *end;
    char *p = __gdtoa(fpiFloat, -27, bits, &kind, 0, 0, &decpt, &end);
    EXPECT_EQ(std::string(p, end), "1");
    EXPECT_EQ(decpt, 0);
    __freedtoa(p);
    unsigned long q[4];
    __strtopQ("0.1", nullptr, q);
    // The top word holds sign and exponent in its upper half and 16 fraction bits below. Setting
    // 0x10000 adds the hidden bit, which completes the 113-bit integer.
    unsigned long qbits[4] = {q[0], q[1], q[2], (q[3] & 0xffff) | 0x10000};
    // Removes the bias 16383 and the 112 fraction bits, so the significand counts as an integer.
    // For 0.1, whose leading bit is 2^-4, this gives -116.
    int qexp = int(q[3] >> 16 & 0x7fff) - 16383 - 112;
    kind = 1;
    p = __gdtoa(fpiQuad, qexp, qbits, &kind, 0, 0, &decpt, &end);
    EXPECT_EQ(std::string(p, end), "1");
    EXPECT_EQ(decpt, 0);
    __freedtoa(p);
    kind = 1;
    p = __gdtoa(fpiQuad, qexp, qbits, &kind, 2, 36, &decpt, &end);
    EXPECT_EQ(std::string(p, end), "100000000000000000000000000000000005");   // 0.1 in quadruple, 36 digits
    // These bits tell on which side of the value the text lies. The exact digits go on with 48 at
    // the last place, so the 5 is rounded up and 0x20 is expected.
    EXPECT_EQ(kind & 0x30, 0x20);
    __freedtoa(p);
    long double x = 0.1L;
    // Here kind merely receives the sign.
    p = __ldtoa(&x, 0, 0, &decpt, &kind, &end);
    EXPECT_EQ(std::string(p, end), "1");
    __freedtoa(p);
    // A pseudo-denormal is worth the smallest normal; unnormals and
    // pseudo-infinities give "NaN" with the point at INT_MAX.
    long double pseudo = x87Bits(0x0000, 0x8000000000000000ULL), normal = x87Bits(0x0001, 0x8000000000000000ULL);
    int decpt2;
    p = __ldtoa(&pseudo, 0, 0, &decpt, &kind, &end);
    std::string sPseudo(p, end);
    __freedtoa(p);
    p = __ldtoa(&normal, 0, 0, &decpt2, &kind, &end);
    EXPECT_EQ(sPseudo, std::string(p, end));
    EXPECT_EQ(decpt, decpt2);
    __freedtoa(p);
    // The first has an ordinary exponent but a clear integer bit, the second the top exponent with
    // an empty significand.
    const long double invalid[] = {x87Bits(0x3fff, 0x4000000000000000ULL), x87Bits(0x7fff, 0)};
    for (long double v : invalid) {
        p = __ldtoa(const_cast<long double *>(&v), 0, 0, &decpt, &kind, &end);
        EXPECT_STREQ(p, "NaN");
        EXPECT_EQ(decpt, 0x7fffffff);
        __freedtoa(p);
    }
}

TEST(Hdtoa, DigitsAndRoundingWithCarry)
{
    const char *hex = "0123456789abcdef";
    int decpt, sign;
    char *end;
    // A digit count of -1 asks for as many digits as the value needs.
    char *p = __hdtoa(1.0, hex, -1, &decpt, &sign, &end);
    EXPECT_STREQ(p, "1");
    EXPECT_EQ(decpt, 1);
    __freedtoa(p);
    p = __hdtoa(4.9406564584124654e-324, hex, -1, &decpt, &sign, &end);
    EXPECT_STREQ(p, "1");
    // decpt counts bits here: for a leading digit 1 it is the binary exponent plus one, so 2^-1074
    // gives -1073.
    EXPECT_EQ(decpt, -1073);
    __freedtoa(p);
    // All ones in an x87 significand: one digit, by direction; a carry out
    // of the first digit gives "1" four bits up.
    long double x = x87Bits(0x3fff, ~0ULL);
    const char *want[4] = {"1", "f", "1", "f"};
    // A first digit d is worth d * 2^(decpt - 1). "f" at -2 is 1.875, just below x; the carry
    // gives "1" at 2, which is 2.0.
    const int wantDecpt[4] = {-2 + 4, -2, -2 + 4, -2};
    for (unsigned f = 0; f < 4; ++f) {
        RoundingScope scope(f);
        p = __hldtoa(x, hex, 1, &decpt, &sign, &end);
        EXPECT_STREQ(p, want[f]) << f;
        EXPECT_EQ(decpt, wantDecpt[f]) << f;
        __freedtoa(p);
    }
    p = __hldtoa(x87Bits(0x3fff, 0x8800000000000000ULL), hex, 1, &decpt, &sign, &end);
    EXPECT_STREQ(p, "8") << "a tie goes to the even digit";
    __freedtoa(p);
    // The lowest bit lifts the value above the halfway point, so the digit goes up.
    p = __hldtoa(x87Bits(0x3fff, 0x8800000000000001ULL), hex, 1, &decpt, &sign, &end);
    EXPECT_STREQ(p, "9");
    __freedtoa(p);
    p = __hldtoa(x87Bits(0x7fff, 0x4000000000000000ULL), hex, 1, &decpt, &sign, &end);
    EXPECT_STREQ(p, "NaN") << "a pseudo-NaN";
    __freedtoa(p);
}

TEST(Gfmt, TextsAndShortBuffers)
{
    // ndigits 0 asks for the shortest text. With three digits, 1234567 is filled up with zeros,
    // while 12345678912 changes to exponent form.
    struct Case {
        double d;
        int ndigits;
        const char *text;
    } const cases[] = {
        {1e-5, 0, "1e-05"}, {123456, 0, "123456"}, {0.001, 0, ".001"}, {1e23, 0, "1e+23"},
        {-2.5, 0, "-2.5"}, {1234567, 3, "1230000"}, {12345678912.0, 3, "1.23e+10"}, {0.5, 3, ".5"}, {-0.0, 0, "-0"},
        {__builtin_inf(), 0, "Infinity"}, {-__builtin_inf(), 0, "-Infinity"}, {__builtin_nan(""), 0, "NaN"},
        {100, 0, "100"}, {1e21, 0, "1e+21"}, {123456789, 0, "123456789"},
    };
    for (const Case &c : cases) {
        char buf[64];
        double d = c.d;
        char *end = __g_dfmt(buf, &d, c.ndigits, sizeof buf);
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_STREQ(buf, c.text);
        // The returned pointer stands on the terminator, so a caller can append there.
        EXPECT_EQ(*end, '\0');
    }
    char buf[64];
    double d = 0.1;
    // The buffer is judged by the longest text the request could give, not by this one: ".1" needs
    // three bytes, yet 24 are refused. Asking for 20 digits raises the limit, so 29 are too few.
    EXPECT_EQ(__g_dfmt(buf, &d, 0, 24), nullptr);
    EXPECT_NE(__g_dfmt(buf, &d, 0, 25), nullptr);
    EXPECT_EQ(__g_dfmt(buf, &d, 20, 29), nullptr);
    float f = 0.1f;
    EXPECT_EQ(__g_ffmt(buf, &f, 0, 15), nullptr);
    ASSERT_NE(__g_ffmt(buf, &f, 0, 16), nullptr);
    EXPECT_STREQ(buf, ".1");
    long double x = x87Bits(0x0000, 0x8000000000000000ULL);   // a pseudo-denormal: 2^-16382
    ASSERT_NE(__g_xfmt(buf, &x, 5, 40), nullptr);
    EXPECT_STREQ(buf, "3.3621e-4932");
    // The other layouts: quadruple 0.1, x87 1.5 in three words, pairs.
    unsigned long q[4];
    __strtopQ("0.1", nullptr, q);
    ASSERT_NE(__g_Qfmt(buf, q, 0, 48), nullptr);
    EXPECT_STREQ(buf, ".1");
    EXPECT_EQ(__g_Qfmt(buf, q, 0, 47), nullptr);
    // Lowest word first, with the exponent in the upper half of the third. 0xc0000000 is binary
    // 1.1, hence 1.5.
    unsigned long xl[3] = {0, 0xc0000000u, 0x3fffu << 16};
    ASSERT_NE(__g_xLfmt(buf, xl, 0, 32), nullptr);
    EXPECT_STREQ(buf, "1.5");
    double pair[2] = {-2.0, 0.0};
    ASSERT_NE(__g_ddfmt(buf, pair, 0, 40), nullptr);
    EXPECT_STREQ(buf, "-2");
    // The second part is too small to survive in one double beside 1.0, so the final 9 appears
    // only if both halves are added exactly.
    double pair2[2] = {1.0, 0x1p-60};
    ASSERT_NE(__g_ddfmt(buf, pair2, 20, 40), nullptr);
    EXPECT_STREQ(buf, "1.0000000000000000009") << "1 + 2^-60 to 20 digits";
    double pair3[2] = {__builtin_inf(), 0.0};
    ASSERT_NE(__g_ddfmt(buf, pair3, 0, 40), nullptr);
    EXPECT_STREQ(buf, "Infinity");
}
