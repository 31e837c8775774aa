// The older converter: its big integers against 64-bit arithmetic and
// known values, __legacy_dtoa against the exact model, __legacy_atod
// against strtod, gcvt and __remove_zeros.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "corvx0_conv.h"
#include "corvx0_float.h"
#include "float_model.h"

extern "C" {
// Checks C-linkage number routines against results worked out another way: 64-bit division, known
// digits, the exact model and _std_strtod. Big integers travel as BiBigint descriptors, a word
// count n and a pointer to words the caller owns, least significant first; the int after a
// destination is the capacity of that storage. A count of zero reads as the value zero. Random
// operands come from fixed seeds, so a failure repeats. The dtoa tests go through legacy, which
// supplies the buffer and copies the text out.
struct BiBigint {
    int n;
    unsigned *v;
};
int _bi_set_d(BiBigint *, int, unsigned, unsigned);
int _bi_mul_bb(BiBigint *, int, const BiBigint *, const BiBigint *);
int _bi_mul_bw(BiBigint *, int, const BiBigint *, unsigned);
int _bi_add_bb(BiBigint *, int, const BiBigint *, const BiBigint *);
int _bi_pow5(BiBigint *, int, int, int, const BiBigint *);
int _bi_div_rem_bb(BiBigint *, int, BiBigint *, int, const BiBigint *);
int _bi_div_rem_bw(BiBigint *, int, unsigned *, const BiBigint *, unsigned);
int _bi_cmp_bb(const BiBigint *, const BiBigint *);
int _bi_fls(const BiBigint *);
char *__legacy_dtoa(char *, int *, long double, int, int, int);
const char *__legacy_atod(void *, const char *, int, int, int, int, int, int, int);
int __remove_zeros(char *, int);
char *_std_gcvt(double, int, char *);
}

namespace {

// Reads at most two words, so it holds only for results below 2^64; a third word would be ignored.
uint64_t value64(const BiBigint &b)
{
    return b.n == 0 ? 0 : b.n == 1 ? b.v[0] : uint64_t(b.v[1]) << 32 | b.v[0];
}

// exp is the decimal exponent of the first digit, as in d.ddd * 10^exp: 0.5 gives -1 and 8.5 gives
// 0.
struct Legacy {
    std::string digits;
    int exp;
};

Legacy legacy(long double x, int ndigits, int fmt)
{
    // Room for 21 digits, one more place for a carry and the NUL.
    char buf[23];
    int exp;
    char *p = __legacy_dtoa(buf, &exp, x, ndigits, fmt, 15);
    return {p, exp};
}

}  // namespace

TEST(LegacyBigint, DivisionAgainstWideArithmetic)
{
    std::mt19937 gen(3);
    for (int i = 0; i < 2000; ++i) {
        uint64_t a = uint64_t(gen()) << 32 | gen();
        // Odd rounds mostly give a two-word divisor, with a high word up to 999; even rounds give
        // a one-word divisor from 1 to 100000.
        uint64_t b = i % 2 ? (uint64_t(gen() % 1000) << 32 | gen()) : 1 + gen() % 100000;
        if (i % 5 == 0)
            a >>= gen() % 64;
        if (b == 0)
            b = 7;
        unsigned auN[4], auD[2], auQ[4];
        BiBigint n = {0, auN}, d = {0, auD}, q = {0, auQ};
        _bi_set_d(&n, 4, unsigned(a), unsigned(a >> 32));
        _bi_set_d(&d, 2, unsigned(b), unsigned(b >> 32));
        // The remainder replaces the dividend in n, so the checks below work from a and b.
        ASSERT_EQ(_bi_div_rem_bb(&n, 4, &q, 4, &d), 0);
        EXPECT_EQ(value64(q), a / b) << a << " / " << b;
        EXPECT_EQ(value64(n), a % b) << a << " % " << b;
        if (b <= 0xffffffffu) {
            unsigned rem;
            // auN now holds the remainder, so the dividend has to be set again before the one-word
            // division.
            BiBigint src = {0, auN};
            _bi_set_d(&src, 4, unsigned(a), unsigned(a >> 32));
            ASSERT_EQ(_bi_div_rem_bw(&q, 4, &rem, &src, unsigned(b)), 0);
            EXPECT_EQ(value64(q), a / b);
            EXPECT_EQ(rem, a % b);
        }
    }
    unsigned u = 5, auQ[2];
    BiBigint n = {1, &u}, q = {0, auQ};
    unsigned rem;
    EXPECT_EQ(_bi_div_rem_bw(&q, 2, &rem, &n, 0), 1) << "a zero divisor";
}

TEST(LegacyBigint, LargeQuotientAndPowersOfFive)
{
    // (5^300 * 12345 + 6789) / 5^300 = 12345 remainder 6789.
    static unsigned auP[40], auN[50], auQ[50], auF[1] = {12345};
    BiBigint p = {0, auP}, n = {0, auN}, q = {0, auQ}, f = {1, auF};
    ASSERT_EQ(_bi_pow5(&p, 40, 300, 0, nullptr), 0);
    // The last argument multiplies the power: n becomes 12345 * 5^300, where the null above gave
    // the plain power.
    ASSERT_EQ(_bi_pow5(&n, 50, 300, 0, &f), 0);
    unsigned uAdd = 6789;
    BiBigint add = {1, &uAdd};
    ASSERT_EQ(_bi_add_bb(&n, 50, &n, &add), 0);
    // 6789 is below 5^300, so adding it leaves the quotient alone and comes back whole as the
    // remainder.
    ASSERT_EQ(_bi_div_rem_bb(&n, 50, &q, 50, &p), 0);
    EXPECT_EQ(value64(q), 12345u);
    EXPECT_EQ(value64(n), 6789u);
    // 5^5039 against repeated multiplication; 5^5040 is refused.
    static unsigned auA[400], auB[400];
    BiBigint a = {0, auA}, b = {1, auB};
    auB[0] = 1;
    for (int i = 0; i < 5039; ++i)
        ASSERT_EQ(_bi_mul_bw(&b, 400, &b, 5), 0);
    // The fourth argument is a left shift in bits. The result therefore has three bits more than
    // b, and the three doublings below bring b level with it. At 11704 bits it takes 366 of the
    // 400 words.
    ASSERT_EQ(_bi_pow5(&a, 400, 5039, 3, nullptr), 0);
    ASSERT_EQ(_bi_fls(&a), _bi_fls(&b) + 3);
    for (int i = 0; i < 3; ++i)
        _bi_mul_bw(&b, 400, &b, 2);
    EXPECT_EQ(_bi_cmp_bb(&a, &b), 0);
    // 5^5040 would also fit in 400 words, so this refusal is for the exponent and not for the
    // space.
    EXPECT_EQ(_bi_pow5(&a, 400, 5040, 0, nullptr), 1);
    EXPECT_EQ(_bi_pow5(&a, 10, 5039, 0, nullptr), 1) << "too small a destination";
}

TEST(LegacyDtoa, KnownCases)
{
    Legacy r = legacy(0.5L, 0, 0);
    EXPECT_EQ(r.digits, "500000000000000000000");
    EXPECT_EQ(r.exp, -1);
    // Format 2 counts significant digits. 9.5 lies halfway and goes to 10, which lengthens the
    // text to 22 digits and raises exp to 1; 8.5 below goes to the even 8.
    r = legacy(9.5L, 1, 2);
    EXPECT_EQ(r.digits, "1000000000000000000000") << "the carry slot";
    EXPECT_EQ(r.exp, 1);
    r = legacy(8.5L, 1, 2);
    EXPECT_EQ(r.digits, "800000000000000000000");
    EXPECT_EQ(r.exp, 0);
    r = legacy(0.1L, 30, 0);
    EXPECT_EQ(r.digits, "100000000000000000001") << "21 digits at most";
    // Format 1 counts places after the point. 0.006 has its first digit in the third place, so
    // with two places no digit of its own is kept, and it rounds to 0.01.
    r = legacy(0.006L, 2, 1);
    EXPECT_EQ(r.digits.substr(0, 1), "1") << "q = 0 rounds up to the first place";
    EXPECT_EQ(r.exp, -2);
    r = legacy(0.005L, 2, 1);
    EXPECT_EQ(r.digits, "000000000000000000000") << "0.005 in binary lies below half";
    r = legacy(0.0004L, 2, 1);
    EXPECT_EQ(r.digits, "000000000000000000000") << "q < 0";
}

TEST(LegacyDtoa, RandomX87ValuesAgainstTheModel)
{
    std::mt19937 gen(4);
    for (int i = 0; i < 1500; ++i) {
        uint64_t m = uint64_t(gen()) << 32 | gen() | 1ULL << 63;
        // Mostly the range of printf's doubles, some of the whole x87 range.
        int ex = i % 10 == 0 ? 1 + int(gen() % 32766) : 16383 - 1100 + int(gen() % 2200);
        long double x = x87Bits(uint16_t(ex), m);
        int q = 1 + int(gen() % 21);
        int decpt;
        // 16446 is the x87 bias 16383 plus the 63 bits below the leading one: ex = 16383 with m =
        // 2^63 is 2^63 * 2^-63 = 1.
        std::string exact = model::exactDigits(m, ex - 16446, &decpt);
        std::string want = model::roundDigits(exact, q, &decpt);
        // The model drops trailing zeros while __legacy_dtoa fills up to 21 digits, so the zeros
        // are put back.
        want += std::string(21 - want.size(), '0');
        Legacy r = legacy(x, q, 2);
        if (r.digits.size() == 22)      // a carry: "1" and the zeros
            r.digits.pop_back();
        EXPECT_EQ(r.digits, want) << exact << " q " << q;
        // The model puts the point before the first digit and the converter after it, hence the
        // one between them.
        EXPECT_EQ(r.exp, decpt - 1) << exact << " q " << q;
    }
}

TEST(LegacyAtod, AgreesWithStrtodWithinItsDigits)
{
    std::mt19937 gen(5);
    for (int i = 0; i < 500; ++i) {
        // One leading digit and at most 16 more stay within the 17 passed to __legacy_atod; the
        // exponents, -300 to 299, keep the value a normal double.
        std::string text = std::to_string(1 + gen() % 9);
        int cDigits = int(gen() % 17);
        text += '.';
        for (int j = 0; j < cDigits; ++j)
            text += char('0' + gen() % 10);
        text += "e" + std::to_string(int(gen() % 600) - 300);
        long double x = 0;
        const char *end = __legacy_atod(&x, text.c_str(), -1021, 1024, 1023, 53, 17, 308, -323);
        EXPECT_EQ(end - text.c_str(), long(text.size()));
        double d = _std_strtod(text.c_str(), nullptr);
        long double want = d;
        // An x87 value fills 10 bytes; the rest of a long double is padding and must stay out of
        // the comparison.
        EXPECT_EQ(std::memcmp(&x, &want, 10), 0) << text;
    }
    long double x;
    const char *s = "  -inf";
    EXPECT_EQ(__legacy_atod(&x, s, -1021, 1024, 1023, 53, 17, 308, -323), s + 6);
    EXPECT_TRUE(__builtin_isinf(x) && x < 0);
    s = "nan(abc_1)z";
    EXPECT_EQ(__legacy_atod(&x, s, -1021, 1024, 1023, 53, 17, 308, -323), s + 10);
    uint64_t m;
    std::memcpy(&m, &x, 8);
    // Only the integer bit and the quiet bit are set: the text in parentheses is consumed but
    // leaves no payload.
    EXPECT_EQ(m, 0xc000000000000000ULL);
    s = "x";
    EXPECT_EQ(__legacy_atod(&x, s, -1021, 1024, 1023, 53, 17, 308, -323), s);
    libErrno() = 0;
    __legacy_atod(&x, "1e400", -1021, 1024, 1023, 53, 17, 308, -323);
    EXPECT_TRUE(__builtin_isinf(x));
    EXPECT_EQ(libErrno(), kERANGE);
}

TEST(Gcvt, TextsAndZeros)
{
    struct Case {
        double d;
        int digits;
        const char *text;
    } const cases[] = {
        {0.5, 6, "0.5"}, {0.05, 6, "5e-02"}, {123456789.0, 6, "1.23457e+08"}, {100.0, 6, "100"},
        {0.1, 17, "0.10000000000000001"}, {-2.5, 6, "-2.5"}, {1e23, 17, "9.9999999999999992e+22"},
        {123456, 6, "123456"}, {1234567, 6, "1.23457e+06"}, {0.0, 6, "0"}, {-0.0, 6, "-0"},
        {__builtin_nan(""), 6, "NAN"}, {-__builtin_inf(), 6, "-INF"}, {__builtin_inf(), 6, "INF"},
        {5e-324, 3, "4.94e-324"}, {1.5, 0, ""},
    };
    // The digit count also picks the form: 123456 fits in 6 digits and stays plain, 1234567 does
    // not and gets an exponent.
    for (const Case &c : cases) {
        char buf[40];
        EXPECT_STREQ(_std_gcvt(c.d, c.digits, buf), c.text);
    }
    // The text is cut in place, so it must be a writable array. In both cases the result is the
    // index of the last character left.
    char ach[] = "1000";
    EXPECT_EQ(__remove_zeros(ach, 1), 0);
    EXPECT_STREQ(ach, "1");
    char ach2[] = "120";
    EXPECT_EQ(__remove_zeros(ach2, 1), 1);
    EXPECT_STREQ(ach2, "12");
}
