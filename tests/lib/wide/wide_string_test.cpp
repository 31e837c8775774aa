// The wide string routines of corvx0: tables of edge cases per routine,
// and randomised strings compared with plain loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvx0_wide.h"
#include "test_buffers.h"

using strtest::Random;

namespace {

using WString = std::u16string;

// A buffer of units pre-filled with a marker, so that tests see exactly
// which units a routine wrote.
constexpr wunit kMark = 0x2A2A;

// Fills n units with the marker, then lays down initial and, if there is room, a terminator. The
// loop does not check n, so initial must not be longer. marked(7, u"ab") gives a, b, 0 and four
// markers. With no initial the first unit is 0, an empty string to append to.
std::vector<wunit> marked(size_t n, const WString &initial = WString())
{
    std::vector<wunit> units(n, kMark);
    for (size_t i = 0; i < initial.size(); ++i)
        units[i] = initial[i];
    // An initial that fills the buffer exactly is left without a terminator rather than written
    // past the end.
    if (initial.size() < n)
        units[initial.size()] = 0;
    return units;
}

// The macros would split a bare braced list at its commas; inside this call's parentheses it stays
// one argument.
std::vector<wunit> units(std::initializer_list<wunit> list)
{
    return std::vector<wunit>(list);
}

// Reference loops.
int refCompare(const wunit *a, const wunit *b, size_t n)
{
    // n is tested before either string is read, so n = 0 gives 0 and SIZE_MAX turns this into an
    // unbounded compare.
    for (size_t i = 0; i < n; ++i) {
        // The difference is tested before the terminator, so a shorter string sorts first: for
        // "ab" and "abc" the third step compares 0 with c and gives -1.
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        // The two units are equal here, so a zero in a means that b has ended too.
        if (!a[i])
            break;
    }
    return 0;
}

// Tests for a match before testing for the end, so searching for 0 yields the terminator's address
// and not null.
const wunit *refFind(const wunit *s, wunit c)
{
    for (;; ++s) {
        if (*s == c)
            return s;
        if (!*s)
            return nullptr;
    }
}

const wunit *refFindLast(const wunit *s, wunit c)
{
    const wunit *found = nullptr;
    // Each match replaces the one before, and the scan runs to the terminator. As the match is
    // tested first, c = 0 finds the terminator itself.
    for (;; ++s) {
        if (*s == c)
            found = s;
        if (!*s)
            return found;
    }
}

}  // namespace

// --- copies and appends --------------------------------------------------

TEST(WideCopyString, CopiesAndAppendsWithTheTerminator)
{
    auto dst = marked(8);
    EXPECT_EQ(lib_wcscpy(dst.data(), u"ab\u8000"), dst.data());
    EXPECT_EQ(dst, units({u'a', u'b', 0x8000, 0, kMark, kMark, kMark, kMark}));
    EXPECT_EQ(lib_wcscat(dst.data(), u"\uFFFFz"), dst.data());
    EXPECT_EQ(dst, units({u'a', u'b', 0x8000, 0xFFFF, u'z', 0, kMark, kMark}));
    // Appending nothing may only rewrite the terminator at index 5; the marker at index 6 must
    // survive.
    EXPECT_EQ(lib_wcscat(dst.data(), u""), dst.data());
    EXPECT_EQ(dst[5], 0);
    EXPECT_EQ(dst[6], kMark);
    // An empty copy writes one unit, so the b of the earlier text is still at index 1.
    EXPECT_EQ(lib_wcscpy(dst.data(), u""), dst.data());
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], u'b');
}

TEST(WideCopyString, NCopyPadsWithZeroUnitsAndNeverTerminatesBeyondN)
{
    struct Case {
        const char16_t *src;
        size_t n;
        std::vector<wunit> want;  // the first 6 units of the buffer
    } cases[] = {
        {u"abc", 6, {u'a', u'b', u'c', 0, 0, 0}},
        {u"abc", 3, {u'a', u'b', u'c', kMark, kMark, kMark}},
        {u"abc", 2, {u'a', u'b', kMark, kMark, kMark, kMark}},
        {u"abc", 0, {kMark, kMark, kMark, kMark, kMark, kMark}},
        {u"", 4, {0, 0, 0, 0, kMark, kMark}},
    };
    for (const auto &k : cases) {
        // Built directly rather than with marked(), which would put a zero in the first unit and
        // spoil the n = 0 row, where all six markers must remain.
        auto dst = std::vector<wunit>(6, kMark);
        EXPECT_EQ(lib_wcsncpy(dst.data(), k.src, k.n), dst.data());
        EXPECT_EQ(dst, k.want) << "n=" << k.n;
    }
}

TEST(WideCopyString, NAppendCopiesAtMostNAndAlwaysTerminates)
{
    struct Case {
        const char16_t *dst, *src;
        size_t n;
        std::vector<wunit> want;
    } cases[] = {
        {u"ab", u"cde", 2, {u'a', u'b', u'c', u'd', 0, kMark, kMark}},
        {u"ab", u"cde", 3, {u'a', u'b', u'c', u'd', u'e', 0, kMark}},
        {u"ab", u"cde", 9, {u'a', u'b', u'c', u'd', u'e', 0, kMark}},
        {u"ab", u"cde", 0, {u'a', u'b', 0, kMark, kMark, kMark, kMark}},
        {u"", u"x", 1, {u'x', 0, kMark, kMark, kMark, kMark, kMark}},
    };
    // Here n counts source units only and the terminator comes on top: n = 2 appends c, d and a 0.
    // The destination thus needs room for its own length plus n plus one.
    for (const auto &k : cases) {
        auto dst = marked(7, k.dst);
        EXPECT_EQ(lib_wcsncat(dst.data(), k.src, k.n), dst.data());
        EXPECT_EQ(dst, k.want) << "n=" << k.n;
    }
}

TEST(WideCopyString, BoundedCopyTerminatesAndReturnsTheSourceLength)
{
    struct Case {
        const char16_t *src;
        size_t size;
        std::vector<wunit> want;  // the first 5 units
    } cases[] = {
        {u"abc", 5, {u'a', u'b', u'c', 0, kMark}},
        {u"abc", 4, {u'a', u'b', u'c', 0, kMark}},
        {u"abc", 3, {u'a', u'b', 0, kMark, kMark}},
        {u"abc", 1, {0, kMark, kMark, kMark, kMark}},
        {u"abc", 0, {kMark, kMark, kMark, kMark, kMark}},
        {u"", 3, {0, kMark, kMark, kMark, kMark}},
    };
    for (const auto &k : cases) {
        auto dst = std::vector<wunit>(5, kMark);
        // The result is the full source length whatever fitted, so a result not below size means
        // the copy was cut: "abc" with size 3 stores "ab" and still returns 3.
        EXPECT_EQ(lib_wcslcpy(dst.data(), k.src, k.size), WString(k.src).size()) << "size=" << k.size;
        EXPECT_EQ(dst, k.want) << "size=" << k.size;
    }
}

TEST(WideCopyString, BoundedAppendReturnsTheLengthItTriedToCreate)
{
    struct Case {
        const char16_t *dst, *src;
        size_t size;
        size_t want;
        std::vector<wunit> buffer;  // the first 6 units afterwards
    } cases[] = {
        {u"ab", u"cd", 6, 4, {u'a', u'b', u'c', u'd', 0, kMark}},
        {u"ab", u"cd", 5, 4, {u'a', u'b', u'c', u'd', 0, kMark}},
        {u"ab", u"cd", 4, 4, {u'a', u'b', u'c', 0, kMark, kMark}},
        {u"ab", u"cd", 3, 4, {u'a', u'b', 0, kMark, kMark, kMark}},
        // No terminator within size units: nothing is written.
        {u"ab", u"cd", 2, 4, {u'a', u'b', 0, kMark, kMark, kMark}},
        {u"ab", u"cd", 0, 2, {u'a', u'b', 0, kMark, kMark, kMark}},
        {u"", u"xyz", 2, 3, {u'x', 0, kMark, kMark, kMark, kMark}},
    };
    for (const auto &k : cases) {
        auto dst = marked(6, k.dst);
        // The result is the source length plus the destination length, the latter counted no
        // further than size. For "ab" and "cd", size 4 stores "abc" and returns 4, while size 0
        // looks at no destination unit and returns 0 + 2 = 2.
        EXPECT_EQ(lib_wcslcat(dst.data(), k.src, k.size), k.want) << "size=" << k.size;
        EXPECT_EQ(dst, k.buffer) << "size=" << k.size;
    }
}

// --- comparisons ---------------------------------------------------------

TEST(WideCompareString, SignOfTheFirstUnequalUnitNotItsDifference)
{
    struct Case {
        const char16_t *a, *b;
        int want;
    } cases[] = {
        {u"z", u"a", 1},
        {u"a", u"z", -1},
        {u"abc", u"abc", 0},
        {u"", u"", 0},
        {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},
        {u"\uFFFF", u"\u0001", 1},      // unsigned units
        {u"\u0001", u"\u8000", -1},
        {u"\u0100", u"\u0001", 1},      // a unit, not its bytes
    };
    // The results must be exactly -1, 0 or 1. A routine that returned z - a = 25 would have the
    // right sign and still fail here.
    for (const auto &k : cases)
        EXPECT_EQ(lib_wcscmp(k.a, k.b), k.want) << WString(k.a).size();
}

TEST(WideCompareString, NCompareStopsAfterNUnitsOrAtTheTerminator)
{
    struct Case {
        const char16_t *a, *b;
        size_t n;
        int want;
    } cases[] = {
        {u"abcx", u"abcy", 3, 0}, {u"abcx", u"abcy", 4, -1}, {u"abcy", u"abcx", 9, 1},
        {u"z", u"a", 0, 0},       {u"ab", u"ab", 9, 0},      {u"ab", u"abc", 2, 0},
        {u"ab", u"abc", 3, -1},   {u"\uFFFF", u"a", 1, 1},
    };
    // n = 0 makes even "z" and "a" equal, and an n past the end must not read beyond the
    // terminators. "ab" and "abc" are equal for n = 2 but differ for n = 3, where the terminator
    // meets c.
    for (const auto &k : cases)
        EXPECT_EQ(lib_wcsncmp(k.a, k.b, k.n), k.want) << "n=" << k.n;
}

TEST(WideCompareString, RandomAgainstAPlainLoop)
{
    Random rnd(21);
    for (int round = 0; round < 1000; ++round) {
        const size_t n = rnd.length(60);
        WString a(n, u'a'), b;
        // Units from 0xFFF0 up are mixed with letters, so a compare that took units as signed
        // would order them wrongly.
        for (auto &c : a)
            c = static_cast<wunit>(rnd.below(3) ? 'a' + rnd.below(3) : 0xFFF0 + rnd.below(3));
        b = a;
        // When this branch is skipped the strings stay equal. Otherwise b keeps the first at units
        // of a and gains one letter, so a difference can fall at any position, including just past
        // the end of a.
        if (rnd.below(3)) {
            const size_t at = rnd.below(n + 1);
            b.resize(at);
            // The fourth letter, d, does not occur in a, which makes sure that some pairs differ
            // at this very unit.
            b += static_cast<wunit>('a' + rnd.below(4));
        }
        // The limit reaches n + 2, so it can be zero, stop inside the text, just take in the
        // terminator of a, or lie beyond it.
        const size_t limit = rnd.below(n + 3);
        ASSERT_EQ(lib_wcscmp(a.c_str(), b.c_str()), refCompare(a.c_str(), b.c_str(), SIZE_MAX));
        ASSERT_EQ(lib_wcsncmp(a.c_str(), b.c_str(), limit), refCompare(a.c_str(), b.c_str(), limit));
    }
}

// --- searches ------------------------------------------------------------

TEST(WideSearch, FirstAndLastUnitWithTheTerminatorFindable)
{
    const char16_t *s = u"abcab\u8000";
    struct Case {
        wunit c;
        int first, last;  // -1: null
    } cases[] = {
        {u'a', 0, 3}, {u'b', 1, 4}, {u'c', 2, 2}, {0x8000, 5, 5}, {0, 6, 6}, {u'z', -1, -1}, {0x0061 | 0x0100, -1, -1},
    };
    // The row with 0x0161 has the low byte of a and must not be found; a search by bytes would
    // stop at index 0. Searching for 0 gives index 6, the terminator.
    for (const auto &k : cases) {
        EXPECT_EQ(lib_wcschr(s, k.c), k.first < 0 ? nullptr : s + k.first) << "c=" << unsigned(k.c);
        EXPECT_EQ(lib_wcsrchr(s, k.c), k.last < 0 ? nullptr : s + k.last) << "c=" << unsigned(k.c);
    }
    const char16_t *empty = u"";
    EXPECT_EQ(lib_wcschr(empty, 0), empty);
    EXPECT_EQ(lib_wcsrchr(empty, 0), empty);
}

TEST(WideSearch, RandomFindsAgainstPlainLoops)
{
    Random rnd(22);
    for (int round = 0; round < 600; ++round) {
        WString s(rnd.length(80), u'a');
        for (auto &c : s)
            c = static_cast<wunit>('a' + rnd.below(6));
        // The text uses six letters and the search eight, so g and h are never present and the
        // null result is covered too.
        const wunit c = static_cast<wunit>('a' + rnd.below(8));
        ASSERT_EQ(lib_wcschr(s.c_str(), c), refFind(s.c_str(), c));
        ASSERT_EQ(lib_wcsrchr(s.c_str(), c), refFindLast(s.c_str(), c));
    }
}

TEST(WideSearch, SpansAndBreaksOverASetOfUnits)
{
    struct Case {
        const char16_t *s, *set;
        size_t span, cspan;
        int brk;  // -1: null
    } cases[] = {
        {u"aabxc", u"ab", 3, 0, 0},
        {u"xyzab", u"ab", 0, 3, 3},
        {u"abc", u"", 0, 3, -1},
        {u"", u"ab", 0, 0, -1},
        {u"abc", u"cba", 3, 0, 0},
        {u"\u4100\u0041", u"\u0041", 0, 1, 1},
        {u"\uFFFF\uFFFFa", u"\uFFFF", 2, 0, 0},
    };
    // The complement span and the break agree where a unit of the set occurs: "xyzab" over "ab"
    // gives 3 for both. Without one, the span is the whole length and the break is null. In the
    // 0x4100 row the high byte equals A but must not count as a match.
    for (const auto &k : cases) {
        EXPECT_EQ(lib_wcsspn(k.s, k.set), k.span) << WString(k.s).size();
        EXPECT_EQ(lib_wcscspn(k.s, k.set), k.cspan);
        EXPECT_EQ(lib_wcspbrk(k.s, k.set), k.brk < 0 ? nullptr : k.s + k.brk);
    }
}

TEST(WideSearch, SubstringTable)
{
    const char16_t *s = u"abababc\u8000x";
    struct Case {
        const char16_t *find;
        int at;  // -1: null
    } cases[] = {
        {u"", 0},     {u"a", 0},     {u"bab", 1},  {u"abc", 4},  {u"abcd", -1},
        {u"\u8000x", 7}, {u"x", 8}, {u"abababc\u8000x", 0}, {u"abababc\u8000xy", -1}, {u"\u0080", -1},
    };
    // "abc" is at 4, after two partial matches at 0 and 2. The needle 0x0080 must be absent
    // although the text holds 0x8000, whose bytes include 0x80.
    for (const auto &k : cases)
        EXPECT_EQ(lib_wcsstr(s, k.find), k.at < 0 ? nullptr : s + k.at) << WString(k.find).size();
    const char16_t *empty = u"";
    EXPECT_EQ(lib_wcsstr(empty, u""), empty);
    EXPECT_EQ(lib_wcsstr(empty, u"a"), nullptr);
}

const wunit *refSearch(const wunit *s, const wunit *find)
{
    const size_t m = std::char_traits<char16_t>::length(find);
    for (;; ++s) {
        size_t i = 0;
        // The needle has no zero within its m units, so the text's terminator always stops this
        // loop and nothing beyond it is read.
        while (i < m && s[i] == find[i])
            ++i;
        // Tested before the end of the text, so an empty needle is found even in an empty string.
        if (i == m)
            return s;
        if (!*s)
            return nullptr;
    }
}

TEST(WideSearch, RandomSubstringsAgainstAPlainLoop)
{
    Random rnd(23);
    for (int round = 0; round < 3000; ++round) {
        // Two or three units make periodic needles and near misses common;
        // one of them has its high byte set.
        const wunit alphabet[] = {u'a', 0x6100, u'b'};
        // Even rounds use a and 0x6100, whose bytes are those of a swapped, so matches at odd byte
        // offsets are common; odd rounds add b.
        const size_t letters = 2 + static_cast<size_t>(round % 2);
        WString hay(rnd.length(300), u'a');
        for (auto &c : hay)
            c = alphabet[rnd.below(letters)];
        WString needle;
        const size_t m = 1 + rnd.below(round % 3 ? 5 : 16);
        // About half the needles are cut from the text, so that they do occur. The empty text is
        // excluded because there is no position to pick.
        if (!hay.empty() && rnd.below(2)) {
            const size_t at = rnd.below(hay.size());
            // substr stops at the end of the text, so the needle may be shorter than m, but never
            // empty, as at is a valid index.
            needle = hay.substr(at, m);
        } else {
            for (size_t i = 0; i < m; ++i)
                needle += alphabet[rnd.below(letters)];
        }
        ASSERT_EQ(lib_wcsstr(hay.c_str(), needle.c_str()), refSearch(hay.c_str(), needle.c_str()))
            << "hay " << hay.size() << " needle " << needle.size();
    }
}

// A needle that makes a naive search quadratic, and periodic ones whose
// shifts must not skip an occurrence.
TEST(WideSearch, SubstringHardCases)
{
    WString hay(1 << 20, u'a');
    const WString needle = WString(1000, u'a') + u'b';
    // Every start matches 1000 units before failing at b, so a naive search would need about a
    // billion compares.
    EXPECT_EQ(lib_wcsstr(hay.c_str(), needle.c_str()), nullptr);
    // With the last unit changed, the only match ends at the end of the text, at 1048576 - 1001 =
    // 1047575.
    hay.back() = u'b';
    EXPECT_EQ(lib_wcsstr(hay.c_str(), needle.c_str()), hay.c_str() + hay.size() - needle.size());

    struct Case {
        const char16_t *hay, *needle;
        int at;  // -1: absent
    } cases[] = {
        {u"abababc", u"ababc", 2},     {u"aabaabaaab", u"aabaaab", 3}, {u"abcabcabd", u"abcabd", 3},
        {u"xyxyxyz", u"xyxyz", 2},     {u"aaaaaaa", u"aaaa", 0},       {u"baaaab", u"aaab", 2},
        {u"abacabad", u"abad", 4},     {u"zzzzzy", u"zzy", 3},         {u"abcd", u"bcde", -1},
        {u"\uFFFF\u8000\uFFFF", u"\u8000\uFFFF", 1},
        {u"\u0161\u6101\u0161\u6101", u"\u6101\u0161", 1},
    };
    // In "abababc" the needle "ababc" fails at its fifth unit, and the match begins at 2, inside
    // the part already compared. A shift by all the units compared would miss it.
    for (const auto &k : cases)
        EXPECT_EQ(lib_wcsstr(k.hay, k.needle), k.at < 0 ? nullptr : k.hay + k.at) << WString(k.needle).size();
}

// --- tokens --------------------------------------------------------------

TEST(WideTokens, SplitsLikeTheByteRoutineOverUnits)
{
    WString text = u"  one,,two \u8000three,";
    // The routine writes terminators into the text it splits, so it gets a writable copy.
    // Iterators do not bring the terminator along; it is added next.
    std::vector<wunit> buffer(text.begin(), text.end());
    buffer.push_back(0);
    const char16_t *delimiters = u" ,\u8000";
    wunit *position = reinterpret_cast<wunit *>(1);  // ignored on the first call

    std::vector<WString> tokens;
    // Only the first call names the text. Later calls pass null and go on from position, which
    // must be the same variable throughout.
    for (wunit *t = lib_wcstok(buffer.data(), delimiters, &position); t; t = lib_wcstok(nullptr, delimiters, &position))
        tokens.emplace_back(t);
    // Adjacent delimiters such as ",," count as one gap and leading ones are skipped, so no empty
    // tokens appear.
    EXPECT_EQ(tokens, (std::vector<WString>{u"one", u"two", u"three"}));
    EXPECT_EQ(position, nullptr);
    // The delimiter after each token became a terminator.
    EXPECT_EQ(buffer[5], 0);
    EXPECT_EQ(buffer[10], 0);
    EXPECT_EQ(buffer[17], 0);
    // A finished scan stays finished.
    EXPECT_EQ(lib_wcstok(nullptr, delimiters, &position), nullptr);
}

TEST(WideTokens, PositionAfterEachToken)
{
    WString text = u"ab:cd";
    std::vector<wunit> buffer(text.begin(), text.end());
    buffer.push_back(0);
    wunit *position = nullptr;
    EXPECT_EQ(lib_wcstok(buffer.data(), u":", &position), buffer.data());
    // The scan resumes just past the delimiter at index 2, which has been overwritten.
    EXPECT_EQ(position, buffer.data() + 3);
    EXPECT_EQ(lib_wcstok(nullptr, u":", &position), buffer.data() + 3);
    EXPECT_EQ(position, nullptr);  // the token ended at the terminator

    std::vector<wunit> onlyDelimiters = {u':', u':', 0};
    // Set to something other than null first, so the check below proves that the call stored null.
    position = buffer.data();
    EXPECT_EQ(lib_wcstok(onlyDelimiters.data(), u":", &position), nullptr);
    EXPECT_EQ(position, nullptr);

    std::vector<wunit> noDelimiters = {u'x', u'y', 0};
    // With no delimiters the whole text is one token, and as it ends at the terminator the scan is
    // finished at once.
    EXPECT_EQ(lib_wcstok(noDelimiters.data(), u"", &position), noDelimiters.data());
    EXPECT_EQ(position, nullptr);
}
