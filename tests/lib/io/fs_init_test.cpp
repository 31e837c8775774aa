// The file-system layer's start-up in programs of the runtime with
// environments of their own: the Unix root and the chroot, the "/@" rules,
// the temporary folder, the Unix attribute overrides and the large-file
// switch.
#include <limits.h>
#include <unistd.h>

#include "../sys/run_program.h"

namespace {

using os2test::field;

// Every case needs a new process, because the environment is read at start-up. The program prints
// named fields for field() to pick out; empty output means that it ended before printing.
os2test::ChildRun state(const std::vector<std::string> &env)
{
    return diag::run("fs_state", "", env);
}

// The current folder as OS/2 names it on drive C:, the host's root.
std::string currentFolder()
{
    char sz[PATH_MAX];
    EXPECT_NE(getcwd(sz, sizeof(sz)), nullptr);
    return std::string("C:") + sz;
}

TEST(FsInit, UnixRootFromTheEnvironment)
{
    // A root comes out with an upper-case letter, forward slashes and no slash at its end, except
    // that a bare drive gains one: "d:" becomes "D:/". A value without a drive sets no root, and
    // the lookup of etc then reads "=".
    struct Case {
        std::string value, root, etc;
    } cases[] = {
        {"d:", "D:/", "D:/etc"},
        {"c:\\usr\\root\\", "C:/usr/root", "C:/usr/root\\etc"},
        {"e:/x//", "E:/x", "E:/x\\etc"},
        {"usr/root", "", "="},
        {"", "", "="},
    };
    for (const Case &c : cases) {
        os2test::ChildRun r = state({"UNIXROOT=" + c.value});
        EXPECT_EQ(r.result.codeResult, 0u) << c.value;
        EXPECT_EQ(field(r.out, "root"), c.root) << c.value;
        EXPECT_EQ(field(r.out, "unixroot_etc"), c.etc) << c.value;
        EXPECT_EQ(field(r.out, "cch"), "00000000") << "no chroot without UNIXROOT_CHROOTED";
    }
    // The limit is met from both sides: "C:/" and 225 letters make 228 characters and fail, while
    // 224 letters make 227 and pass.
    os2test::ChildRun r = state({"UNIXROOT=C:/" + std::string(225, 'a')});
    EXPECT_EQ(r.out, "") << "a root of 228 characters fails start-up";
    EXPECT_NE(r.result.codeResult, 0u);
    r = state({"UNIXROOT=C:/" + std::string(224, 'a')});
    EXPECT_EQ(field(r.out, "root").size(), 227u);
}

TEST(FsInit, ChrootInsideAndOutsideTheTree)
{
    std::string cwd = currentFolder();
    std::string parent = cwd.substr(0, cwd.rfind('/'));
    // The child's current folder is inside when the root is that folder, its parent or the whole
    // drive. The row with "x" appended guards the comparison: a root that differs from the folder
    // by one more character must not count as a match. UNIXROOT_OUTSIDE puts the process outside
    // even under a matching root.
    struct Case {
        std::vector<std::string> env;
        const char *intree;
    } cases[] = {
        {{"UNIXROOT=" + parent, "UNIXROOT_CHROOTED=1"}, "00000001"},
        {{"UNIXROOT=" + cwd, "UNIXROOT_CHROOTED=1"}, "00000001"},
        {{"UNIXROOT=C:", "UNIXROOT_CHROOTED=1"}, "00000001"},
        {{"UNIXROOT=" + cwd + "x", "UNIXROOT_CHROOTED=1"}, "00000000"},
        {{"UNIXROOT=D:/", "UNIXROOT_CHROOTED=1"}, "00000000"},
        {{"UNIXROOT=" + parent, "UNIXROOT_CHROOTED=1", "UNIXROOT_OUTSIDE=1"}, "00000000"},
    };
    for (const Case &c : cases) {
        os2test::ChildRun r = state(c.env);
        EXPECT_EQ(field(r.out, "intree"), c.intree) << c.env[0];
        // The chroot itself holds in the outside cases too; just the in-tree flag differs.
        EXPECT_NE(field(r.out, "cch"), "00000000") << c.env[0];
    }
}

TEST(FsInit, FoldersBehindTheAtRules)
{
    os2test::ChildRun r = state({});
    std::string drive = field(r.out, "sysdrive");
    // A letter and a colon: the expected paths below are built by appending to this.
    ASSERT_EQ(drive.size(), 2u);
    EXPECT_EQ(field(r.out, "sysroot"), drive + "/OS2");
    EXPECT_EQ(field(r.out, "tmp"), drive + "/TEMP");
    std::string exe = os2test::program("fs_state");
    std::string folder = field(r.out, "exec");
    std::string expected = "C:" + exe.substr(0, exe.rfind('/'));
    // Both paths are brought to backslashes first, so a mix of separators does not matter in the
    // comparison.
    for (char &c : expected)
        if (c == '/')
            c = '\\';
    for (char &c : folder)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(folder, expected);

    // TMP comes before TEMP and TEMP before TMPDIR, and a value that can't be used is passed over.
    // A slash at the end rules a value out, and so does its length: 3 + 256 = 259 characters are
    // too many, 3 + 255 = 258 are accepted.
    struct Case {
        std::vector<std::string> env;
        std::string tmp;
    } cases[] = {
        {{"TMP=D:/tmp"}, "D:/tmp"},
        {{"TMP=D:/tmp/"}, drive + "/TEMP"},
        {{"TMP=D:/" + std::string(256, 't'), "TEMP=E:/temp"}, "E:/temp"},
        {{"TMP=D:/" + std::string(255, 't'), "TEMP=E:/temp"}, "D:/" + std::string(255, 't')},
        {{"TEMP=E:/temp", "TMPDIR=F:/d"}, "E:/temp"},
        {{"TMPDIR=F:/d"}, "F:/d"},
    };
    for (const Case &c : cases) {
        r = state(c.env);
        EXPECT_EQ(field(r.out, "tmp"), c.tmp) << c.env[0].substr(0, 20);
    }
}

TEST(FsInit, UnixAttributeOverrides)
{
    // The result has one character per letter from A: "+" for on, "-" for off, "." for no
    // override. Later entries win, so "c-e,!d" turns on C to E and then D off, giving "+-+" from
    // the third place. Colons, blanks and a range written backwards are accepted.
    struct Case {
        const char *value, *eas;
    } cases[] = {
        {"c-e,!d", "..+-+....................."},
        {"C:-E:", "..+++....................."},
        {"e - c; a z", "+.+++....................+"},
        {"!a,b:", "-+........................"},
    };
    for (const Case &c : cases) {
        os2test::ChildRun r = state({std::string("LIBC_UNIX_EAS=") + c.value});
        EXPECT_EQ(field(r.out, "eas"), c.eas) << c.value;
    }
    // A digit, a range that does not end in a letter and a "!" with no letter after it each stop
    // the program at start-up; they are not skipped.
    for (const char *bad : {"1", "c-1", "!"}) {
        os2test::ChildRun r = state({std::string("LIBC_UNIX_EAS=") + bad});
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_NE(r.result.codeResult, 0u) << bad;
    }
}

TEST(FsInit, LargeFileCallsAndDriverNames)
{
    os2test::ChildRun r = state({});
    EXPECT_EQ(field(r.out, "lfs"), "00000001");
    EXPECT_EQ(field(r.out, "filesys"), "00000000");
    EXPECT_FALSE(field(r.out, "filesys_name").empty());
    // The field is printed in hexadecimal: 12 is 18, the usual mask 022 in octal.
    EXPECT_EQ(field(r.out, "umask"), "00000012");
}

TEST(FsInit, LargeFileCallsHidden)
{
    // The instance's module table takes the setting of the process that
    // sets it up: this one, with OS2_NO_LFS.
    char szObj[32];
    HMODULE hmod = 0;
    // This load has to come before state(): if the child were the first to set up the table, its
    // own setting would count.
    ASSERT_EQ(DosLoadModule(szObj, sizeof(szObj), "DOSCALLS", &hmod), NO_ERROR);
    PFN pfn;
    // Shows that the setting took hold in this process; without that, the child's 0 below would
    // not prove that the table is shared.
    ASSERT_NE(DosQueryProcAddr(hmod, 981, nullptr, &pfn), NO_ERROR);
    os2test::ChildRun r = state({});
    EXPECT_EQ(field(r.out, "lfs"), "00000000");
}

}  // namespace

namespace {

TEST(FsInit, AHookLibrarysRuleIsInForceAlsoInAForkedChild)
{
    std::string hooks = std::string("\"C:") + OS2_TEST_PRW_HOOK_DIR + "/prwhook.dll\"@init!pathrewrite";
    os2test::ChildRun r = diag::run("fs_state", "fork", {"LIBC_HOOK_DLLS=" + hooks});
    EXPECT_EQ(field(r.out, "data"), "C:/hooked/data\\x") << r.out;
    // The child gets the same answer as its parent, so the rule that the hook library added
    // outlives the fork.
    EXPECT_EQ(field(r.out, "child_data"), "C:/hooked/data\\x") << r.out;
    EXPECT_EQ(field(r.out, "reaped"), "00000001");
    // The same run without the hook finds no rule for this path, which ties the result above to
    // the library.
    os2test::ChildRun without = diag::run("fs_state", "fork", {});
    EXPECT_EQ(field(without.out, "data"), "=");
}

}  // namespace
