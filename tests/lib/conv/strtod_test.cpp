// The floating-point readers: a table of hard cases in the four rounding
// directions, random texts against the exact model, the range errors, NaN
// payloads and the enclosing values.
#include <gtest/gtest.h>

#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <string>

#include "corvx0_conv.h"
#include "corvx0_float.h"
#include "float_model.h"

namespace {

// The x87 rounding fields in the order nearest, down, up, toward zero.
constexpr unsigned kaFields[4] = {0, 1, 2, 3};

// The magnitude rounding of a direction for a sign.
model::Rounding magnitude(unsigned uField, bool fNegative)
{
    // The model rounds magnitudes only, so down and up swap their meaning with the sign: rounding
    // down takes -0.1 away from zero but 0.1 toward it.
    switch (uField) {
    case 0: return model::kNearest;
    case 1: return fNegative ? model::kAway : model::kTowardZero;
    case 2: return fNegative ? model::kTowardZero : model::kAway;
    default: return model::kTowardZero;
    }
}

// The significant digits and exponent of a plain decimal text.
void splitText(const std::string &text, bool *pfNeg, std::string *pDigits, long *pE10)
{
    // Takes an optional sign, digits with at most one point and an optional exponent; blanks, hex
    // and names are not handled. "-1.25e3" gives the digits "125" and exponent -2 + 3 = 1, that is
    // 125 * 10^1 with the sign apart. Leading zeros stay in the digits.
    size_t i = 0;
    *pfNeg = false;
    if (text[i] == '-' || text[i] == '+')
        *pfNeg = text[i++] == '-';
    pDigits->clear();
    long e = 0;
    bool fPoint = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            fPoint = true;
            continue;
        }
        *pDigits += text[i];
        if (fPoint)
            --e;
    }
    if (i < text.size())
        e += std::stol(text.substr(i + 1));
    *pE10 = e;
}

// The range flag is set on overflow, or when digits that are not all zero round to zero. A nonzero
// subnormal does not set it, nor does a text such as "0e5".
uint64_t modelDouble(const std::string &text, unsigned uField, bool *pfRange)
{
    bool fNeg;
    std::string digits;
    long e10;
    splitText(text, &fNeg, &digits, &e10);
    model::Rounding r = magnitude(uField, fNeg);
    model::Rounded v = model::round(digits, e10, model::kDouble, r);
    *pfRange = v.overflow || (v.m == 0 && digits.find_first_not_of('0') != std::string::npos);
    // On overflow a magnitude rounded toward zero stops at the largest finite double; the other
    // directions give infinity.
    return model::doubleBits(v, fNeg, r == model::kTowardZero);
}

void expectDouble(const std::string &text, unsigned uField)
{
    bool fRange;
    uint64_t uWant = modelDouble(text, uField, &fRange);
    // Cleared first, because a conversion without a range error is expected to leave it at 0.
    libErrno() = 0;
    char *end = nullptr;
    double d;
    {
        // The inner block ends the scope right after the call, so the checks and their messages
        // run outside it.
        RoundingScope scope(uField);
        d = _std_strtod(text.c_str(), &end);
    }
    // Bits are compared rather than values, since -0 and 0 compare equal as doubles.
    EXPECT_EQ(bitsOf(d), uWant) << text << " direction " << uField;
    EXPECT_EQ(end - text.c_str(), long(text.size())) << text;
    EXPECT_EQ(libErrno(), fRange ? kERANGE : 0) << text << " direction " << uField;
}

}  // namespace

TEST(Strtod, HardCasesInEveryDirection)
{
    const std::string halfway800 = [] {
        // 2^-1 + 2^-54 ... : the halfway point between 1 and its successor,
        // 1 + 2^-53, written out in full, then padded to 800 digits.
        std::string s = "1.00000000000000011102230246251565404236316680908203125";
        s += std::string(800 - s.size(), '0');
        return s;
    }();
    // Many of these sit at a rounding boundary. 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and the two texts after it lie just above and just below. The 1 that replaces the
    // last zero of halfway800 must likewise turn a tie into a step up, although it is the 800th
    // character.
    const std::string cases[] = {
        "1e23", "2.2250738585072011e-308", "2.2250738585072012e-308", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "1.7976931348623159e308", "1.7976931348623157e308", "9007199254740993",
        "9007199254740993.0000000000000000001", "9007199254740992.9999999999999999999", halfway800,
        halfway800.substr(0, 799) + "1", "4.9406564584124654e-324", "1e-400", "1e400", "-1e400",
        "0.1", "-0.1", "123456789012345678901234567890", "1e22", "1e-22", "8.98846567431158e307",
        "3.0517578125e-05", "-2.5e-324", "7.2057594037927933e16", "1.00000005960464477539062499",
        "0.000000000000000000000000000000000000000000001e-280", "1797693134862315708145274237317043567981e269",
        "123.400", "100000000000000000000000", "0.000123400", "1234567890123456789012345678900000e-10",
        "12345678.90000", "1000000000.000000001", "98765432109876543210", "0.30000000000000004441",
    };
    for (unsigned uField : kaFields)
        for (const std::string &text : cases)
            expectDouble(text, uField);
}

TEST(Strtod, KnownBitsAndEnds)
{
    // The expected bits are written out, so this table does not depend on the model; end is the
    // number of characters consumed. An incomplete tail is given back: "1e+" stops after the 1,
    // "0x" after the 0 and "infinit" after "inf". In the hex rows, 0x1.00000000000018p0 is one and
    // a half steps above 1, a tie that goes to the even second step.
    struct Case {
        const char *text;
        uint64_t bits;
        int end;
        int err;
    } const cases[] = {
        {"1e23", 0x44B52D02C7E14AF6ULL, 4, 0},
        {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFULL, 23, 0},
        {"2.2250738585072012e-308", 0x0010000000000000ULL, 23, 0},
        {"2.4703282292062327e-324", 0, 23, kERANGE},
        {"2.4703282292062328e-324", 1, 23, 0},
        {"1.7976931348623159e308", 0x7FF0000000000000ULL, 22, kERANGE},
        {"9007199254740993", 0x4340000000000000ULL, 16, 0},
        {"90071992547409930000000000000000001e-19", 0x4340000000000001ULL, 39, 0},
        {"  -0", 0x8000000000000000ULL, 4, 0},
        {"-", 0, 0, 0},
        {"", 0, 0, 0},
        {"+", 0, 0, 0},
        {"e5", 0, 0, 0},
        {".", 0, 0, 0},
        {"1e", 0x3FF0000000000000ULL, 1, 0},
        {"1e+", 0x3FF0000000000000ULL, 1, 0},
        {"1e99999999999", 0x7FF0000000000000ULL, 13, kERANGE},
        {"1e-99999999999", 0, 14, kERANGE},
        {"0e99999999999", 0, 13, 0},
        {"0x", 0, 1, 0},
        {"0x1p-1074", 1, 9, 0},
        {"0x1.fffffffffffff8p1023", 0x7FF0000000000000ULL, 23, kERANGE},
        {"0x1.00000000000008p0", 0x3FF0000000000000ULL, 20, 0},     // tie to even
        {"0x1.00000000000018p0", 0x3FF0000000000002ULL, 20, 0},
        {"0x1p99999999999999999999", 0x7FF0000000000000ULL, 24, kERANGE},
        {"-0x1p-99999999999999999999", 0x8000000000000000ULL, 26, kERANGE},
        {"0x0.0p5", 0, 7, 0},
        {"inf", 0x7FF0000000000000ULL, 3, 0},
        {"-Infinity", 0xFFF0000000000000ULL, 9, 0},
        {"infinit", 0x7FF0000000000000ULL, 3, 0},
        {"nan", 0x7FF8000000000000ULL, 3, 0},
        {"nan(", 0x7FF8000000000000ULL, 3, 0},
        {"nanx", 0x7FF8000000000000ULL, 3, 0},
        {"nan(0)", 0x7FF8000000000001ULL, 6, 0},     // a zero payload becomes 1 (quieted on return)
        {"\t\n\v\f\r 5", 0x4014000000000000ULL, 7, 0},
    };
    for (const Case &c : cases) {
        libErrno() = 0;
        char *end = nullptr;
        double d = _std_strtod(c.text, &end);
        EXPECT_EQ(bitsOf(d), c.bits) << '"' << c.text << '"';
        EXPECT_EQ(end - c.text, c.end) << '"' << c.text << '"';
        EXPECT_EQ(libErrno(), c.err) << '"' << c.text << '"';
    }
    // 1e400 toward zero is the largest double.
    RoundingScope scope(3);
    // Toward zero applies to both signs, so neither text reaches infinity.
    EXPECT_EQ(bitsOf(_std_strtod("1e400", nullptr)), 0x7FEFFFFFFFFFFFFFULL);
    EXPECT_EQ(bitsOf(_std_strtod("-1e400", nullptr)), 0xFFEFFFFFFFFFFFFFULL);
}

TEST(Strtod, TextsEndingAtAnUnreadablePage)
{
    // Digits up to the last byte before a page without access.
    const long cbPage = sysconf(_SC_PAGESIZE);
    char *p = static_cast<char *>(mmap(nullptr, 2 * cbPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(p, MAP_FAILED);
    // Every byte from p + cbPage on now faults when touched.
    ASSERT_EQ(mprotect(p + cbPage, cbPage, PROT_NONE), 0);
    const char *texts[] = {"12345678901234567", "1.5", "7", "123456789"};
    for (const char *t : texts) {
        size_t n = std::strlen(t) + 1;
        // The NUL lands on the last readable byte: "7" takes two bytes and starts at p + cbPage -
        // 2. Reading even one byte past the NUL would stop the test with a fault.
        char *s = p + cbPage - n;
        std::memcpy(s, t, n);
        std::string copy(t);
        // The same text in an ordinary string gives the expected value.
        EXPECT_EQ(bitsOf(_std_strtod(s, nullptr)), bitsOf(_std_strtod(copy.c_str(), nullptr))) << t;
    }
    munmap(p, 2 * cbPage);
}

TEST(Strtod, NanPayloadsInMemory)
{
    // Through memory, as the double return register would quieten them.
    struct Case {
        const char *text;
        uint64_t bits;
        int end;
    } const cases[] = {
        {"nan(12)", 0x7FFFFFFF00000012ULL & 0x7FF0000000000012ULL, 7},
        {"nan(0x12)", 0x7FF8000000000000ULL, 9},   // not a payload: taken whole, the default NaN
        {"nan(abc_1)", 0x7FF8000000000000ULL, 10},
        {"nan(1 2)", 0x7FF0000000000012ULL, 8},
        {"nan(123456789abcdef01)", 0x7FF3456789ABCDEFULL | 0x01ULL << 0, 22},
        {"nan(12", 0x7FF0000000000012ULL, 3},
    };
    for (const Case &c : cases) {
        double d = 0;
        char *end = nullptr;
        __strtopd(c.text, &end, &d);
        // The closing parenthesis decides how much is taken: "nan(12)" is consumed whole, while
        // "nan(12" ends after the three letters.
        EXPECT_EQ(end - c.text, c.end) << c.text;
    }
    double d = 0;
    char *end = nullptr;
    EXPECT_EQ(__strtopd("nan(12)", &end, &d), 5);
    // Read from the object itself: passing the signalling NaN by value may
    // go through an x87 register (unoptimised code does) and quieten it.
    uint64_t uStored;
    std::memcpy(&uStored, &d, sizeof(uStored));
    // The payload digits are read as hex, so 12 is stored as 0x12, and the quiet bit stays clear.
    EXPECT_EQ(uStored, 0x7FF0000000000012ULL);
    // A NaN is unequal even to itself, so the comparison has to be false.
    EXPECT_EQ(_std_strtod("nan(12)", &end) == _std_strtod("nan(12)", &end), false);
    // Only the low word is checked, as the return by value may set the quiet bit in the high one.
    EXPECT_EQ(bitsOf(_std_strtod("nan(12)", &end)) & 0xFFFFFFFFULL, 0x12u);
}

TEST(Strtod, RandomTextsAgainstTheModel)
{
    std::mt19937 gen(20261227);
    for (int i = 0; i < 1500; ++i) {
        int cDigits = 1 + int(gen() % 40);
        std::string digits;
        for (int j = 0; j < cDigits; ++j)
            digits += char('0' + gen() % 10);
        bool fFastRange = i % 3 == 0;
        // Every third exponent lies in -22 to 22, the others in -360 to 319, which reaches past
        // both ends of the double range.
        long e = fFastRange ? long(gen() % 45) - 22 : long(gen() % 680) - 360;
        // The point follows the first digit, so a single digit gives a text such as "7.e5", and
        // the first digit may be 0.
        std::string text = (gen() & 1 ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "e" +
                           std::to_string(e);
        // The direction goes by i % 4 and the exponent range by i % 3, so each direction meets
        // both ranges.
        expectDouble(text, kaFields[i % 4]);
    }
}

TEST(Strtof, RandomTextsRoundToNearestInEveryDirection)
{
    std::mt19937 gen(42);
    for (int i = 0; i < 1500; ++i) {
        int cDigits = 1 + int(gen() % 40);
        std::string digits;
        for (int j = 0; j < cDigits; ++j)
            digits += char('0' + gen() % 10);
        long e = i % 3 == 0 ? long(gen() % 21) - 10 : long(gen() % 100) - 52;
        bool fNeg = gen() & 1;
        std::string text = (fNeg ? "-" : "") + digits + "e" + std::to_string(e);
        // The model rounds to nearest whatever the scope below selects: _std_strtof is expected
        // not to follow the x87 direction.
        model::Rounded v = model::round(digits, e, model::kFloat, model::kNearest);
        RoundingScope scope(kaFields[i % 4]);
        libErrno() = 0;
        float f = _std_strtof(text.c_str(), nullptr);
        EXPECT_EQ(bitsOf(f), model::floatBits(v, fNeg)) << text;
        // The same rule as in modelDouble: overflow, or nonzero digits that end as zero.
        bool fRange = v.overflow || (v.m == 0 && digits.find_first_not_of('0') != std::string::npos);
        EXPECT_EQ(libErrno(), fRange ? kERANGE : 0) << text;
    }
}

TEST(Strtold, RandomTextsAgainstTheModel)
{
    std::mt19937 gen(7);
    for (int i = 0; i < 400; ++i) {
        int cDigits = 1 + int(gen() % 40);
        std::string digits;
        for (int j = 0; j < cDigits; ++j)
            digits += char('0' + gen() % 10);
        // A quarter of the exponents lie in -27 to 27. One round in sixteen spans -4970 to 4929,
        // about the whole x87 range, and the rest stay within -350 to 349.
        long e = i % 4 == 0 ? long(gen() % 55) - 27 : i % 16 == 1 ? long(gen() % 9900) - 4970 : long(gen() % 700) - 350;
        std::string text = digits + "e" + std::to_string(e);
        model::Rounded v = model::round(digits, e, model::kX87, model::kNearest);
        auto want = model::x87Bits(v, false);
        RoundingScope scope(kaFields[i % 4]);
        long double x = _std_strtold(text.c_str(), nullptr);
        uint64_t m;
        uint16_t ex;
        // The significand is in the first eight bytes and the word with sign and exponent in the
        // next two; they are compared apart to keep the padding out.
        std::memcpy(&m, &x, 8);
        std::memcpy(&ex, reinterpret_cast<char *>(&x) + 8, 2);
        EXPECT_EQ(ex, want.first) << text;
        EXPECT_EQ(m, want.second) << text;
    }
    long double x = _std_strtold("inf", nullptr);
    uint64_t m;
    uint16_t ex;
    std::memcpy(&m, &x, 8);
    std::memcpy(&ex, reinterpret_cast<char *>(&x) + 8, 2);
    EXPECT_EQ(ex, 0x7fff);
    // Unlike a double, the x87 format stores the leading one, so infinity has the top bit of its
    // significand set.
    EXPECT_EQ(m, 0x8000000000000000ULL);
}

TEST(Strtod, EnclosingValuesAndDirectedReaders)
{
    double ad[2];
    __strtoId("0.1", nullptr, &ad[0], &ad[1]);
    EXPECT_EQ(bitsOf(ad[0]), 0x3FB9999999999999ULL);
    EXPECT_EQ(bitsOf(ad[1]), 0x3FB999999999999AULL);
    // The first result is the lower bound and the second the upper. For a negative number the
    // lower one has the larger magnitude, so the endings 99 and 9A change places.
    __strtoId("-0.1", nullptr, &ad[0], &ad[1]);
    EXPECT_EQ(bitsOf(ad[0]), 0xBFB999999999999AULL);
    EXPECT_EQ(bitsOf(ad[1]), 0xBFB9999999999999ULL);
    __strtoId("0.5", nullptr, &ad[0], &ad[1]);
    // 0.5 is exact in binary, so both bounds are the same double.
    EXPECT_EQ(bitsOf(ad[0]), bitsOf(ad[1]));
    double d;
    __strtord("0.1", nullptr, 2, &d);
    EXPECT_EQ(bitsOf(d), 0x3FB999999999999AULL);
    // Direction 0 does not mean nearest here, as it does in kaFields: the nearest double to 0.1
    // ends in 9A, and this one lies below it.
    __strtord("0.1", nullptr, 0, &d);
    EXPECT_EQ(bitsOf(d), 0x3FB9999999999999ULL);
}

TEST(Atoi, SimpleReaders)
{
    libErrno() = 0;
    // A newline is not skipped, unlike the blank and the tab below, so no digit is read.
    EXPECT_EQ(_std_atoi("\n12"), 0);
    EXPECT_EQ(_std_atoi(" +12abc"), 12);
    EXPECT_EQ(_std_atoi("\t-7"), -7);
    // 4294967297 is 2^32 + 1 and wraps to 1; the next text is 2^64 + 1 and does the same in 64
    // bits. Neither reports a range error, as the errno check below confirms.
    EXPECT_EQ(_std_atol("4294967297"), 1);
    EXPECT_EQ(_std_atoll("18446744073709551617"), 1);
    EXPECT_EQ(_std_atoll(" -9223372036854775808"), INT64_MIN);
    EXPECT_EQ(libErrno(), 0);
    const char *texts[] = {"0.1", "1e23", "-2.5e-320", "nan", "x"};
    for (const char *t : texts) {
        // Comparing bits lets the "nan" text match, which == on the values could not.
        EXPECT_EQ(bitsOf(_std_atof(t)), bitsOf(_std_strtod(t, nullptr))) << t;
        long double a = _std_atofl(t), b = _std_strtold(t, nullptr);
        EXPECT_EQ(std::memcmp(&a, &b, 10), 0) << t;
    }
}
