// The string routines of corvx0: tables of edge cases, and randomised
// lengths and alignments compared with plain loops.
#include <gtest/gtest.h>
#include <os2.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvx0_string.h"
#include "test_buffers.h"

using strtest::directionFlagClear;
using strtest::Guarded;
using strtest::PageEdge;
using strtest::Random;
using strtest::sign;

namespace {

// Counts byte by byte up to the NUL and so serves as the model for the library's faster routines;
// refSearch also takes the needle's length from it.
size_t refLength(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Returns the difference of the first unequal pair, not merely its sign, because the random
// comparison test expects the library to return the same value. For whole strings the callers pass
// the length plus one, so that the terminators are compared too.
int refCompare(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Going through unsigned char makes bytes above 127 rank above ASCII where char is signed:
        // 0x90 against 0x10 gives 0x80, not a negative number.
        unsigned char x = a[i], y = b[i];
        if (x != y)
            return x - y;
        // The two bytes are equal here, so a NUL in one is the end of both strings, and whatever
        // lies behind it must not count.
        if (!x)
            break;
    }
    return 0;
}

// The match is tested before the end of the string, so a search for 0 returns the terminator's
// address instead of null.
const char *refFind(const char *s, int c)
{
    for (;; ++s) {
        // The cast drops the upper bits of c, as strchr requires: 'a' + 0x100 still finds 'a'.
        if (*s == static_cast<char>(c))
            return s;
        if (!*s)
            return nullptr;
    }
}

// A single forward pass that remembers the latest match. The end test comes after the match test,
// so the terminator itself is the result when c is 0.
const char *refFindLast(const char *s, int c)
{
    const char *found = nullptr;
    for (;; ++s) {
        if (*s == static_cast<char>(c))
            found = s;
        if (!*s)
            return found;
    }
}

// The model for strstr and strnstr. limit is the number of bytes of s that a match may use; it
// must not exceed the string's length, since n bytes are copied from each position tried.
const char *refSearch(const char *s, const char *find, size_t limit)
{
    size_t n = refLength(find);
    // Written as a sum because limit - n would wrap round for a needle longer than the limit. With
    // "abcabd", "abd" and limit 5 the last position tried is 2, so the match at 3 is left out, as
    // strnstr must do.
    for (size_t i = 0; i + n <= limit; ++i) {
        if (std::string(s + i, n) == find)
            return s + i;
        if (!s[i])
            break;
    }
    return nullptr;
}

// A NUL-terminated random string of length n in a guarded buffer, with
// bytes after the terminator that a search must not see.
struct RandomString {
    // The area holds the n characters, the terminator and seven more bytes. The second argument of
    // Guarded is drawn below 64 so that strings start at varying places. s() points into area and
    // is good only while this object lives.
    RandomString(Random &rnd, size_t n, unsigned alphabet = 8) : area(n + 8, rnd.below(64))
    {
        // The whole area is filled first and the NUL is set afterwards, which leaves letters right
        // behind it. The fill itself must give no zero byte, or the string would be shorter than
        // the n the tests count on.
        rnd.fill(area.data(), n + 8, alphabet);
        area.data()[n] = 0;
    }
    char *s() { return area.chars(); }
    Guarded area;
};

}  // namespace

// --- lengths -----------------------------------------------------------------

TEST(StringLength, RandomLengthsAndAlignments)
{
    Random rnd(11);
    for (int round = 0; round < 1000; ++round) {
        size_t n = rnd.length(2000);
        RandomString str(rnd, n);
        ASSERT_EQ(lib_strlen(str.s()), n);
        // Drawn with a larger bound than the string's length, so that the limit can fall on either
        // side of the terminator.
        size_t limit = rnd.length(2100);
        ASSERT_EQ(lib_strnlen(str.s(), limit), n < limit ? n : limit) << "n=" << n << " limit=" << limit;
        // The i386 calling convention wants the direction flag clear on return. A routine that
        // scans backwards and leaves it set would make later string instructions, in the caller
        // too, run downwards.
        ASSERT_TRUE(directionFlagClear());
    }
    EXPECT_EQ(lib_strlen(""), 0u);
    EXPECT_EQ(lib_strnlen("abc", 0), 0u);
    EXPECT_EQ(lib_strnlen("abc", 3), 3u);
    EXPECT_EQ(lib_strnlen("abc", 4), 3u);
    EXPECT_EQ(lib_strnlen("ab\0cd", 5), 2u);
}

// --- copies ------------------------------------------------------------------

TEST(StringCopy, RandomLengthsAndAlignments)
{
    Random rnd(12);
    for (int round = 0; round < 800; ++round) {
        size_t n = rnd.length(700);
        RandomString src(rnd, n);
        // Just enough for the characters and the NUL, so a single byte written too many lands in
        // the guards.
        Guarded dst(n + 1, rnd.below(64));
        // Odd rounds take stpcpy, even rounds strcpy. The copies must be alike; only the results
        // differ, stpcpy giving the address of the NUL it wrote and strcpy the start.
        bool stp = round % 2;
        char *got = stp ? lib_stpcpy(dst.chars(), src.s()) : lib_strcpy(dst.chars(), src.s());
        ASSERT_EQ(got, stp ? dst.chars() + n : dst.chars());
        ASSERT_EQ(refCompare(dst.chars(), src.s(), n + 1), 0);
        ASSERT_EQ(dst.chars()[n], 0);
        ASSERT_TRUE(dst.guardsIntact()) << "n=" << n;
        ASSERT_TRUE(directionFlagClear());
    }
}

TEST(StringCopy, BoundedCopiesPadAndTerminate)
{
    Random rnd(13);
    for (int round = 0; round < 800; ++round) {
        size_t len = rnd.length(300);
        size_t n = rnd.length(320);
        RandomString src(rnd, len);
        // The characters taken from the source before any padding. For len 3 and n 5 it is 3, with
        // zeros at 3 and 4; for len 5 and n 3 it is also 3, with no NUL at all. stpncpy returns
        // dst + 3 in both cases.
        size_t copied = len < n ? len : n;

        // The buffer has n bytes and no room for an extra NUL, so a terminator added when the
        // source fills it shows up in the guards.
        Guarded a(n, rnd.below(8));
        ASSERT_EQ(lib_strncpy(a.chars(), src.s(), n), a.chars());
        Guarded b(n, rnd.below(8));
        ASSERT_EQ(lib_stpncpy(b.chars(), src.s(), n), b.chars() + copied);
        for (Guarded *g : {&a, &b}) {
            ASSERT_EQ(std::memcmp(g->chars(), src.s(), copied), 0);
            for (size_t i = copied; i < n; ++i)
                ASSERT_EQ(g->chars()[i], 0) << "pad at " << i;
            ASSERT_TRUE(g->guardsIntact()) << "len=" << len << " n=" << n;
        }

        // _strncpy and strlcpy: size - 1 characters at most, always a NUL.
        size_t fit = n ? (len < n - 1 ? len : n - 1) : 0;
        Guarded c(n, rnd.below(8));
        // The result is the address of the NUL, or the start when the size is 0. For len 10 and n
        // 4, fit is 3: this returns c + 3, while strlcpy below returns the full source length, 10.
        ASSERT_EQ(lib_strncpy0(c.chars(), src.s(), n), n ? c.chars() + fit : c.chars());
        Guarded d(n, rnd.below(8));
        ASSERT_EQ(lib_strlcpy(d.chars(), src.s(), n), len);
        for (Guarded *g : {&c, &d}) {
            // With size 0 there is no byte to look at, and the guards alone tell whether something
            // was written.
            if (n) {
                ASSERT_EQ(std::memcmp(g->chars(), src.s(), fit), 0);
                ASSERT_EQ(g->chars()[fit], 0);
            }
            ASSERT_TRUE(g->guardsIntact()) << "len=" << len << " size=" << n;
        }
    }
}

TEST(StringCopy, BoundedCopyEdgeCases)
{
    char one[1] = {'#'};
    EXPECT_EQ(lib_strncpy0(one, "abc", 1), one);  // only the NUL, at the buffer's start
    EXPECT_EQ(one[0], 0);
    char eight[8];
    std::memset(eight, '#', sizeof eight);
    EXPECT_EQ(lib_strncpy0(eight, "abc", 8), eight + 3);
    EXPECT_STREQ(eight, "abc");
    // Unlike strncpy, this copy does not pad: the byte behind the NUL keeps its old value.
    EXPECT_EQ(eight[4], '#');
    char untouched[2] = {'#', '#'};
    EXPECT_EQ(lib_strncpy0(untouched, "abc", 0), untouched);
    EXPECT_EQ(lib_strlcpy(untouched, "abc", 0), 3u);
    EXPECT_EQ(untouched[0], '#');
    char five[5];
    // The result is the length of the source, not of the copy. 6 is not less than the size 5,
    // which is how a caller learns that the string was cut.
    EXPECT_EQ(lib_strlcpy(five, "abcdef", 5), 6u);
    EXPECT_STREQ(five, "abcd");

    char pad[6];
    std::memset(pad, '#', sizeof pad);
    EXPECT_EQ(lib_stpncpy(pad, "abc", 3), pad + 3);  // no NUL written: dst + n
    EXPECT_EQ(std::string(pad, 6), "abc###");
    EXPECT_EQ(lib_stpncpy(pad, "ab", 5), pad + 2);
    // The length is given explicitly because the expected bytes contain NULs. Two characters and
    // three zeros make up the count of 5, and the sixth byte stays as it was.
    EXPECT_EQ(std::string(pad, 6), std::string("ab\0\0\0#", 6));
}

TEST(StringAppend, EdgeCases)
{
    char buf[16] = "abc";
    EXPECT_EQ(lib_strcat(buf, "de"), buf);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(lib_strcat(buf, ""), buf);
    EXPECT_STREQ(buf, "abcde");
    // The count limits the characters taken, not the buffer: two letters are appended and a NUL is
    // written after them, three bytes in all.
    EXPECT_EQ(lib_strncat(buf, "fghij", 2), buf);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(lib_strncat(buf, "xy", 10), buf);
    EXPECT_STREQ(buf, "abcdefgxy");
    EXPECT_EQ(lib_strncat(buf, "zz", 0), buf);
    EXPECT_STREQ(buf, "abcdefgxy");

    struct Case {
        const char *dst;
        const char *src;
        size_t size;
        // The smaller of size and strlen(dst), plus strlen(src). For "abc" and "def", size 5 gives
        // 3 + 3 although only one character fits, and size 0 gives 0 + 3.
        size_t want;
        const char *result;
    } cases[] = {
        {"abc", "def", 16, 6, "abcdef"},
        {"abc", "def", 5, 6, "abcd"},
        {"abc", "def", 4, 6, "abc"},    // just room for the existing string
        {"abc", "def", 3, 6, "abc"},    // no NUL within size: size + strlen(src)
        {"abc", "def", 0, 3, "abc"},
        {"", "", 1, 0, ""},
    };
    for (auto &c : cases) {
        char b[16];
        std::memset(b, '#', sizeof b);
        std::strcpy(b, c.dst);
        EXPECT_EQ(lib_strlcat(b, c.src, c.size), c.want) << c.dst << "+" << c.src << " size " << c.size;
        EXPECT_STREQ(b, c.result);
        // The byte right behind the final NUL must still hold the fill, which shows that nothing
        // was written past the result.
        EXPECT_EQ(b[std::strlen(c.result) + 1], '#');
    }

    Random rnd(14);
    for (int round = 0; round < 300; ++round) {
        size_t la = rnd.length(200), lb = rnd.length(200), n = rnd.length(220);
        RandomString a(rnd, la), b(rnd, lb);
        size_t take = lb < n ? lb : n;
        // Sized for the characters strncat may take and its NUL, so padding up to n or one
        // character too many would damage the guards.
        Guarded dst(la + take + 1, rnd.below(8));
        std::memcpy(dst.chars(), a.s(), la + 1);
        ASSERT_EQ(lib_strncat(dst.chars(), b.s(), n), dst.chars());
        ASSERT_EQ(std::string(dst.chars()), std::string(a.s()) + std::string(b.s(), take));
        ASSERT_TRUE(dst.guardsIntact());

        // strlcat into a buffer of size bytes: what fits of b after a.
        size_t size = rnd.length(420);
        Guarded bounded(size, rnd.below(8));
        // Example: la 10 and size 8 give start 8, a full buffer without a NUL, and strlcat has to
        // stop looking at size bytes. With size 12, start is 10 and a NUL follows.
        size_t start = la < size ? la : size;  // a is cut to fit, or fills the buffer without a NUL
        std::memcpy(bounded.chars(), a.s(), start);
        if (start < size)
            bounded.chars()[start] = 0;
        // With la 10 and lb 5, size 12 wants 15, the length of the whole joined string, while size
        // 8 wants 8 + 5 = 13, because the end of the first string was not found.
        size_t want = start < size ? la + lb : size + lb;
        ASSERT_EQ(lib_strlcat(bounded.chars(), b.s(), size), want) << "la=" << la << " lb=" << lb << " size=" << size;
        if (start < size) {
            // start is below size here, so the subtraction cannot wrap. For size 12 and start 10
            // it leaves 1: one character of b and then the NUL.
            size_t fits = std::min(lb, size - start - 1);
            ASSERT_EQ(std::string(bounded.chars()), std::string(a.s()) + std::string(b.s(), fits));
        }
        ASSERT_TRUE(bounded.guardsIntact());
    }
}

// --- comparisons ---------------------------------------------------------

TEST(StringCompare, EdgeCases)
{
    struct Case {
        const char *a, *b;
        // Used by strncmp only; the full result ignores it. "abc" and "abd" with n 2 are thus -1
        // in full and 0 when bounded.
        size_t n;
        int full, bounded;  // signs of strcmp and of strncmp with n
    } cases[] = {
        {"", "", 5, 0, 0},
        {"a", "", 5, 1, 1},
        {"", "a", 5, -1, -1},
        {"abc", "abd", 3, -1, -1},
        {"abc", "abd", 2, -1, 0},
        {"abc", "abc", 10, 0, 0},
        {"abc", "abcd", 3, -1, 0},
        {"abc", "abcd", 4, -1, -1},
        {"\x80", "\x7f", 1, 1, 1},  // unsigned characters
        {"a\xff", "a", 5, 1, 1},
        {"x", "y", 0, -1, 0},
        {"abc", "abc", static_cast<size_t>(-1), 0, 0},   // a limit at the top of the address space
        {"abc", "abd", static_cast<size_t>(-3), -1, -1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(sign(lib_strcmp(c.a, c.b)), c.full) << c.a << " vs " << c.b;
        // For the limits near the top of the range, a + n wraps round to an address below a. A
        // routine that computes such an end pointer must still compare up to the difference or the
        // terminator.
        EXPECT_EQ(sign(lib_strncmp(c.a, c.b, c.n)), c.bounded) << c.a << " vs " << c.b << " n=" << c.n;
    }
    EXPECT_EQ(lib_strcmp("ab\x90", "ab\x10"), 0x80);  // the difference of the first unequal pair
}

TEST(StringCompare, RandomLengthsAndAlignments)
{
    Random rnd(15);
    for (int round = 0; round < 1000; ++round) {
        size_t n = rnd.length(500);
        RandomString a(rnd, n, 3);
        Guarded b(n + 1, rnd.below(64));
        std::memcpy(b.chars(), a.s(), n + 1);
        // Roughly one round in four leaves the two strings equal; the others replace one byte.
        if (rnd.below(4)) {
            // The position may be n, the terminator itself. A letter there leaves b without a NUL
            // in its buffer, and the comparison has to be settled at that index by the NUL of a.
            size_t at = rnd.below(n + 1);
            // A zero cuts b short. A letter may happen to equal the one it replaces, so the
            // strings can still be equal; refCompare decides what is expected.
            b.chars()[at] = static_cast<char>(rnd.below(5) == 0 ? 0 : 'a' + rnd.below(3));
        }
        size_t limit = rnd.length(520);
        ASSERT_EQ(lib_strcmp(a.s(), b.chars()), refCompare(a.s(), b.chars(), n + 1));
        ASSERT_EQ(lib_strncmp(a.s(), b.chars(), limit), refCompare(a.s(), b.chars(), limit)) << "n=" << limit;
        ASSERT_TRUE(directionFlagClear());
    }
}

// --- searches ----------------------------------------------------------------

TEST(StringSearch, CharacterEdgeCases)
{
    // Every letter occurs twice, so the returned address tells the first match from the last: 'b'
    // is at 1 and at 4.
    const char s[] = "abcabc";
    EXPECT_EQ(lib_strchr(s, 'b'), s + 1);
    EXPECT_EQ(lib_strchr(s, 0), s + 6);  // the terminator
    EXPECT_EQ(lib_strchr(s, 'z'), nullptr);
    EXPECT_EQ(lib_strchr(s, 'a' + 0x100), s);  // c as char
    EXPECT_EQ(lib_index(s, 'c'), s + 2);
    EXPECT_EQ(lib_strrchr(s, 'b'), s + 4);
    EXPECT_EQ(lib_strrchr(s, 'a'), s + 3);
    const char once[] = "abc";
    EXPECT_EQ(lib_strrchr(once, 'a'), once);  // the backward scan reaches the first character
    EXPECT_EQ(lib_strrchr(s, 0), s + 6);
    EXPECT_EQ(lib_strrchr(s, 'z'), nullptr);
    EXPECT_EQ(lib_rindex(s, 'c'), s + 5);
    EXPECT_TRUE(directionFlagClear());
    EXPECT_EQ(lib_strchrnul(s, 'c'), s + 2);
    EXPECT_EQ(lib_strchrnul(s, 'z'), s + 6);
    EXPECT_EQ(lib_strchrnul(s, 0), s + 6);
    // A named array, because two "" literals need not share one address and the results are
    // compared as pointers.
    const char empty[] = "";
    EXPECT_EQ(lib_strchr(empty, 0), empty);
    EXPECT_EQ(lib_strchr(empty, 'x'), nullptr);
    EXPECT_EQ(lib_strchrnul(empty, 'x'), empty);
    EXPECT_EQ(lib_strrchr(empty, 0), empty);
    const char high[] = "a\xe4z";
    EXPECT_EQ(lib_strchr(high, 0xe4), high + 1);
    EXPECT_EQ(lib_strrchr(high, -28), high + 1);  // (char)-28 is 0xe4
}

TEST(StringSearch, CharacterRandomLengthsAndAlignments)
{
    Random rnd(16);
    for (int round = 0; round < 1000; ++round) {
        size_t n = rnd.length(800);
        RandomString str(rnd, n, 12);
        // The letters run over 14 values against an alphabet of 12 in the string, so that searches
        // without a match occur as well. About one round in twenty looks for the terminator.
        int c = rnd.below(20) == 0 ? 0 : 'a' + static_cast<int>(rnd.below(14));
        const char *s = str.s();
        const char *first = refFind(s, c), *last = refFindLast(s, c);
        ASSERT_EQ(lib_strchr(s, c), first) << "n=" << n << " c=" << c;
        ASSERT_EQ(lib_strrchr(s, c), last) << "n=" << n << " c=" << c;
        ASSERT_EQ(lib_strchrnul(s, c), first ? first : s + n);
        ASSERT_TRUE(directionFlagClear());
    }
}

TEST(StringSearch, SubstringEdgeCases)
{
    const char s[] = "abcabd";
    EXPECT_EQ(lib_strstr(s, ""), s);
    EXPECT_EQ(lib_strstr(s, "abd"), s + 3);
    EXPECT_EQ(lib_strstr(s, "abcabd"), s);
    EXPECT_EQ(lib_strstr(s, "abcabdx"), nullptr);
    EXPECT_EQ(lib_strstr(s, "d"), s + 5);
    EXPECT_EQ(lib_strstr("", "a"), nullptr);
    const char empty[] = "";
    EXPECT_EQ(lib_strstr(empty, ""), empty);
    const char t[] = "aaab";
    // The attempt at 0 fails on its third character, yet the match begins at 1, inside the part
    // already compared. A search that resumed behind that part would miss it.
    EXPECT_EQ(lib_strstr(t, "aab"), t + 1);

    EXPECT_EQ(lib_strnstr(s, "", 0), s);
    EXPECT_EQ(lib_strnstr(s, "abd", 6), s + 3);
    EXPECT_EQ(lib_strnstr(s, "abd", 5), nullptr);  // must lie wholly within n
    EXPECT_EQ(lib_strnstr(s, "abc", 3), s);
    EXPECT_EQ(lib_strnstr(s, "abd", 100), s + 3);   // n past the end of s
    EXPECT_EQ(lib_strnstr(s, "bd", 100), s + 4);
    const char u[] = "ab\0ab";
    EXPECT_EQ(lib_strnstr(u, "ab", 5), u);
    EXPECT_EQ(lib_strnstr(u + 1, "ab", 4), nullptr);  // the search ends at the NUL
}

TEST(StringSearch, SubstringRandom)
{
    Random rnd(17);
    for (int round = 0; round < 3000; ++round) {
        // Two or three letters make periodic needles and near misses common.
        unsigned alphabet = 2 + static_cast<unsigned>(round % 2);
        size_t n = rnd.length(300);
        RandomString hay(rnd, n, alphabet);
        std::string needle;
        size_t m = 1 + rnd.below(round % 3 ? 5 : 16);
        // About half the needles are cut from the string itself, so that they are known to occur.
        // An empty string has no position to cut from, hence the test of n first.
        if (n && rnd.below(2)) {
            size_t at = rnd.below(n);
            // Near the end fewer than m characters are left. at is below n, so the needle has at
            // least one.
            needle.assign(hay.s() + at, std::min(m, n - at));
        } else {
            for (size_t i = 0; i < m; ++i)
                needle += static_cast<char>('a' + rnd.below(alphabet));
        }
        ASSERT_EQ(lib_strstr(hay.s(), needle.c_str()), refSearch(hay.s(), needle.c_str(), n)) << hay.s() << " / " << needle;
        size_t limit = rnd.length(320);
        // refSearch copies bytes up to its limit, so the limit is held to the string's length
        // here; strnstr gets the larger one and must stop at the NUL by itself.
        ASSERT_EQ(lib_strnstr(hay.s(), needle.c_str(), limit), refSearch(hay.s(), needle.c_str(), std::min(limit, n)))
            << hay.s() << " / " << needle << " n=" << limit;
    }
}

// Needles that make a naive search quadratic, and periodic ones whose
// shifts must not skip an occurrence.
TEST(StringSearch, SubstringHardCases)
{
    std::string hay(1 << 20, 'a');
    // At nearly each of the 1048576 positions a naive search matches 1000 letters before it fails,
    // about a thousand million comparisons.
    std::string needle = std::string(1000, 'a') + 'b';
    EXPECT_EQ(lib_strstr(hay.c_str(), needle.c_str()), nullptr);
    // Now the only match is the last 1001 bytes, at 1048576 - 1001 = 1047575. With a limit one
    // byte shorter it no longer lies wholly inside, and strnstr must return null.
    hay.back() = 'b';
    EXPECT_EQ(lib_strstr(hay.c_str(), needle.c_str()), hay.c_str() + hay.size() - needle.size());
    EXPECT_EQ(lib_strnstr(hay.c_str(), needle.c_str(), hay.size()), hay.c_str() + hay.size() - needle.size());
    EXPECT_EQ(lib_strnstr(hay.c_str(), needle.c_str(), hay.size() - 1), nullptr);

    struct Case {
        const char *hay, *needle;
        // In "aabaabaaab" the needle "aabaaab" fails at 0 after five matching characters, "aabaa".
        // These begin and end with "aa", so the next attempt belongs at 5 - 2 = 3, where the match
        // is; a shift of 5 would skip it.
        long at;  // -1: absent
    } cases[] = {
        {"abababc", "ababc", 2},
        {"aabaabaaab", "aabaaab", 3},
        {"abcabcabd", "abcabd", 3},
        {"xyxyxyz", "xyxyz", 2},
        {"aaaaaaa", "aaaa", 0},
        {"baaaab", "aaab", 2},
        {"abacabad", "abad", 4},
        {"zzzzzy", "zzy", 3},
        {"abcd", "bcde", -1},
        {"\xff\x80\xff", "\x80\xff", 1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(lib_strstr(c.hay, c.needle), c.at < 0 ? nullptr : c.hay + c.at) << c.hay << " / " << c.needle;
        // The limit 100 is longer than all the strings of the table, so strnstr has to agree with
        // strstr.
        EXPECT_EQ(lib_strnstr(c.hay, c.needle, 100), c.at < 0 ? nullptr : c.hay + c.at) << c.hay << " / " << c.needle;
    }
}

TEST(StringSearch, SpansAndBreaks)
{
    struct Case {
        const char *s, *set;
        size_t span, cspan;
    } cases[] = {
        {"", "", 0, 0},
        {"abc", "", 0, 3},
        {"abc", "a", 1, 0},
        {"abcxyz", "cba", 3, 0},
        {"xyzabc", "abc", 0, 3},
        {"aaa", "a", 3, 0},
        {"\xe4\xe4x", "\xe4", 2, 0},  // bytes above 127
        {"x\xe4", "\xe4", 0, 1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(lib_strspn(c.s, c.set), c.span) << c.s << " / " << c.set;
        EXPECT_EQ(lib_strcspn(c.s, c.set), c.cspan) << c.s << " / " << c.set;
        const char *brk = lib_strpbrk(c.s, c.set);
        // strpbrk points at the character where strcspn stops. For "xyzabc" and "abc" that is s +
        // 3; if strcspn ran to the NUL, no character of the set occurs and the result is null.
        EXPECT_EQ(brk, c.s[c.cspan] ? c.s + c.cspan : nullptr) << c.s << " / " << c.set;
    }
}

TEST(StringSearch, NothingIsReadPastTheTerminator)
{
    PageEdge edge;
    ASSERT_TRUE(edge.ok());
    for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 31, 64}) {
        char *s = edge.stringEndingWith(n, 'x');
        EXPECT_EQ(lib_strlen(s), n);
        // The limit reaches far beyond the accessible bytes, so only the terminator can end the
        // scan in time.
        EXPECT_EQ(lib_strnlen(s, 1000), n);
        EXPECT_EQ(lib_strchr(s, 'y'), nullptr);
        EXPECT_EQ(lib_strrchr(s, 'y'), nullptr);
        EXPECT_EQ(lib_strchrnul(s, 'y'), s + n);
        EXPECT_EQ(lib_strcmp(s, s), 0);
        EXPECT_EQ(lib_strncmp(s, s, 1000), 0);
        EXPECT_EQ(lib_strstr(s, "xy"), nullptr);
        EXPECT_EQ(lib_strspn(s, "x"), n);
        // A copy at another address, so that the two arguments are not the same pointer.
        std::string same(s);
        EXPECT_EQ(lib_strverscmp(s, same.c_str()), 0);
        char copy[80];
        EXPECT_EQ(lib_strlcpy(copy, s, sizeof copy), n);
    }
}

// Strings whose terminator is the last byte before a page without access,
// of every length up to beyond the blocks of 16 and 64 bytes that the
// routines read at a time, and long ones that also run across a page that
// may be read, with a second string at every position of its own block.
TEST(StringSearch, BlockReadsStopAtThePageOfTheTerminator)
{
    // The longest string placed here takes 5000 + 15 + 1 bytes, more than one page of 4096.
    PageEdge edge(2), other(2);
    ASSERT_TRUE(edge.ok() && other.ok());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 150; ++n)
        lengths.push_back(n);
    // Lengths around a page and around a page plus a block of 16 or 64. With its NUL, 4095 fills
    // one page exactly, and 4096 begins one byte before a page boundary.
    for (size_t n : {4095, 4096, 4097, 4100, 4111, 4112, 4113, 4160, 5000})
        lengths.push_back(n);
    for (size_t n : lengths) {
        char *s = edge.stringEndingWith(n, 'x');
        ASSERT_EQ(lib_strlen(s), n);
        ASSERT_EQ(lib_strchr(s, 'y'), nullptr) << n;
        ASSERT_EQ(lib_strchr(s, 0), s + n);
        ASSERT_EQ(lib_strchrnul(s, 'y'), s + n);
        ASSERT_EQ(lib_strrchr(s, 'x'), n ? s + n - 1 : nullptr);
        ASSERT_EQ(lib_strrchr(s, 0), s + n);
        for (size_t shift = 0; shift < 16; ++shift) {
            // t: the same characters, their terminator shift bytes before
            // the edge of pages of their own, or (shift 0) in the heap.
            std::string copy(s, n);
            const char *t = copy.c_str();
            if (shift) {
                // Filled with 'z' up to the edge, then the first n bytes become 'x' and a NUL
                // follows. The shift - 1 letters 'z' left behind that NUL would make the strings
                // differ if a comparison counted bytes after the end.
                char *u = other.stringEndingWith(n + shift, 'z');
                std::memset(u, 'x', n);
                u[n] = 0;
                t = u;
            }
            ASSERT_EQ(lib_strcmp(s, t), 0) << n << " " << shift;
            ASSERT_EQ(lib_strcmp(t, s), 0) << n << " " << shift;
            // The limit lies seven bytes past the end of the characters, so the NUL has to stop
            // the comparison before the count does.
            ASSERT_EQ(lib_strncmp(s, t, n + 7), 0) << n << " " << shift;
            ASSERT_EQ(lib_strncmp(t, s, n + 7), 0) << n << " " << shift;
            if (n) {
                std::string less(s, n);
                // Only the last character differs, so a limit of n - 1 must give 0, while a full
                // comparison must reach the last byte and return the exact difference, 'x' - 'a' =
                // 23 or its negative.
                less[n - 1] = 'a';
                ASSERT_EQ(lib_strcmp(s, less.c_str()), 'x' - 'a');
                ASSERT_EQ(lib_strcmp(less.c_str(), s), 'a' - 'x');
                ASSERT_EQ(lib_strncmp(s, less.c_str(), n - 1), 0);
                ASSERT_EQ(lib_strncmp(less.c_str(), t, n), 'a' - 'x');
            }
        }
        Guarded dst(n + 1, n % 64);
        ASSERT_EQ(lib_strcpy(dst.chars(), s), dst.chars());
        ASSERT_EQ(refCompare(dst.chars(), s, n + 1), 0);
        ASSERT_EQ(lib_stpcpy(dst.chars(), s), dst.chars() + n);
        ASSERT_TRUE(dst.guardsIntact()) << n;
        ASSERT_TRUE(directionFlagClear());
    }
}

// --- tokens --------------------------------------------------------------

TEST(StringTokens, StrtokR)
{
    char s[] = ",,ab,c,,de,";
    // An address that cannot be read: with a string given, the old position must be ignored, not
    // followed.
    char *pos = reinterpret_cast<char *>(1);
    std::vector<std::string> got;
    for (char *t = lib_strtok_r(s, ",", &pos); t; t = lib_strtok_r(nullptr, ",", &pos))
        got.push_back(t);
    // Leading, doubled and trailing delimiters give no empty tokens, in contrast to strsep below.
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "c", "de"}));
    EXPECT_EQ(pos, nullptr);  // cleared at the end
    EXPECT_EQ(lib_strtok_r(nullptr, ",", &pos), nullptr);

    char t[] = "one";
    EXPECT_EQ(lib_strtok_r(t, " ", &pos), t);
    EXPECT_EQ(pos, nullptr);  // the token ended at the terminator

    char u[] = "a b";
    EXPECT_EQ(lib_strtok_r(u, " ", &pos), u);
    EXPECT_EQ(pos, u + 2);  // just after the NUL that ended "a"
    EXPECT_EQ(u[1], 0);

    char v[] = "  \t ";
    EXPECT_EQ(lib_strtok_r(v, " \t", &pos), nullptr);
    EXPECT_EQ(pos, nullptr);

    char w[] = "a;b c";  // the delimiters may change between calls
    EXPECT_STREQ(lib_strtok_r(w, ";", &pos), "a");
    // The first call ended its token at ';' and left the position at "b c", which is now split at
    // the space instead.
    EXPECT_STREQ(lib_strtok_r(nullptr, " ", &pos), "b");
    EXPECT_STREQ(lib_strtok_r(nullptr, " ", &pos), "c");
}

// strtok keeps its position in the calling thread's block: a second
// thread starts with none and does not move the first thread's scan.
TEST(StringTokens, StrtokKeepsOnePositionPerThread)
{
    char mine[] = "a1 a2;a3";
    EXPECT_STREQ(lib_strtok(mine, " "), "a1");

    // Static because a lambda passed as a plain function pointer can capture nothing, so the
    // thread could not reach the test's local variables.
    static std::vector<std::string> theirs;
    static char *firstWithoutString;
    // A static vector outlives the test body, so a repeated run would otherwise start with the
    // tokens of the previous one.
    theirs.clear();
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid,
                              [](ULONG) {
                                  // Called before this thread has given a string: null shows that
                                  // the position the first thread left in "a2;a3" is not visible
                                  // here.
                                  firstWithoutString = lib_strtok(nullptr, " ");
                                  char s[] = ",b1,,b2";
                                  for (char *t = lib_strtok(s, ","); t; t = lib_strtok(nullptr, ","))
                                      theirs.push_back(t);
                              },
                              0, 0, 65536),
              NO_ERROR);
    // A thread that has already ended cannot be waited for any more.
    APIRET rc = DosWaitThread(&tid, DCWW_WAIT);
    ASSERT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
    EXPECT_EQ(firstWithoutString, nullptr);
    EXPECT_EQ(theirs, (std::vector<std::string>{"b1", "b2"}));

    // Goes on in the first thread's string at "a2;a3". A position shared with the other thread
    // would have been at the end by now and given null.
    EXPECT_STREQ(lib_strtok(nullptr, ";"), "a2");
    EXPECT_STREQ(lib_strtok(nullptr, ";"), "a3");
    EXPECT_EQ(lib_strtok(nullptr, ";"), nullptr);
    EXPECT_EQ(lib_strtok(nullptr, ";"), nullptr);  // and stays at the end
}

TEST(StringTokens, Strsep)
{
    char s[] = "a,,b;c";
    char *p = s;
    std::vector<std::string> got;
    while (char *t = lib_strsep(&p, ",;"))
        got.push_back(t);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b", "c"}));  // empty fields kept
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(lib_strsep(&p, ","), nullptr);

    // An empty string is still one empty field: the first call returns its address and sets p to
    // null, and p being null is what ends a scan.
    char e[] = "";
    p = e;
    EXPECT_EQ(lib_strsep(&p, ","), e);
    EXPECT_EQ(p, nullptr);

    char n[] = "abc";
    p = n;
    EXPECT_EQ(lib_strsep(&p, ""), n);
    EXPECT_EQ(p, nullptr);
}

// --- copies in new blocks ----------------------------------------------

TEST(StringDuplicate, CopiesInBlocksOfTheLibrary)
{
    struct Case {
        const char *s;
        size_t n;  // for __strndup
        const char *bounded;
    } cases[] = {
        {"", 0, ""},
        {"", 5, ""},
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"abc", 100, "abc"},
        {"abc", static_cast<size_t>(-1), "abc"},  // no limit: only the string's length counts
        {"a\xff\x80", 2, "a\xff"},
    };
    for (auto &c : cases) {
        char *full = lib_strdup(c.s);
        ASSERT_NE(full, nullptr);
        EXPECT_NE(full, c.s);
        EXPECT_STREQ(full, c.s);
        // For the largest n, n + 1 wraps to 0, so the size of the block has to follow from the
        // characters found, not from the limit.
        char *bounded = lib_strndup(c.s, c.n);
        ASSERT_NE(bounded, nullptr);
        EXPECT_STREQ(bounded, c.bounded) << c.s << " n=" << c.n;
        // The blocks go back through the library's own free, because its heap allocated them and
        // not the C runtime of the test.
        lib_free(full);
        lib_free(bounded);
    }
    std::string big(100000, 'q');
    char *copy = lib_strdup(big.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), big);
    lib_free(copy);
}

// --- in-place changes ----------------------------------------------------

TEST(StringInPlace, SetAndReverse)
{
    char s[] = "abcdef";
    EXPECT_EQ(lib_strset(s, 'x'), s);
    // Compares all seven bytes, so an overwritten terminator is noticed, which a string comparison
    // might read past.
    EXPECT_EQ(std::string(s, sizeof s), std::string("xxxxxx\0", 7));
    EXPECT_EQ(lib_strnset(s, 'y', 3), s);
    EXPECT_STREQ(s, "yyyxxx");
    EXPECT_EQ(lib_strnset(s, 'z', 100), s);  // never past the terminator
    EXPECT_EQ(std::string(s, sizeof s), std::string("zzzzzz\0", 7));
    EXPECT_EQ(lib_strnset(s, 'q', 0), s);
    EXPECT_STREQ(s, "zzzzzz");

    struct Case {
        // Even and odd lengths: with an odd length the middle character has no partner and stays
        // where it is.
        const char *in, *out;
    } cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"abcd", "dcba"}};
    for (auto &c : cases) {
        char b[8];
        std::strcpy(b, c.in);
        EXPECT_EQ(lib_strrev(b), b);
        EXPECT_STREQ(b, c.out);
    }
}

// --- modes and versions --------------------------------------------------

TEST(StringMode, TypeLettersAndTriplets)
{
    struct Case {
        // The type is written in hex and the permissions in octal. 04000, 02000 and 01000 change
        // the execute letter of their triplet: 04755 gives "rws", and 04644, without the owner's
        // execute bit, gives "rwS".
        int mode;
        const char *want;
    } cases[] = {
        {0x8000 | 0644, "-rw-r--r-- "},
        {0x4000 | 0755, "drwxr-xr-x "},
        {0xa000 | 0777, "lrwxrwxrwx "},
        {0x1000, "p--------- "},
        {0x2000 | 0620, "crw--w---- "},
        {0x6000 | 0660, "brw-rw---- "},
        {0xc000 | 0777, "srwxrwxrwx "},
        {0xe000, "w--------- "},
        {0x3000, "?--------- "},
        {0x8000 | 04755, "-rwsr-xr-x "},
        {0x8000 | 04644, "-rwSr--r-- "},
        {0x8000 | 02755, "-rwxr-sr-x "},
        {0x8000 | 02745, "-rwxr-Sr-x "},
        {0x4000 | 01777, "drwxrwxrwt "},
        {0x4000 | 01776, "drwxrwxrwT "},
        {0x8000 | 07000, "---S--S--T "},
    };
    for (auto &c : cases) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        lib_strmode(c.mode, buf);
        EXPECT_STREQ(buf, c.want) << std::oct << c.mode;
        EXPECT_EQ(buf[12], '#');  // 11 characters and a NUL
    }
}

TEST(StringVersions, Ordering)
{
    struct Case {
        const char *a, *b;
        // Digit runs without a leading zero compare as numbers, so 9 comes before 10. With a
        // leading zero they compare like fractions: "1.01" comes before "1.1" because '0' is below
        // '1', and among runs of zeros the longer one comes first.
        int want;
    } cases[] = {
        {"item9", "item10", -1},
        {"000", "00", -1},
        {"00", "01", -1},
        {"1.01", "1.1", -1},
        {"a", "a", 0},
        {"", "", 0},
        {"", "a", -1},
        {"abc", "abd", -1},
        {"1.2", "1.10", -1},
        {"1.002", "1.01", -1},   // a fraction compares digit by digit
        {"09", "0", -1},         // leading zeros: fewer digits left first
        {"010", "09", -1},
        {"alpha2", "alpha02", 1},
        {"x12y", "x12z", -1},
        {"x12", "x123", -1},
        {"9", "10", -1},
        {"100", "99", 1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(sign(lib_strverscmp(c.a, c.b)), c.want) << c.a << " vs " << c.b;
        // Swapping the arguments must give the opposite sign, which a sort relies on.
        EXPECT_EQ(sign(lib_strverscmp(c.b, c.a)), -c.want) << c.b << " vs " << c.a;
    }
    const char *same = "v1";
    EXPECT_EQ(lib_strverscmp(same, same), 0);
}

TEST(StringSignals, DescriptionsAndUnknownNumbers)
{
    // The asm labels bind these declarations to the exported symbols by their exact names, while
    // the C names stay distinct from any declaration in a header.
    extern const char *const corvx0_sys_siglist[] __asm__("sys_siglist");
    extern const int corvx0_sys_nsig __asm__("sys_nsig");
    // With 64 entries the valid numbers are 0 to 63. The table below therefore tests 63 as the
    // last description, and 64 and -5 as numbers that must not be used as an index.
    EXPECT_EQ(corvx0_sys_nsig, 64);
    struct Case {
        int n;
        const char *text;
    } cases[] = {
        {0, "Signal 0"},          {2, "Interrupt"},          {9, "Killed"},
        {29, "Information request"}, {32, "Ctrl-Break"},      {33, "Real time signal 0"},
        {63, "Real time signal 30"}, {64, "Unknown signal: 64"}, {-5, "Unknown signal: -5"},
    };
    for (auto &c : cases)
        EXPECT_STREQ(lib_strsignal(c.n), c.text) << c.n;
    // Compares addresses: for a known signal the result is the table's own string, not a copy.
    EXPECT_EQ(lib_strsignal(11), corvx0_sys_siglist[11]);
}
