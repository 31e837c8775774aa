// wcscoll and the C locale's wcsrtombs: collation through the multibyte
// form, the fallback to unit order, and errno across the fallback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corvx0_wide.h"

namespace {

constexpr int kEILSEQ = 86;
constexpr size_t kError = static_cast<size_t>(-1);

// Restores the largest multibyte length after a test changed it.
class MultibyteLengthTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = lib_mb_cur_max; }
    void TearDown() override { lib_mb_cur_max = saved_; }

private:
    int saved_ = 1;
};

}  // namespace

// --- wcsrtombs -----------------------------------------------------------

TEST(CLocaleToMultibyte, CountsWithoutADestinationWhateverTheLimit)
{
    MultibyteState state{};
    const char16_t *text = u"ab\u00FFc";
    const char16_t *p = text;
    EXPECT_EQ(lib_wcsrtombs(nullptr, &p, 0, &state), 4u);
    EXPECT_EQ(p, text);
    EXPECT_EQ(lib_wcsrtombs(nullptr, &p, 2, nullptr), 4u);
    const char16_t *empty = u"";
    EXPECT_EQ(lib_wcsrtombs(nullptr, &empty, 9, &state), 0u);
}

TEST(CLocaleToMultibyte, ConvertsUnitsBelow256ToTheirBytes)
{
    const char16_t *text = u"a\u0080\u00FFz";
    struct Case {
        size_t len;
        size_t want;
        size_t stoppedAt;  // units after the start; SIZE_MAX: *src became null
        const char *bytes;
        size_t stored;
    } cases[] = {
        {9, 4, SIZE_MAX, "a\x80\xffz", 5},   // the terminator is stored too
        {5, 4, SIZE_MAX, "a\x80\xffz", 5},
        {4, 4, 4, "a\x80\xffz", 4},          // no room for the terminator
        {2, 2, 2, "a\x80", 2},
        {0, 0, 0, "", 0},
    };
    for (const auto &k : cases) {
        char out[8];
        std::memset(out, '#', sizeof out);
        const char16_t *p = text;
        MultibyteState state{};
        EXPECT_EQ(lib_wcsrtombs(out, &p, k.len, &state), k.want) << "len=" << k.len;
        EXPECT_EQ(p, k.stoppedAt == SIZE_MAX ? nullptr : text + k.stoppedAt) << "len=" << k.len;
        EXPECT_EQ(std::memcmp(out, k.bytes, k.stored), 0) << "len=" << k.len;
        EXPECT_EQ(out[k.stored], '#') << "len=" << k.len;
    }
}

TEST(CLocaleToMultibyte, AUnitOf256OrMoreIsAnIllegalSequence)
{
    const char16_t *text = u"ab\u0100c";
    for (bool counting : {true, false}) {
        char out[8] = {};
        const char16_t *p = text;
        *lib_errno_location() = 0;
        EXPECT_EQ(lib_wcsrtombs(counting ? nullptr : out, &p, sizeof out, nullptr), kError);
        EXPECT_EQ(*lib_errno_location(), kEILSEQ);
        EXPECT_EQ(p, counting ? text : text + 2);
        if (!counting)
            EXPECT_EQ(std::string(out), "ab");
    }
    // Not reached within the limit: no error.
    char out[2];
    const char16_t *p = text;
    EXPECT_EQ(lib_wcsrtombs(out, &p, 2, nullptr), 2u);
    EXPECT_EQ(p, text + 2);
}

// --- wcscoll -------------------------------------------------------------

TEST(WideCollate, CLocaleCollatesTheByteForms)
{
    struct Case {
        const char16_t *a, *b;
        int want;
    } cases[] = {
        {u"", u"", 0},
        {u"abc", u"abc", 0},
        {u"a", u"z", 'a' - 'z'},           // the byte difference, not wcscmp's -1
        {u"z", u"a", 'z' - 'a'},
        {u"ab", u"abc", -'c'},
        {u"\u00E9", u"e", 0xE9 - 'e'},     // bytes compare unsigned
        {u"a\u0100", u"b", -1},            // does not convert: unit order
        {u"b", u"a\u0100", 1},
        {u"\u0100", u"\u0100", 0},
    };
    for (const auto &k : cases)
        EXPECT_EQ(lib_wcscoll(k.a, k.b), k.want) << std::u16string(k.a).size() << " " << std::u16string(k.b).size();
}

TEST(WideCollate, FreeingTheFormsKeepsErrno)
{
    *lib_errno_location() = 1234;
    EXPECT_LT(lib_wcscoll(u"apple", u"pear"), 0);
    EXPECT_EQ(*lib_errno_location(), 1234);
    // The failed conversion's errno stays visible.
    EXPECT_EQ(lib_wcscoll(u"\u4E00", u"a"), 1);
    EXPECT_EQ(*lib_errno_location(), kEILSEQ);
}

TEST_F(MultibyteLengthTest, MultibyteLocalesCompareUnits)
{
    lib_mb_cur_max = 2;
    EXPECT_EQ(lib_wcscoll(u"a", u"z"), -1);
    EXPECT_EQ(lib_wcscoll(u"\u4E00", u"a"), 1);
    EXPECT_EQ(lib_wcscoll(u"same", u"same"), 0);
}
