// The x87 control and status words, the examine operation, classification
// and the exported constants.
#include <gtest/gtest.h>

#include <cstring>

#include "corvx0_fp.h"

extern "C" {
extern const double _const_NAN, _const_ONE, _const_ZERO, _const_TWO, _const_HALF, _const_M_ONE;
extern const double _HUGE_VAL;
extern const unsigned char _LHUGE_VAL[10], __infinity[8], __nan[4];
}

namespace {

// N comes from the expected array, so the comparison covers exactly that table's length. Comparing
// memory shows what == hides, such as the sign of a zero or the payload of a NaN.
template <unsigned N>
void expectBytes(const void *pv, const unsigned char (&abWant)[N], const char *pszName)
{
    EXPECT_EQ(std::memcmp(pv, abWant, N), 0) << pszName;
}

}  // namespace

TEST(FpControl, ControlWordAndRounding)
{
    unsigned uStart = _control87(0, 0);
    EXPECT_EQ(_control87(0, 0), uStart) << "a zero mask changes nothing";
    EXPECT_EQ(uStart >> 16, 0u);
    EXPECT_EQ(__flt_rounds(), 1);
    // Indexed by the rounding field, bits 10 and 11 of the control word, whose order is nearest,
    // down, up, chop. With u = 1 the field is 0x0400, round down, which __flt_rounds reports as 3.
    const int aiWant[4] = {1, 3, 2, 0};
    for (unsigned u = 0; u < 4; ++u) {
        unsigned uOld = _control87(u << 10, 0x0c00);
        EXPECT_EQ(__flt_rounds(), aiWant[u]) << u;
        EXPECT_EQ(_control87(0, 0) & 0x0c00, u << 10);
        _control87(uOld, 0xffff);
    }
    // The call answers with the word from before the change, so it still equals uStart while the
    // next line already sees chopping.
    EXPECT_EQ(_control87(0x0c00, 0x0c00), uStart);
    EXPECT_EQ(__flt_rounds(), 0);
    _control87(uStart, 0xffff);

    // Moves both the rounding and the precision field away from their defaults, so that _fpreset
    // has something to undo: 0x037F has all exceptions masked, 64-bit precision and rounding to
    // nearest.
    _control87(0x0c00 | 0x0200, 0x0f00);
    _fpreset();
    EXPECT_EQ(_control87(0, 0), 0x037Fu);
    _control87(uStart, 0xffff);
}

TEST(FpControl, StatusFlagsClear)
{
    _clear87();
    volatile double dZero = 0.0;
    volatile double dResult = 1.0 / dZero;
    (void)dResult;
    // The division may have run in SSE2 registers on the host: force one on
    // the x87.
    long double e = 1.0L;
    long double z = dZero;
    // Divides 1 by 0. The instruction pops the stack and so uses up z's register, which the st(1)
    // clobber tells the compiler.
    __asm__ __volatile__("fdivp %%st, %%st(1)" : "+t"(e) : "u"(z) : "st(1)");
    // _clear87 returns the flags it clears, so one call both sees zero-divide (0x4) and removes
    // it.
    EXPECT_NE(_clear87() & 0x4, 0u);
    EXPECT_EQ(_status87() & 0x3f, 0u);
}

TEST(FpControl, ExamineAndClassify)
{
    // The code is C0 as 1, C1 (the sign) as 2, C2 as 4 and C3 as 8: negative zero is C3 and the
    // sign, 8 + 2 = 10.
    EXPECT_EQ(_fxam(-0.0), 10);
    EXPECT_EQ(_fxam(1.0), 4);
    EXPECT_EQ(_fxam(-__builtin_inf()), 7);
    EXPECT_EQ(_fxam(__builtin_nan("")), 1);
    EXPECT_EQ(_fxam(4.9e-324), 4) << "a double denormal is normal in extended";
    EXPECT_EQ(_fxaml(x87Bits(0, 1)), 12);
    EXPECT_EQ(_fxaml(x87Bits(0x3fff, 0x4000000000000000ULL)), 0) << "unnormal: unsupported";
    EXPECT_EQ(_fxaml(-1.0L), 6);

    EXPECT_EQ(__fpclassifyl(x87Bits(0x7fff, 0x8000000000000000ULL)), 1);
    EXPECT_EQ(__fpclassifyl(x87Bits(0x7fff, 0)), 1) << "pseudo-infinity";
    EXPECT_EQ(__fpclassifyl(x87Bits(0x7fff, 0xc000000000000000ULL)), 2);
    EXPECT_EQ(__fpclassifyl(x87Bits(0, 0x8000000000000000ULL)), 8) << "pseudo-denormal";
    // The classifier goes by the exponent here and says normal, where _fxaml above answers 0 for
    // the same bits.
    EXPECT_EQ(__fpclassifyl(x87Bits(0x3fff, 0x4000000000000000ULL)), 4) << "unnormal";
    EXPECT_EQ(__fpclassifyl(x87Bits(0x8000, 0)), 16);
    EXPECT_EQ(__fpclassifyd(4.9e-324), 8);
    EXPECT_EQ(__fpclassifyd(-0.0), 16);
    EXPECT_EQ(__fpclassifyd(__builtin_nan("")), 2);
    EXPECT_EQ(__fpclassifyf(1e-40f), 8);
    EXPECT_EQ(__fpclassifyf(-__builtin_inff()), 1);
    EXPECT_EQ(__fpclassifyf(3.0f), 4);

    EXPECT_EQ(isinf(-__builtin_inf()), -1);
    EXPECT_EQ(isinf(__builtin_inf()), 1);
    EXPECT_EQ(isinf(__builtin_nan("")), 0);
    EXPECT_EQ(__isinff(-__builtin_inff()), -1);
    EXPECT_EQ(__isinfl(x87Bits(0xffff, 0)), -1);
    EXPECT_EQ(__isinfl(x87Bits(0x7fff, 1)), 0);
}

TEST(FpControl, ConstantBytes)
{
    // Bytes stand lowest first, so the sign and the top exponent bits are in the last one: abOne
    // and abMOne differ just in 0x3f against 0xbf.
    const unsigned char abNan[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
    const unsigned char abOne[8] = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f};
    const unsigned char abZero[8] = {0};
    const unsigned char abTwo[8] = {0, 0, 0, 0, 0, 0, 0, 0x40};
    const unsigned char abHalf[8] = {0, 0, 0, 0, 0, 0, 0xe0, 0x3f};
    const unsigned char abMOne[8] = {0, 0, 0, 0, 0, 0, 0xf0, 0xbf};
    const unsigned char abInf[8] = {0, 0, 0, 0, 0, 0, 0xf0, 0x7f};
    // The extended format stores its integer bit, hence the 0x80 below the exponent bytes.
    const unsigned char abLInf[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x7f};
    const unsigned char abFNan[4] = {0, 0, 0xc0, 0xff};
    expectBytes(&_const_NAN, abNan, "_const_NAN");
    expectBytes(&_const_ONE, abOne, "_const_ONE");
    expectBytes(&_const_ZERO, abZero, "_const_ZERO");
    expectBytes(&_const_TWO, abTwo, "_const_TWO");
    expectBytes(&_const_HALF, abHalf, "_const_HALF");
    expectBytes(&_const_M_ONE, abMOne, "_const_M_ONE");
    expectBytes(&_HUGE_VAL, abInf, "_HUGE_VAL");
    expectBytes(_LHUGE_VAL, abLInf, "_LHUGE_VAL");
    expectBytes(__infinity, abInf, "__infinity");
    expectBytes(__nan, abFNan, "__nan");
}
