// fnmatch through corvx0.dll's exports: the rules of each style as
// tables, a comparison with a matcher that tries every '*' at every
// position, and the time of a pattern that would make that matcher
// explode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "misc_program.h"

// Checks the library's fnmatch in two ways. Tables of mask, name, flags and expected result go
// through expectCases; random words go both to the library and to Reference, a backtracking
// matcher, and the two results must be equal. Reference::match strips drive and double-slash
// prefixes, then hands the rest to posix as one string or to comp one path component at a time.
// Speed and double-byte characters, which Reference cannot judge, have tests of their own.
extern "C" int corvx0_fnmatch(const char *mask, const char *name, int flags) __asm__("_std_fnmatch");

namespace {

// The style is a number in the low four bits, not a set of flags, so 3 is an unknown style and not
// kOS2 with kDOS.
constexpr int kPosix = 0, kOS2 = 1, kDOS = 2;
constexpr int kNoEscape = 0x10, kPathname = 0x20, kPeriod = 0x40, kAnyCase = 0x80, kDirPrefix = 0x100;
constexpr int kNoMatch = 1, kError = 2;

struct Case {
    const char *mask, *name;
    int flags, want;
};

void expectCases(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("mask '") + c.mask + "' name '" + c.name + "' flags " + std::to_string(c.flags));
        EXPECT_EQ(corvx0_fnmatch(c.mask, c.name, c.flags), c.want);
    }
}

// The matcher the rules describe, written as they say it: each '*' tries
// the rest of the pattern at every later position. Single-byte code
// pages only, C lower case.
class Reference {
public:
    explicit Reference(int flags) : fl_(flags) {}

    // Returns 0 for a match, else kNoMatch or kError. The order of the tests decides between these
    // two: a drive on only one side is a mismatch before any colon is looked for, so mask 'x'
    // gives kNoMatch with 'c:x' but kError with 'xy:z'.
    int match(const char *m, const char *n) const
    {
        bool md = isalpha(static_cast<unsigned char>(m[0])) && m[1] == ':';
        bool nd = isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':';
        if (md != nd)
            return kNoMatch;
        if (md) {
            if (!same(m[0], n[0]))
                return kNoMatch;
            m += 2, n += 2;
        }
        // Both pointers are past the drive here, so a colon still found belongs to no drive: 'c:x'
        // with 'c:a:x' leaves 'a:x' and ends in kError.
        if (strchr(m, ':') || strchr(n, ':'))
            return kError;
        int style = fl_ & 0x0F;
        if (style == kPosix) {
            // A name that begins with two slashes needs two in the mask as well, each allowed a
            // backslash before it. Mask '/srv/x' fails on '//srv/x' because 's' stands where the
            // second slash must be.
            if (n[0] == '/' && n[1] == '/') {
                for (int i = 0; i < 2; ++i) {
                    if (m[0] == '\\' && m[1] == '/')
                        ++m;
                    if (*m++ != '/')
                        return kNoMatch;
                }
                n += 2;
            }
            return posix(m, n, n);
        }
        if (sep(n[0]) && sep(n[1])) {
            if (!sep(m[0]) || !sep(m[1]))
                return kNoMatch;
            m += 2, n += 2;
        }
        // One round per path component. With kDirPrefix the loop ends once the mask is used up, so
        // 'src/' matches 'src/a.c'; without it a second round compares an empty mask with 'a.c'
        // and fails.
        while (*m || (*n && !(fl_ & kDirPrefix))) {
            // Tested inside the loop, so two empty strings match even under the unknown style 3,
            // while an empty mask against 'a' gives kError.
            if (style != kOS2 && style != kDOS)
                return kError;
            // A dot in the mask may match the end of a component only when that component has no
            // dot at all, so this is found out before comp starts.
            bool dot = false;
            for (const char *p = n; *p && !sep(*p); ++p)
                dot |= *p == '.';
            if (int r = comp(m, n, dot))
                return r;
            // comp tells only whether the component matched, not where it stopped, so both sides
            // are moved to the next separator here and then past it.
            while (*m && !sep(*m))
                ++m;
            if (*m)
                ++m;
            while (*n && !sep(*n))
                ++n;
            if (*n)
                ++n;
        }
        return 0;
    }

private:
    static bool sep(char c) { return c == '/' || c == '\\'; }
    bool same(char a, char b) const
    {
        return a == b || ((fl_ & kAnyCase) && tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b)));
    }
    bool start(const char *n, const char *name0) const
    {
        return n == name0 || ((fl_ & kPathname) && n[-1] == '/');
    }
    bool excluded(const char *n, const char *name0) const
    {
        return !*n || ((fl_ & kPathname) && *n == '/') || ((fl_ & kPeriod) && *n == '.' && start(n, name0));
    }

    int posix(const char *m, const char *n, const char *name0) const
    {
        switch (*m) {
        case '\0':
            return !*n || ((fl_ & kDirPrefix) && *n == '/') ? 0 : kNoMatch;
        case '*': {
            if ((fl_ & kPeriod) && *n == '.' && start(n, name0))
                return kNoMatch;
            while (*m == '*')
                ++m;
            for (;; ++n) {
                int r = posix(m, n, name0);
                if (r != kNoMatch)
                    return r;
                if (!*n || ((fl_ & kPathname) && *n == '/'))
                    return kNoMatch;
            }
        }
        case '?':
            return excluded(n, name0) ? kNoMatch : posix(m + 1, n + 1, name0);
        case '[': {
            if (excluded(n, name0))
                return kNoMatch;
            const char *p = m + 1;
            bool neg = *p == '!' || *p == '^';
            p += neg;
            bool in = false;
            for (bool first = true;; first = false) {
                // No closing ']' was found, so the '[' is an ordinary character and the mask goes
                // on right behind it: '[a-' matches the name '[a-' but not 'a'.
                if (!*p)
                    return *n == '[' ? posix(m + 1, n + 1, name0) : kNoMatch;
                if (*p == ']' && !first)
                    break;
                if (*p == '\\' && !(fl_ & kNoEscape) && p[1])
                    ++p;
                // A lone character is a range with equal ends. For '[a-c]' lo is 'a' and hi
                // becomes 'c'; in '[a-]' the '-' stands before ']' and is a member itself. Bytes
                // are compared as they are, so kAnyCase has no effect inside a set.
                unsigned char lo = *p++, hi = lo;
                if (!*p)
                    continue;
                if (*p == '-' && p[1] && p[1] != ']') {
                    ++p;
                    if (*p == '\\' && !(fl_ & kNoEscape) && p[1])
                        ++p;
                    hi = *p++;
                }
                in |= static_cast<unsigned char>(*n) >= lo && static_cast<unsigned char>(*n) <= hi;
            }
            return in != neg ? posix(p + 1, n + 1, name0) : kNoMatch;
        }
        case '\\':
            if (fl_ & kNoEscape)
                break;
            if (m[1] == '?' || m[1] == '*')
                return *n == m[1] ? posix(m + 2, n + 1, name0) : kNoMatch;
            // Before any other character the backslash is dropped and that character keeps its
            // usual meaning, so '\a' matches 'a'.
            return posix(m + 1, n, name0);
        case '/':
            if (*n == '/')
                return posix(m + 1, n + 1, name0);
            return !*n && (fl_ & kDirPrefix) && !m[1] ? 0 : kNoMatch;
        }
        return *n && same(*m, *n) ? posix(m + 1, n + 1, name0) : kNoMatch;
    }

    int comp(const char *m, const char *n, bool dot) const
    {
        bool end = !*n || sep(*n);
        switch (*m) {
        case '\0':
            return !*n || ((fl_ & kDirPrefix) && sep(*n)) ? 0 : kNoMatch;
        case '/':
        case '\\':
            return sep(*n) || ((fl_ & kDirPrefix) && !*n && !m[1]) ? 0 : kNoMatch;
        case '*':
            while (*m == '*')
                ++m;
            for (;; ++n) {
                int r = comp(m, n, dot);
                if (r != kNoMatch)
                    return r;
                // In DOS style a star stops at a dot after trying the rest there, so 'a*.b'
                // matches 'ax.b' while '*' alone does not match 'a.b'.
                if (!*n || sep(*n) || ((fl_ & 0x0F) == kDOS && *n == '.'))
                    return kNoMatch;
            }
        case '?':
            // '?' takes nothing at a dot or at the end, so '?.txt' matches '.txt'. Elsewhere it
            // must take a character, with no second try: 'a?c' fails on 'ac' because '?' uses up
            // the 'c'.
            return comp(m + 1, *n != '.' && !end ? n + 1 : n, dot);
        case '.':
            if (*n == '.')
                return comp(m + 1, n + 1, dot);
            // '*.*' matches 'readme' through this line: the star runs to the end, the dot matches
            // nothing there, and the second star matches the empty rest.
            return end && !dot ? comp(m + 1, n, dot) : kNoMatch;
        }
        return !end && same(*m, *n) ? comp(m + 1, n + 1, dot) : kNoMatch;
    }

    int fl_;
};

}  // namespace

TEST(Fnmatch, PosixStyle)
{
    expectCases({
        {"*.c", ".c", 0, 0},
        {"*.c", ".c", kPeriod, kNoMatch},
        {".*", ".c", kPeriod, 0},
        {"*", "a/b", kPathname, kNoMatch},
        {"*", "a/b", 0, 0},
        {"*/*.h", "src/x.h", kPathname, 0},
        {"*/*.h", "src/sub/x.h", kPathname, kNoMatch},
        {"a/*", "a/.b", kPathname | kPeriod, kNoMatch},
        {"a/*", "a/.b", kPeriod, 0},
        {"a?b", "a/b", kPathname, kNoMatch},
        {"a[/]b", "a/b", kPathname, kNoMatch},
        {"usr", "usr/lib", kDirPrefix, 0},
        {"us", "usr/lib", kDirPrefix, kNoMatch},
        {"usr/", "usr", kDirPrefix, 0},
        {"usr", "usr/lib", 0, kNoMatch},
        {"[!a]", "b", 0, 0},
        {"[!a]", "a", 0, kNoMatch},
        {"[^a]", "b", 0, 0},
        {"[]a]", "]", 0, 0},
        {"[a-]", "-", 0, 0},
        {"[a-c]", "b", 0, 0},
        {"[a-c]", "d", 0, kNoMatch},
        {"[a-", "[a-", 0, 0},
        {"[a-", "a", 0, kNoMatch},
        {"[\\]]", "]", 0, 0},
        {"\\*", "*", 0, 0},
        {"\\*", "x", 0, kNoMatch},
        {"\\?", "?", 0, 0},
        {"\\a", "a", 0, 0},
        {"\\a", "\\a", kNoEscape, 0},
        {"\\*", "\\x", kNoEscape, 0},
        {"ABC", "abc", 0, kNoMatch},
        {"ABC", "abc", kAnyCase, 0},
        {"//srv/x", "//srv/x", 0, 0},
        {"\\/\\/srv/*", "//srv/x", 0, 0},
        {"/srv/x", "//srv/x", 0, kNoMatch},
        {"", "", 0, 0},
        {"", "a", 0, kNoMatch},
        {"a*", "", 0, kNoMatch},
        {"*", "", 0, 0},
    });
}

TEST(Fnmatch, OS2Style)
{
    expectCases({
        {"*.*", "readme", kOS2, 0},
        {"*.*", "readme.txt", kOS2, 0},
        {"*.*", ".profile", kOS2, 0},
        {"*.txt", "readme", kOS2, kNoMatch},
        {"name.", "name", kOS2, 0},
        {"a*b", "a.x.b", kOS2, 0},
        {"a?", "a", kOS2, 0},
        {"a?", "ab", kOS2, 0},
        {"a?c", "ac", kOS2, kNoMatch},
        {"?.txt", ".txt", kOS2, 0},
        {"ABC", "abc", kOS2, kNoMatch},
        {"ABC", "abc", kOS2 | kAnyCase, 0},
        {"src\\*.c", "src/a.c", kOS2, 0},
        {"*\\*.c", "src/sub/a.c", kOS2, kNoMatch},
        {"*/*/*.c", "src\\sub\\a.c", kOS2, 0},
        {"src", "src/a.c", kOS2 | kDirPrefix, 0},
        {"src", "src/a.c", kOS2, kNoMatch},
        {"src/", "src", kOS2 | kDirPrefix, 0},
        {"//srv/*", "\\\\srv\\x", kOS2, 0},
        {"/srv/*", "//srv/x", kOS2, kNoMatch},
        {"*", "", kOS2, 0},
    });
}

TEST(Fnmatch, DosStyle)
{
    expectCases({
        {"a*b", "a.x.b", kDOS, kNoMatch},
        {"a*.b", "ax.yb", kDOS, kNoMatch},
        {"a*.b", "ax.b", kDOS, 0},
        {"*.*", "readme", kDOS, 0},
        {"*.*", "readme.txt", kDOS, 0},
        {"*", "a.b", kDOS, kNoMatch},
        {"*.c", "x.c", kDOS, 0},
    });
}

TEST(Fnmatch, DrivesColonsAndStyleValues)
{
    for (int style : {kPosix, kOS2, kDOS}) {
        expectCases({
            {"c:*", "x", style, kNoMatch},
            {"x", "c:x", style, kNoMatch},
            {"c:*", "c:x", style, 0},
            {"C:*", "c:x", style, kNoMatch},
            {"C:*", "c:x", style | kAnyCase, 0},
            {"c:*", "d:x", style | kAnyCase, kNoMatch},
            {"a:b:c", "a:b:c", style, kError},
            {"c:x", "c:a:x", style, kError},
            {"ab:", "abc", style, kError},
            {"x", "xy:z", style, kError},
        });
    }
    expectCases({
        {"a", "a", 3, kError},
        {"", "", 3, 0},
        {"", "a", 3, kError},
        {"a", "a", 15, kError},
    });
}

// Every flag combination against the reference over short random masks
// and names, in all three styles.
TEST(Fnmatch, AgreesWithTheMatcherThatTriesEveryStar)
{
    static const char kAlphabet[] = "ab./\\*?[]!-";
    std::mt19937 rng(20261227);
    // Both bounds are included: the array holds 11 characters and a terminator, so sizeof - 2 is
    // 10, the last character's index. No colon is among them, so drives are left to the tables.
    std::uniform_int_distribution<int> pick(0, sizeof(kAlphabet) - 2), length(0, 7);
    auto word = [&](bool mask) {
        std::string s;
        for (int i = length(rng); i > 0; --i) {
            char c = kAlphabet[pick(rng)];
            if (!mask && (c == '*' || c == '?') && (rng() & 1))
                c = 'a';
            s += c;
        }
        return s;
    };
    unsigned cases = 0;
    for (int style : {kPosix, kOS2, kDOS}) {
        for (int bits = 0; bits < 32; ++bits) {
            // The 32 values of bits give every combination of the five options from 0x10 to 0x100.
            int flags = style | bits << 4;
            Reference ref(flags);
            for (int i = 0; i < 3000; ++i, ++cases) {
                std::string m = word(true), n = word(false);
                int want = ref.match(m.c_str(), n.c_str());
                int got = corvx0_fnmatch(m.c_str(), n.c_str(), flags);
                if (got != want) {
                    ADD_FAILURE() << "mask '" << m << "' name '" << n << "' flags 0x" << std::hex << flags << ": got "
                                  << got << " want " << want;
                    return;
                }
            }
        }
    }
    EXPECT_EQ(cases, 3u * 32 * 3000);
}

TEST(Fnmatch, ManyStarsTakeTimeInProportionToTheLengths)
{
    std::string mask;
    for (int i = 0; i < 20; ++i)
        mask += "*a";
    // The name has no 'b', so each way of sharing its 200 letters among 20 stars fails only at the
    // end of the mask, and trying them all would take far too long.
    mask += "b";
    std::string name(200, 'a');
    for (int flags : {kPosix, kPosix | kPathname, kOS2, kDOS}) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(corvx0_fnmatch(mask.c_str(), name.c_str(), flags), kNoMatch);
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_LT(us.count(), 1000) << "flags " << flags;
    }
}

TEST(Fnmatch, DoubleByteCharactersAreOneUnit)
{
    misc::expectChecksPass("fnmatch_dbcs", "dbcs");
}
