// Path rewriting in this process: the built-in rules, complete and partial
// rewrites, case rules, the sizes, validation of added arrays, removal.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "corvx0_files.h"

namespace {

constexpr unsigned kFile = 1, kDir = 2, kCase = 0x10;
constexpr int kEINVAL = 22;

// Both lengths are taken from the strings, so a rule with a wrong length has to be bent by hand
// afterwards.
PathRewrite rule(unsigned fFlags, const char *pszFrom, const char *pszTo)
{
    return {fFlags, pszFrom, unsigned(strlen(pszFrom)), pszTo, unsigned(strlen(pszTo)), {}};
}

// The rewritten path, "=" for no rule, "!" for an error.
std::string rewrite(const char *pszPath)
{
    char buf[600];
    // The result counts the terminator; 0 means that no rule applies and a negative value is an
    // error.
    int cb = __libc_PathRewrite(pszPath, buf, sizeof(buf));
    if (cb == 0)
        return "=";
    if (cb < 0)
        return "!";
    EXPECT_EQ(size_t(cb), strlen(buf) + 1) << pszPath;
    // Each successful rewrite also checks the sizing call, which needs no buffer, and that a
    // buffer one byte too small fails instead of cutting the path.
    EXPECT_EQ(__libc_PathRewrite(pszPath, nullptr, 0), cb) << "sizing " << pszPath;
    EXPECT_EQ(__libc_PathRewrite(pszPath, buf, unsigned(cb) - 1), -1) << "one byte short " << pszPath;
    return buf;
}

TEST(PathRewrite, RewritesByTheDeepestRule)
{
    // The order in the array does not matter: the rule for /@unixroot stands first, yet the deeper
    // ones win below it.
    static const PathRewrite aRules[] = {
        rule(kDir | kCase, "/@unixroot", "D:/root"),
        rule(kDir, "/Mixed/Case", "E:"),
        rule(kDir | kCase, "/@unixroot/usr/local", "F:/local"),
        rule(kFile | kCase, "/@unixroot/etc/passwd", "G:/passwd"),
    };
    ASSERT_EQ(__libc_PathRewriteAdd(aRules, 4), 0);
    // 11 + 256 = 267 characters, and still 264 once rewritten. The 600-byte buffer would hold
    // that, so the refusal comes from the limit on paths.
    static const std::string strLong = "/@unixroot/" + std::string(256, 'n');
    // A rule matches whole names only: "/@unixroot/usr/locale" does not fall under usr/local and
    // goes by /@unixroot. A file rule takes just its own path, so "etc/passwd/x" falls back in the
    // same way. What follows FROM is copied as written, after a backslash.
    struct Case {
        const char *path, *result;
    } cases[] = {
        {"/dev/null", "/dev/nul"},
        {"/dev/tty", "/dev/con"},
        {"\\dev\\null", "/dev/nul"},
        {"/dev/NULL", "="},
        {"/dev/null/x", "="},
        {"/dev", "="},
        {"/@UNIXROOT", "="},
        {"/@unixroot", "D:/root"},
        {"/@unixroot/", "D:/root\\"},
        {"/@unixroot/etc/group", "D:/root\\etc/group"},
        {"/@unixroot/etc/passwd", "G:/passwd"},
        {"/@unixroot/etc/passwd/x", "D:/root\\etc/passwd/x"},
        {"/@unixroot/usr/local/bin/sh", "F:/local\\bin/sh"},
        {"/@unixroot/usr/locale", "D:/root\\usr/locale"},
        {"/mixed/CASE/x", "E:\\x"},
        {"\\MIXED\\case", "E:"},
        {"relative/path", "="},
        {"", "!"},
        {strLong.c_str(), "!"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rewrite(c.path), c.result) << c.path;
    EXPECT_EQ(__libc_PathRewrite(nullptr, nullptr, 0), -1);
    EXPECT_EQ(__libc_PathRewriteRemove(aRules, 4), 0);
    EXPECT_EQ(rewrite("/@unixroot/etc"), "=");
    EXPECT_EQ(rewrite("/dev/null"), "/dev/nul") << "built-in rules stay";
}

TEST(PathRewrite, AddValidatesAgainstTheTreeAndTheArray)
{
    static const PathRewrite aFirst[] = {rule(kDir, "/a/b", "X:/b")};
    ASSERT_EQ(__libc_PathRewriteAdd(aFirst, 1), 0);
    // Adding an identical rule is no conflict.
    EXPECT_EQ(__libc_PathRewriteAdd(aFirst, 1), 0) << "the same rule again";
    // The first three rows clash with the /a/b rule added above, the fourth with the built-in file
    // rule for /dev/null. The last three clash within their own array.
    struct Case {
        const char *what;
        PathRewrite aRules[2];
        unsigned cRules;
    } bad[] = {
        {"another TO", {rule(kDir, "/a/b", "Y:/b")}, 1},
        {"other kind", {rule(kFile, "/a/b", "X:/b")}, 1},
        {"other case rule", {rule(kDir | kCase, "/a/b", "X:/b")}, 1},
        {"below a file rule", {rule(kFile, "/dev/null/x", "X:/x")}, 1},
        {"no kind", {rule(0, "/q", "X:")}, 1},
        {"both kinds", {rule(3, "/q", "X:")}, 1},
        {"stray flag", {rule(kDir | 4, "/q", "X:")}, 1},
        {"FROM ends in a separator", {rule(kDir, "/q/", "X:")}, 1},
        {"TO ends in a separator", {rule(kDir, "/q", "X:/a/")}, 1},
        {"empty TO", {rule(kDir, "/q", "")}, 1},
        {"array: one FROM, two TOs", {rule(kDir, "/n", "X:/1"), rule(kDir, "/n", "X:/2")}, 2},
        {"array: a rule below a file rule", {rule(kFile, "/f", "X:/f"), rule(kDir, "/f/g", "X:/g")}, 2},
        {"array: a file rule above a rule", {rule(kDir, "/h/i", "X:/i"), rule(kFile, "/h", "X:/h")}, 2},
    };
    for (const Case &c : bad) {
        *_errno() = 0;
        EXPECT_EQ(__libc_PathRewriteAdd(c.aRules, c.cRules), -1) << c.what;
        EXPECT_EQ(*_errno(), kEINVAL) << c.what;
        // A refused array leaves nothing behind, not even its first rule, which would have been
        // good alone as with /n. Where FROM is /a/b, the rule from before must still answer.
        EXPECT_EQ(rewrite(c.aRules[0].pszFrom), std::string(c.aRules[0].pszFrom) == "/a/b" ? "X:/b" : "=") << c.what;
    }
    // A wrong length is refused too.
    PathRewrite bent = rule(kDir, "/q", "X:");
    // "/q" has two characters, not five.
    bent.cchFrom = 5;
    EXPECT_EQ(__libc_PathRewriteAdd(&bent, 1), -1);
    // Good TO forms: one character, a drive root.
    static const PathRewrite aGood[] = {rule(kDir, "/one", "/"), rule(kDir, "/drive", "Z:/")};
    EXPECT_EQ(__libc_PathRewriteAdd(aGood, 2), 0);
    // TO already ends in a separator here, so none is added: "Z:/x" and not "Z:/\x".
    EXPECT_EQ(rewrite("/drive/x"), "Z:/x");
    EXPECT_EQ(rewrite("/one/x"), "/x");
}

TEST(PathRewrite, RemovingAnAbsentRuleChangesNothing)
{
    static const PathRewrite aPresent[] = {rule(kDir, "/a/b", "X:/b")};
    // Differs from the present rule only in its last name, so a removal that went by the common
    // folder /a would hit the wrong one.
    static const PathRewrite aAbsent[] = {rule(kDir, "/a/c", "X:/c")};
    ASSERT_EQ(__libc_PathRewriteAdd(aPresent, 1), 0);
    // Removing what is not there reports success, however often it is repeated.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(__libc_PathRewriteRemove(aAbsent, 1), 0);
    EXPECT_EQ(rewrite("/a/b/x"), "X:/b\\x");
    EXPECT_EQ(__libc_PathRewriteRemove(aPresent, 1), 0);
    EXPECT_EQ(rewrite("/a/b/x"), "=");
    // Once gone, it can come back with another TO.
    static const PathRewrite aOther[] = {rule(kDir, "/a/b", "Y:/b")};
    // The same change of TO is refused while the old rule is in place.
    EXPECT_EQ(__libc_PathRewriteAdd(aOther, 1), 0);
    EXPECT_EQ(rewrite("/a/b"), "Y:/b");
}

}  // namespace

extern "C" {
extern char __libc_gszUnixRoot[260];
extern unsigned __libc_gcchUnixRoot;
extern int __libc_gfInUnixTree;
extern unsigned __libc_gfsUMask;
int __libc_back_fsInheritPack(void **ppFS, unsigned *pcbFS, void **ppFS2, unsigned *pcbFS2);
void _std_free(void *);
}

namespace {

TEST(FsInherit, PacksBothRecordsByteForByte)
{
    // The preset pointer and size must be overwritten; left alone, they would not pass for "no
    // record".
    void *pFS = reinterpret_cast<void *>(1), *pFS2 = nullptr;
    unsigned cbFS = 1, cbFS2 = 0;
    ASSERT_EQ(__libc_back_fsInheritPack(&pFS, &cbFS, &pFS2, &cbFS2), 0);
    EXPECT_EQ(pFS, nullptr) << "no chroot, no root record";
    EXPECT_EQ(cbFS, 0u);
    ASSERT_EQ(cbFS2, 8u);
    // Two little-endian numbers: 8, the size of the record, and 0x12, which is octal 022, the file
    // mode mask. The explicit length keeps the zeros inside the string.
    EXPECT_EQ(std::string(static_cast<char *>(pFS2), 8), std::string("\x08\0\0\0\x12\0\0\0", 8));
    // The records belong to the caller and go back to the library's own heap.
    _std_free(pFS2);

    // The globals are set only now, because the first half needs a process without a chroot.
    strcpy(__libc_gszUnixRoot, "D:/root");
    __libc_gcchUnixRoot = 7;
    __libc_gfInUnixTree = 1;
    __libc_gfsUMask = 077;
    ASSERT_EQ(__libc_back_fsInheritPack(&pFS, &cbFS, &pFS2, &cbFS2), 0);
    ASSERT_EQ(cbFS, 19u);
    // The root's length 7 stands before its text. These are the first 16 of the 19 bytes; the
    // other three are not compared.
    EXPECT_EQ(std::string(static_cast<char *>(pFS), 16), std::string("\x01\0\0\0\x07\0\0\0D:/root\0", 16));
    // 0x3f is octal 077, the mask set above.
    EXPECT_EQ(std::string(static_cast<char *>(pFS2), 8), std::string("\x08\0\0\0\x3f\0\0\0", 8));
    _std_free(pFS);
    _std_free(pFS2);
}

}  // namespace
