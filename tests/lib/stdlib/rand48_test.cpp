// The 48-bit generators against a 64-bit model of x = (a * x + c) mod 2^48.
#include <gtest/gtest.h>

#include <cstdint>

extern "C" {
// Runs each generator call in step with a Model that does the same arithmetic in 64 bits, and
// compares every result exactly. Calls without an array argument advance one state shared by the
// whole process, so each must be paired with one step of the model. The others advance the three
// words the caller passes.
double libc_drand48(void) __asm__("_std_drand48");
double libc_erand48(unsigned short[3]) __asm__("_std_erand48");
long libc_lrand48(void) __asm__("_std_lrand48");
long libc_nrand48(unsigned short[3]) __asm__("_std_nrand48");
long libc_mrand48(void) __asm__("_std_mrand48");
long libc_jrand48(unsigned short[3]) __asm__("_std_jrand48");
void libc_srand48(long) __asm__("_std_srand48");
unsigned short *libc_seed48(unsigned short[3]) __asm__("_std_seed48");
void libc_lcong48(unsigned short[7]) __asm__("_std_lcong48");
}

namespace {

constexpr uint64_t kMask = (uint64_t(1) << 48) - 1;

struct Model {
    uint64_t x, a = 0x5DEECE66DULL, c = 0xB;
    // The product may wrap at 2^64, but 2^48 divides 2^64, so the low 48 bits stay exact.
    uint64_t next() { return x = (a * x + c) & kMask; }
    long nonNegative() { return long(next() >> 17); }
    long signedValue() { return long(int32_t(uint32_t(next() >> 16))); }
    // A 48-bit integer fits a double's 53-bit significand, so the quotient is exact and can be
    // compared with ==.
    double fraction() { return double(next()) / double(uint64_t(1) << 48); }
};

uint64_t words(const unsigned short x[3])
{
    // Low word first: {1, 2, 3} gives 0x000300020001.
    return uint64_t(x[0]) | uint64_t(x[1]) << 16 | uint64_t(x[2]) << 32;
}

TEST(Rand48, TheSharedStateFollowsTheModel)
{
    // Before any seeding: the standard initial value.
    Model m{0x1234ABCD330EULL};
    // Holds only while nothing in the process has seeded or stepped the shared state, so this test
    // must run before the next one.
    EXPECT_EQ(libc_lrand48(), m.nonNegative());
    for (long seed : {0L, 1L, -1L, 0x7FFFFFFFL, 0x12345678L}) {
        libc_srand48(seed);
        m = Model{(uint64_t(uint32_t(seed)) << 16 | 0x330E)};
        for (int i = 0; i < 1000; i++) {
            switch (i % 3) {
            case 0: ASSERT_EQ(libc_lrand48(), m.nonNegative()) << seed << " " << i; break;
            case 1: ASSERT_EQ(libc_mrand48(), m.signedValue()) << seed << " " << i; break;
            case 2: ASSERT_EQ(libc_drand48(), m.fraction()) << seed << " " << i; break;
            }
        }
    }
}

TEST(Rand48, CallerStatesSeed48AndLcong48)
{
    unsigned short x[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    Model m{words(x)};
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(libc_nrand48(x), m.nonNegative());
        ASSERT_EQ(words(x), m.x);
        ASSERT_EQ(libc_jrand48(x), m.signedValue());
        ASSERT_EQ(libc_erand48(x), m.fraction());
    }
    libc_srand48(5);
    unsigned short seed[3] = {1, 2, 3};
    unsigned short *pOld = libc_seed48(seed);
    EXPECT_EQ(words(pOld), uint64_t(5) << 16 | 0x330E);
    m = Model{words(seed)};
    EXPECT_EQ(libc_lrand48(), m.nonNegative());

    unsigned short param[7] = {0x1111, 0x2222, 0x3333, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    libc_lcong48(param);
    // The multiplier is -1 mod 2^48, so each step is c - x and the state alternates between
    // 0xCCCCDDDEEEEE and 0x333322221111.
    m = Model{words(param), kMask, 0xFFFF};
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(libc_mrand48(), m.signedValue());
    // srand48 puts the standard multiplier back.
    libc_srand48(7);
    // The model's default a and c apply again, so a leftover addend would show too.
    m = Model{uint64_t(7) << 16 | 0x330E};
    EXPECT_EQ(libc_lrand48(), m.nonNegative());
}

}  // namespace
