// Directory operations in this process on R:, a drive that keeps extended
// attributes: mkdir with its Unix mode, rmdir, the current directory and
// drive, and chroot.
#include <os2.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "corvx0_files.h"
#include "ea_drive_test.h"

extern "C" {
int __libc_Back_fsDirCreate(const char *pszPath, unsigned Mode);
int __libc_Back_fsDirRemove(const char *pszPath);
int __libc_Back_fsDirCurrentGet(char *pszPath, size_t cchPath, char chDrive, int fFlags);
int __libc_Back_fsDirCurrentSet(const char *pszPath, int fDrive);
int __libc_Back_fsDirCurrentSetFH(int fh, int fDrive);
int __libc_Back_fsDirChangeRoot(const char *pszNewRoot);
int __libc_Back_fsDriveDefaultGet(char *pchDrive);
int __libc_Back_fsDriveDefaultSet(char chDrive);
int __libc_back_fsUnixAttribsGetMode(int hFile, const char *pszNativePath, unsigned *pMode);
int __libc_back_fsResolve(const char *pszUserPath, unsigned fFlags, char *pszNativePath, int *pfInUnixTree);
int libc_seteuid(unsigned) __asm__("_std_seteuid");
extern unsigned __libc_gfsUMask;
extern char __libc_gszUnixRoot[260];
extern unsigned __libc_gcchUnixRoot;
extern int __libc_gfInUnixTree;
}

namespace {

// The library's error numbers, which the calls below hand back negated. The host's own headers
// can't stand in for them: ENOTEMPTY is 66 here but 39 on Linux.
constexpr int kENOENT = 2, kEPERM = 1, kEEXIST = 17, kENOTDIR = 20, kERANGE = 34, kENOTEMPTY = 66;

class FsDirs : public EaDriveTest {
protected:
    // The Unix root belongs to the whole process, so a chroot left behind by one test would change
    // how the next one's paths resolve. Length, string and in-tree flag are cleared together
    // because they describe one state.
    void TearDown() override
    {
        __libc_gcchUnixRoot = 0;
        __libc_gszUnixRoot[0] = '\0';
        __libc_gfInUnixTree = 0;
    }
    // Gives the path, or a text such as "error -34" on failure, so that a failed comparison shows
    // the code. Drive 0 stands for the current drive; flag 1 drops the drive from the answer
    // ("/a") and flag 2 the leading slash as well ("a").
    std::string cwd(char chDrive = 0, int fFlags = 0)
    {
        char sz[260];
        int rc = __libc_Back_fsDirCurrentGet(sz, sizeof(sz), chDrive, fFlags);
        return rc == 0 ? std::string(sz) : "error " + std::to_string(rc);
    }
};

TEST_F(FsDirs, CreateAndRemove)
{
    unsigned uSaved = __libc_gfsUMask;
    // The mask takes the write bits of group and others: 0777 & ~022 is 0755, and with the
    // directory type bit the stored mode reads 040755. The old mask is put back straight after the
    // call because it is process-wide.
    __libc_gfsUMask = 022;
    EXPECT_EQ(__libc_Back_fsDirCreate("R:/made/", 0777), 0);
    __libc_gfsUMask = uSaved;
    unsigned mode = 0;
    EXPECT_EQ(__libc_back_fsUnixAttribsGetMode(-1, "R:/made", &mode), 0);
    EXPECT_EQ(mode, 040755u);
    // Names are compared without regard to case, so MADE collides with the existing made.
    EXPECT_EQ(__libc_Back_fsDirCreate("R:/MADE", 0777), -kEEXIST);
    EXPECT_EQ(__libc_Back_fsDirCreate("R:/missing/x", 0777), -kENOENT);

    // One file serves two refusals: it keeps its directory from being empty, and it is itself a
    // target that is no directory.
    std::ofstream(host_ + "/made/file") << "x";
    EXPECT_EQ(__libc_Back_fsDirRemove("R:/made"), -kENOTEMPTY);
    EXPECT_EQ(__libc_Back_fsDirRemove("R:/made/file"), -kENOTDIR);
    EXPECT_EQ(__libc_Back_fsDirRemove("R:/gone"), -kENOENT);
    remove((host_ + "/made/file").c_str());
    EXPECT_EQ(__libc_Back_fsDirRemove("r:/MADE/"), 0);
    // The host is asked directly, so the check does not rest on the library's own view of the
    // drive.
    struct stat st;
    EXPECT_NE(::stat((host_ + "/made").c_str(), &st), 0);
}

TEST_F(FsDirs, CurrentDirectoryAndDrive)
{
    ASSERT_EQ(::mkdir((host_ + "/a").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((host_ + "/b").c_str(), 0777), 0);
    // Drives count from A as 1, which makes 19 the letter S. The folder behind S: is also
    // reachable as R:/b.
    ASSERT_EQ(os2SetDrive(19, (host_ + "/b").c_str(), "HPFS"), NO_ERROR);    // S:
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("r:/A", 1), 0);
    char ch = 0;
    EXPECT_EQ(__libc_Back_fsDriveDefaultGet(&ch), 0);
    EXPECT_EQ(ch, 'R');
    // The answer carries the name as it is stored on the disk and an upper-case drive letter, not
    // the "r:/A" that was passed in.
    EXPECT_EQ(cwd(), "R:/a");
    EXPECT_EQ(cwd(0, 1), "/a");
    EXPECT_EQ(cwd(0, 2), "a");

    // Without fDrive the other drive's directory changes, not the drive.
    ASSERT_EQ(::mkdir((host_ + "/b/c").c_str(), 0777), 0);
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("S:/c", 0), 0);
    EXPECT_EQ(__libc_Back_fsDriveDefaultGet(&ch), 0);
    EXPECT_EQ(ch, 'R');
    EXPECT_EQ(cwd('s'), "S:/c");
    // A failed change must leave the old directory in force; the query after the switch to S:
    // still expects S:/c.
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("S:/c/missing", 1), -kENOENT);
    std::ofstream(host_ + "/file") << "x";
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("R:/file", 1), -kENOTDIR);

    EXPECT_EQ(__libc_Back_fsDriveDefaultSet('s'), 0);
    EXPECT_EQ(cwd(), "S:/c");
    EXPECT_EQ(__libc_Back_fsDriveDefaultSet('R'), 0);

    // The root of a drive takes four bytes.
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("R:/", 1), 0);
    // "R:/" is three characters and a terminator, so a size of 3 is refused with ERANGE and 4 just
    // fits.
    char sz[4];
    EXPECT_EQ(__libc_Back_fsDirCurrentGet(sz, 3, 0, 0), -kERANGE);
    EXPECT_EQ(__libc_Back_fsDirCurrentGet(sz, 4, 0, 0), 0);
    EXPECT_STREQ(sz, "R:/");

    // fchdir takes directories only.
    int fd = libc_open("R:/file", 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(__libc_Back_fsDirCurrentSetFH(fd, 1), -kENOTDIR);
    libc_close(fd);
}

TEST_F(FsDirs, ChangeRoot)
{
    ASSERT_EQ(::mkdir((host_ + "/root").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((host_ + "/root/sub").c_str(), 0777), 0);
    // In a program with the "/@unixroot" rule, the rule leads below the
    // new root (run while the test's own drive is still current).
    std::string env = std::string("UNIXROOT=R:/") + '\0' + '\0';
    // A child process takes this chroot, which leaves the root of the test process alone. The two
    // zeros in env end the string and then the whole environment block.
    os2test::ChildRun r = os2test::runChild("fs_state", "chroot R:/root", env.c_str());
    EXPECT_EQ(os2test::field(r.out, "chroot"), "00000000") << r.out << r.err;
    EXPECT_EQ(os2test::field(r.out, "resolved"), "R:/root/x") << r.out;

    // Standing in R:/, above the coming root, is what makes the in-tree flag 0 after the chroot.
    ASSERT_EQ(__libc_Back_fsDirCurrentSet("R:/", 1), 0);
    EXPECT_EQ(__libc_Back_fsDirChangeRoot("r:/ROOT"), 0);
    EXPECT_STREQ(__libc_gszUnixRoot, "R:/root");
    EXPECT_EQ(__libc_gfInUnixTree, 0) << "outside the new tree until a chdir";
    EXPECT_EQ(cwd(), "R:/");
    // "/" now means R:/root. Entering it sets the flag, and from then on the current directory is
    // reported without the root's prefix.
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("/", 0), 0);
    EXPECT_EQ(__libc_gfInUnixTree, 1);
    EXPECT_EQ(cwd(), "/");
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("sub", 0), 0);
    EXPECT_EQ(cwd(), "/sub");
    // The program itself moved out of the tree: the full path, and the
    // process is outside.
    ASSERT_EQ(DosSetCurrentDir("R:/"), NO_ERROR);
    // Keep this query ahead of the flag check: the directory was changed through OS/2 and not
    // through the library, so this is the first library call that can notice it.
    EXPECT_EQ(cwd(), "R:/");
    EXPECT_EQ(__libc_gfInUnixTree, 0);
    EXPECT_EQ(__libc_Back_fsDirCurrentSet("/sub", 0), 0);
    EXPECT_EQ(cwd(), "/sub");
    // R: is the current drive already; setting it again is still enough to get the full path back.
    EXPECT_EQ(__libc_Back_fsDriveDefaultSet('R'), 0);
    EXPECT_EQ(cwd(), "R:/root/sub") << "a drive change leaves the tree";

    // The target exists, so the refusal comes from the user id alone. The id goes back to 0 before
    // the last case, which expects ENOENT and not EPERM.
    ASSERT_EQ(libc_seteuid(100), 0);
    EXPECT_EQ(__libc_Back_fsDirChangeRoot("R:/root/sub"), -kEPERM);
    ASSERT_EQ(libc_seteuid(0), 0);
    EXPECT_EQ(__libc_Back_fsDirChangeRoot("R:/missing"), -kENOENT);
}

}  // namespace
