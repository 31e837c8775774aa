// Path resolution in this process over one fixture tree on a drive that
// keeps extended attributes: case fix-up, "." and "..", symbolic links
// written as SYMLINK attributes, the flags, the limits, pipe, device and
// UNC names, a chroot, Unix features off, and the realpath back end.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "ea_drive_test.h"

extern "C" {
// Returns 0 or a negated error number. The path goes to a buffer of 260 bytes, and the last
// argument tells whether the path was resolved inside the chroot tree.
int __libc_back_fsResolve(const char *pszUserPath, unsigned fFlags, char *pszNativePath, int *pfInUnixTree);
int __libc_Back_fsPathResolve(const char *pszPath, char *pszBuf, unsigned cchBuf, unsigned fFlags);
int __libc_back_fsNativeSymlinkRead(const char *pszNativePath, char *pachBuf, unsigned cchBuf);
unsigned fsCleanPath(char *pszPath, unsigned fFlags, unsigned *pfFlags);
extern char __libc_gszUnixRoot[260];
extern unsigned __libc_gcchUnixRoot;
extern int __libc_gfInUnixTree;
extern int __libc_gfNoUnix;
}

namespace {

constexpr int kENOENT = 2, kEINVAL = 22, kERANGE = 34, kENOTDIR = 20, kELOOP = 62, kENAMETOOLONG = 63,
              kEFTYPE = 79;

void setAttribute(const std::string &path, const std::string &name, unsigned short usType, const std::string &data)
{
    ASSERT_EQ(eadrive::setAttribute(path, name, usType, data), NO_ERROR) << path;
}

void makeFile(const std::string &hostPath)
{
    std::ofstream(hostPath) << "x";
}

// A symbolic link: a file with the SYMLINK attribute.
void makeLink(const std::string &osPath, const std::string &hostPath, const std::string &target)
{
    // The file comes first, because the attribute is attached to an existing file. The same file
    // is named twice, once as the library sees it and once as the host does.
    makeFile(hostPath);
    setAttribute(osPath, "SYMLINK", EAT_ASCII, target);
}

// The path is empty whenever rc is not 0, so a failed call never shows leftover buffer contents.
struct Result {
    int rc;
    std::string path;
    int fInUnixTree;
};

Result resolve(const char *pszPath, unsigned fFlags)
{
    char sz[260];
    // The filler keeps a call that succeeds without writing a path from passing, and the -1 below
    // does the same for the flag, which must come back as 0 or 1.
    memset(sz, '#', sizeof(sz));
    int fIn = -1;
    int rc = __libc_back_fsResolve(pszPath, fFlags, sz, &fIn);
    return {rc, rc == 0 ? std::string(sz) : std::string(), fIn};
}

class FsResolve : public EaDriveTest {
protected:
    void SetUp() override
    {
        EaDriveTest::SetUp();
        // Parents stand before their children, since mkdir makes one level at a time.
        for (const char *dir : {"/Tree", "/Tree/Dir", "/Tree/Dir/Sub", "/Tree/Dir/Other"})
            ASSERT_EQ(mkdir((host_ + dir).c_str(), 0777), 0);
        makeFile(host_ + "/Tree/Dir/Sub/File.txt");
        // Names in mixed case make the case fix-up visible: "MIXED.c" has to come back as
        // "Mixed.C".
        makeFile(host_ + "/Tree/Mixed.C");
        link("Dir/up", "../Dir/Sub");           // relative, climbing, mid-path
        link("abs", "/Tree/Dir");               // root-relative
        link("drv", "R:/Tree/Dir/Sub");         // a drive path
        // Without a chroot this would lead to R:/Dir, which does not exist; with the root at
        // R:/Tree it leads to R:/Tree/Dir.
        link("absu", "/Dir");                   // root-relative under the chroot below
        // A chain of eight links to Dir, and one more in front.
        for (int i = 1; i <= 8; i++)
            link("l" + std::to_string(i), i == 8 ? "Dir" : "l" + std::to_string(i + 1));
        link("l0", "l1");
        makeFile(host_ + "/Tree/badbin");
        // The text would be a good target, so only the attribute's type can make this link
        // malformed.
        setAttribute("R:/Tree/badbin", "SYMLINK", EAT_BINARY, "Dir");
        makeFile(host_ + "/Tree/badempty");
        setAttribute("R:/Tree/badempty", "SYMLINK", EAT_ASCII, "");
        makeFile(host_ + "/Tree/other");
        // An attribute of another name leaves the file an ordinary one, which resolves to itself.
        setAttribute("R:/Tree/other", "COMMENT", EAT_ASCII, "not a link");
        // Drives count from A = 1, so 18 is R:. Together with the current directory this makes
        // "dir" mean R:/Tree/Dir. It comes last, when the folder exists.
        ASSERT_EQ(DosSetDefaultDisk(18), NO_ERROR);
        ASSERT_EQ(DosSetCurrentDir("R:\\Tree"), NO_ERROR);
    }
    void TearDown() override
    {
        // These globals belong to the process, not to the fixture; left set, they would put the
        // next test under a chroot or turn its Unix features off.
        __libc_gcchUnixRoot = 0;
        __libc_gszUnixRoot[0] = '\0';
        __libc_gfInUnixTree = 0;
        __libc_gfNoUnix = 0;
    }
    void link(const std::string &name, const std::string &target)
    {
        makeLink("R:/Tree/" + name, host_ + "/Tree/" + name, target);
    }
    // The library keeps the root's length beside its text, so the two have to be set together and
    // agree. A root that ends in a slash, such as "S:/", counts it: length 3.
    void chroot(const char *pszRoot)
    {
        strcpy(__libc_gszUnixRoot, pszRoot);
        __libc_gcchUnixRoot = unsigned(strlen(pszRoot));
        __libc_gfInUnixTree = 1;
    }
};

// rc is negated as the library returns it. The result may be null only where rc is an error, since
// it is then not read.
struct Case {
    const char *path;
    unsigned flags;
    int rc;
    const char *result;
};

// One flag value serves a whole table, so cases inside and outside the chroot tree need separate
// calls. Path and flag are compared only on success.
void expectCases(const std::vector<Case> &cases, int fInUnixTree)
{
    for (const Case &c : cases) {
        Result r = resolve(c.path, c.flags);
        EXPECT_EQ(r.rc, c.rc) << c.path << " flags " << std::hex << c.flags;
        if (c.rc == 0) {
            EXPECT_EQ(r.path, c.result) << c.path << " flags " << std::hex << c.flags;
            EXPECT_EQ(r.fInUnixTree, fInUnixTree) << c.path;
        }
    }
}

// The rows show what the flag bits do. 0x91 follows a link in last place and 0x92 stops at it,
// unless a trailing slash demands a folder. Adding 0x08, as in 0x99, lets the last name be
// missing, but not a folder before it. Dropping 0x80, as in 0x11, demands a folder without any
// slash.
TEST_F(FsResolve, TheFixtureTree)
{
    // Links are followed before ".." is applied. "drv/../Other" first becomes
    // R:/Tree/Dir/Sub/../Other and then R:/Tree/Dir/Other; cutting "drv/.." out of the text would
    // end at R:/Tree/other, a file that exists. A relative link starts from its own folder:
    // "Dir/up" gives R:/Tree/Dir/../Dir/Sub. At a root ".." stays where it is.
    expectCases(
        {
            // Case, separators, "." and "..".
            {"r:\\tree\\DIR\\sub\\..\\SUB\\.\\file.TXT", 0x91, 0, "R:/Tree/Dir/Sub/File.txt"},
            {"dir//sub/../..", 0x91, 0, "R:/Tree"},
            {"dir/sub/../../..", 0x91, 0, "R:/"},
            {"/..", 0x91, 0, "R:/"},
            {"/../tree", 0x91, 0, "R:/Tree"},
            {"/", 0x91, 0, "R:/"},
            {"R:", 0x91, 0, "R:/Tree"},
            {"r:dir", 0x91, 0, "R:/Tree/Dir"},
            {"MIXED.c", 0x91, 0, "R:/Tree/Mixed.C"},
            // Without 0x01 and 0x02 the last name is not looked at.
            {"dir/ANY", 0, 0, "R:/Tree/Dir/ANY"},
            {"nowhere/ANY", 0, -kENOENT, nullptr},
            // Links: relative mid-path, root-relative, to a drive path.
            {"Dir/up/file.txt", 0x91, 0, "R:/Tree/Dir/Sub/File.txt"},
            {"abs/sub/File.txt", 0x91, 0, "R:/Tree/Dir/Sub/File.txt"},
            {"drv/file.txt", 0x91, 0, "R:/Tree/Dir/Sub/File.txt"},
            {"drv/../Other", 0x91, 0, "R:/Tree/Dir/Other"},
            {"drv", 0x91, 0, "R:/Tree/Dir/Sub"},
            {"drv", 0x92, 0, "R:/Tree/drv"},
            {"drv/", 0x92, 0, "R:/Tree/Dir/Sub"},
            {"drv", 0x90, 0, "R:/Tree/drv"},
            {"other", 0x91, 0, "R:/Tree/other"},
            // Budget: eight links resolve, nine do not.
            {"l1", 0x91, 0, "R:/Tree/Dir"},
            {"l1/Sub", 0x91, 0, "R:/Tree/Dir/Sub"},
            {"l0", 0x91, -kELOOP, nullptr},
            {"l0", 0x92, 0, "R:/Tree/l0"},
            // Directories demanded.
            {"Mixed.C/", 0x91, -kENOTDIR, nullptr},
            {"Mixed.C/x", 0x99, -kENOTDIR, nullptr},
            {"Mixed.C", 0x11, -kENOTDIR, nullptr},
            {"Dir/", 0x91, 0, "R:/Tree/Dir"},
            // New names.
            {"Dir/NewName", 0x99, 0, "R:/Tree/Dir/NewName"},
            {"Dir/NewName", 0x91, -kENOENT, nullptr},
            {"Missing/NewName", 0x99, -kENOENT, nullptr},
            // Wildcards.
            {"Di*", 0x91, -kENOENT, nullptr},
            {"D?r/Sub", 0x91, -kENOENT, nullptr},
            // Malformed links.
            {"badbin", 0x91, -kEFTYPE, nullptr},
            {"badempty/x", 0x91, -kEFTYPE, nullptr},
            {"badbin", 0x92, 0, "R:/Tree/badbin"},
            // Pipes, devices and UNC names are not looked up.
            {"/pipe//Some\\Name", 0x91, 0, "/pipe/Some/Name"},
            {"\\DEV\\NUL", 0x91, 0, "/DEV/NUL"},
            {"//server/share", 0x91, 0, "//SERVER/SHARE"},
            {"//server", 0x91, -kENOENT, nullptr},
            {"//server/", 0x91, -kENOENT, nullptr},
            {"//server/share/..", 0x91, 0, "//SERVER/SHARE"},
            {"//server/share/../x", 0, 0, "//SERVER/SHARE/x"},
            // Refused forms.
            {"/:x", 0x91, -kENOENT, nullptr},
            {"1:/x", 0x91, -kENOENT, nullptr},
        },
        0);
    // The probe reads a link's target and stops at the buffer's end.
    char ach[16];
    // The count is the whole result: the 15 characters are compared by length, without relying on
    // a terminator.
    EXPECT_EQ(__libc_back_fsNativeSymlinkRead("R:/Tree/drv", ach, sizeof(ach)), 15);
    EXPECT_EQ(std::string(ach, 15), "R:/Tree/Dir/Sub");
    // A short buffer is not an error here: the target is cut to four characters and the count says
    // four.
    EXPECT_EQ(__libc_back_fsNativeSymlinkRead("R:/Tree/drv", ach, 4), 4);
    EXPECT_EQ(std::string(ach, 4), "R:/T");
    // The errors separate three cases: EINVAL for a file that is no link, EFTYPE for a link with a
    // bad attribute, ENOENT for no file at all.
    EXPECT_EQ(__libc_back_fsNativeSymlinkRead("R:/Tree/Mixed.C", ach, sizeof(ach)), -kEINVAL);
    EXPECT_EQ(__libc_back_fsNativeSymlinkRead("R:/Tree/other", ach, sizeof(ach)), -kEINVAL);
    EXPECT_EQ(__libc_back_fsNativeSymlinkRead("R:/Tree/badbin", ach, sizeof(ach)), -kEFTYPE);
    EXPECT_EQ(__libc_back_fsNativeSymlinkRead("R:/Tree/badempty", ach, sizeof(ach)), -kEFTYPE);
    EXPECT_EQ(__libc_back_fsNativeSymlinkRead("R:/Tree/gone", ach, sizeof(ach)), -kENOENT);
}

TEST_F(FsResolve, NullAndEmptyPaths)
{
    char sz[260] = "junk";
    int fIn = -1;
    // A failed call still writes both outputs, an empty path and flag 0, so a caller never goes on
    // with old contents.
    EXPECT_EQ(__libc_back_fsResolve(nullptr, 0x91, sz, &fIn), -kEINVAL);
    EXPECT_EQ(sz[0], '\0');
    EXPECT_EQ(fIn, 0);
    // Both are spoilt again, or the second call could pass on what the first one wrote.
    strcpy(sz, "junk");
    fIn = -1;
    EXPECT_EQ(__libc_back_fsResolve("", 0x91, sz, &fIn), -kENOENT);
    EXPECT_EQ(sz[0], '\0');
    EXPECT_EQ(fIn, 0);
    // The flag pointer is optional.
    EXPECT_EQ(__libc_back_fsResolve("Dir", 0x91, sz, nullptr), 0);
}

TEST_F(FsResolve, NameLengthLimits)
{
    std::string p = "R:/Tree/" + std::string(250, 'n');                   // 258 characters
    EXPECT_EQ(resolve(p.c_str(), 0x99).rc, 0) << "258 characters";
    // A path with a drive may have 258 characters, one less than the 260-byte buffer could hold
    // beside its terminator.
    EXPECT_EQ(resolve((p + "n").c_str(), 0x99).rc, -kENAMETOOLONG) << "259 characters";
    // Root-relative without a chroot: the drive goes in front.
    std::string q = "/Tree/" + std::string(251, 'n');                     // 257 characters
    // With "R:" in front the result has 259 characters, which with the terminator fill the buffer
    // exactly. This form therefore allows a longer result than a path written with its drive.
    EXPECT_EQ(resolve(q.c_str(), 0x99).rc, 0) << "257 characters";
    EXPECT_EQ(resolve((q + "n").c_str(), 0x99).rc, -kENAMETOOLONG) << "258 characters";
    // Relative: "R:/Tree/" goes in front.
    std::string rel(250, 'n');
    // 8 + 250 = 258 characters, the same limit as for the full path above; one more is refused.
    EXPECT_EQ(resolve(rel.c_str(), 0x99).rc, 0);
    EXPECT_EQ(resolve((rel + "n").c_str(), 0x99).rc, -kENAMETOOLONG);
    // A relative link whose text would not fit in place of its name.
    // "R:/Tree/Dir/fitlink" is 19 characters; with the text at most 257.
    link("Dir/fitlink", std::string(238, 'l'));
    // 19 + 238 = 257 is just allowed. ENOENT proves that the text was accepted and looked up.
    EXPECT_EQ(resolve("Dir/fitlink", 0x91).rc, -kENOENT) << "fits, then found missing";
    // The text is the same but the link's own name is one character longer: 20 + 238 = 258, one
    // too many.
    link("Dir/longlink", std::string(238, 'l'));
    EXPECT_EQ(resolve("Dir/longlink", 0x91).rc, -kENAMETOOLONG);
}

TEST_F(FsResolve, UnderAChroot)
{
    // From here "/" means R:/Tree. "/Tree" therefore looks for R:/Tree/Tree and fails, and ".."
    // cannot climb above R:/Tree, not even from a relative path, which reached R:/ without the
    // chroot.
    chroot("R:/Tree");
    expectCases(
        {
            {"/", 0x91, 0, "R:/Tree"},
            {"/..", 0x91, 0, "R:/Tree"},
            {"/dir/../../..", 0x91, 0, "R:/Tree"},
            {"/dir/SUB", 0x91, 0, "R:/Tree/Dir/Sub"},
            {"/absu/Sub", 0x91, 0, "R:/Tree/Dir/Sub"},
            {"/Tree", 0x91, -kENOENT, nullptr},
            {"dir/sub/../../..", 0x91, 0, "R:/Tree"},
        },
        1);
    // The flag tells how the path was reached, not where it ends. A drive path, given directly or
    // through the link "drv", counts as outside although the same folder lies in the tree.
    expectCases({{"R:/Tree/Dir", 0x91, 0, "R:/Tree/Dir"}, {"drv", 0x91, 0, "R:/Tree/Dir/Sub"}}, 0);

    // The realpath back end shows the path inside the tree.
    char sz[260];
    // By these rows the path is shown as seen from inside the tree unless 0x0010 asks for the
    // native one, and 0x0001 lets the last name be missing. A path given with its drive keeps it.
    struct PathCase {
        const char *path;
        unsigned flags;
        int rc;
        const char *result;
    } paths[] = {
        {"/", 0, 0, "/"},
        {"/dir/sub", 0, 0, "/Dir/Sub"},
        {"/dir/sub", 0x0010, 0, "R:/Tree/Dir/Sub"},
        {"/dir/sub", 0x8000, 0, "/Dir/Sub"},
        {"/dir/NewName", 0, -kENOENT, nullptr},
        {"/dir/NewName", 0x0001, 0, "/Dir/NewName"},
        {"R:/Tree/Dir/Sub", 0, 0, "R:/Tree/Dir/Sub"},
    };
    for (const PathCase &c : paths) {
        EXPECT_EQ(__libc_Back_fsPathResolve(c.path, sz, sizeof(sz), c.flags), c.rc) << c.path << " " << c.flags;
        if (c.rc == 0)
            EXPECT_STREQ(sz, c.result) << c.path << " " << c.flags;
    }
    // The same call passes above with 260 bytes. With 0x8000 the size of the buffer itself is
    // checked, so 259 is refused although the result needs only nine.
    EXPECT_EQ(__libc_Back_fsPathResolve("/dir/sub", sz, 259, 0x8000), -kEINVAL);
    // "/Dir/Sub" takes nine bytes: they fit exactly, eight do not.
    EXPECT_EQ(__libc_Back_fsPathResolve("/dir/sub", sz, 9, 0), 0);
    EXPECT_STREQ(sz, "/Dir/Sub");
    EXPECT_EQ(__libc_Back_fsPathResolve("/dir/sub", sz, 8, 0), -kERANGE);
}

TEST_F(FsResolve, UnderAChrootToADriveRoot)
{
    // Drive 19 is S:, and its root is the folder that R: shows as R:/Tree.
    ASSERT_EQ(os2SetDrive(19, (host_ + "/Tree").c_str(), "HPFS"), NO_ERROR);    // S:
    // This root ends in a slash, unlike "R:/Tree". Taking its three characters off "S:/Dir/Sub"
    // would leave "Dir/Sub", so the slash has to stay in the path shown.
    chroot("S:/");
    expectCases({{"/", 0x91, 0, "S:/"}, {"/dir/sub", 0x91, 0, "S:/Dir/Sub"}, {"/..", 0x91, 0, "S:/"}}, 1);
    char sz[260];
    EXPECT_EQ(__libc_Back_fsPathResolve("/dir/sub", sz, sizeof(sz), 0), 0);
    EXPECT_STREQ(sz, "/Dir/Sub");
    EXPECT_EQ(__libc_Back_fsPathResolve("/", sz, sizeof(sz), 0), 0);
    EXPECT_STREQ(sz, "/");
}

TEST_F(FsResolve, UnixFeaturesOff)
{
    __libc_gfNoUnix = 1;
    // Nothing is looked up: a path that does not exist resolves, and case, the trailing separator
    // and a missing drive stay as written. Only the slashes are turned round.
    expectCases(
        {
            {"/nowhere/at/all", 0x91, 0, "\\nowhere\\at\\all"},
            {"r:/tree/dir/", 0x91, 0, "r:\\tree\\dir\\"},
        },
        0);
    // 200 + 1 + 58 = 259 characters. No drive or folder is put in front, so the given text alone
    // has to fit into 260 bytes with its terminator.
    std::string p = std::string(200, 'n') + "/" + std::string(58, 'n');    // 259 characters
    EXPECT_EQ(resolve(p.c_str(), 0x91).rc, 0);
    EXPECT_EQ(resolve((p + "n").c_str(), 0x91).rc, -kENAMETOOLONG);
}

TEST(FsCleanPath, SeparatorsDotsAndTrailingSlashes)
{
    // A "." goes away but ".." stays for the resolver. A trailing slash is cut only with 0x10 set,
    // and the demand for a folder moves into the flags: 0x80 is cleared and 0x02 becomes 0x01, so
    // 0x92 turns into 0x11. That is why "drv/" above follows its link. The slash of a root stays
    // and changes no flag.
    struct Case {
        const char *in;
        unsigned flags;
        const char *out;
        unsigned flagsAfter;
    } cases[] = {
        {"\\\\server\\share\\\\x", 0x91, "//server/share/x", 0x91},
        {"///x", 0x91, "/x", 0x91},
        {"//", 0x91, "/", 0x91},
        {"C:/./a/./b/.", 0x01, "C:/a/b/", 0x01},
        {"C:/./a/./b/.", 0x91, "C:/a/b", 0x11},
        {"C:/a/..x/.y/../", 0x92, "C:/a/..x/.y/..", 0x11},
        {"C:/a/", 0x90, "C:/a", 0x10},
        {"C:/", 0x91, "C:/", 0x91},
        {"/", 0x91, "/", 0x91},
    };
    for (const Case &c : cases) {
        // The path is cleaned in place, so each row needs a writable copy.
        char sz[64];
        strcpy(sz, c.in);
        unsigned f = c.flags;
        EXPECT_EQ(fsCleanPath(sz, c.flags, &f), strlen(c.out)) << c.in;
        EXPECT_STREQ(sz, c.out) << c.in;
        EXPECT_EQ(f, c.flagsAfter) << c.in;
    }
}

}  // namespace
