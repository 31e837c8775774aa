// rename, unlink, remove and link through the library in this process, on
// a drive that keeps extended attributes, and against a program of the
// runtime that holds a file open denying everything.
#include <dirent.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ea_drive_test.h"

extern "C" {
// The two back-end calls return 0 or the negated error number. The _std_ calls below return -1 and
// leave the positive number in *_errno(), so the checks differ by layer.
int __libc_Back_fsRename(const char *pszPathOld, const char *pszPathNew);
int __libc_Back_fsUnlink(const char *pszPath);
int libc_rename(const char *, const char *) __asm__("_std_rename");
int libc_remove(const char *) __asm__("_std_remove");
int libc_link(const char *, const char *) __asm__("_std_link");
int *_errno(void);
extern int __libc_gfNoUnix;
}

namespace {

// Expected error numbers of the library, spelt out so that no check depends on the host's errno.h.
// Linux, for one, has 39 for ENOTEMPTY, not 66.
constexpr int kENOENT = 2, kEACCES = 13, kEEXIST = 17, kENOTDIR = 20, kEISDIR = 21, kENAMETOOLONG = 63,
              kENOTEMPTY = 66, kENOSYS = 78;

// The helpers reach the folder behind R: through the host's own calls, so a check sees what the
// library really left there and not what the library says about it.
class FsNames : public EaDriveTest {
protected:
    // The temporary stream closes at the end of the statement, so the data is in the file before
    // the next library call. An existing file is truncated.
    void write(const std::string &name, const std::string &data) { std::ofstream(host_ + "/" + name) << data; }
    std::string read(const std::string &name)
    {
        std::ifstream f(host_ + "/" + name);
        // A marker of its own keeps a missing file apart from an empty one, which reads as "".
        if (!f)
            return "<none>";
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // The host looks the name up exactly as spelt, so after a rename from "ro" to "RO" only the
    // second one exists.
    bool exists(const std::string &name)
    {
        struct stat st;
        return ::stat((host_ + "/" + name).c_str(), &st) == 0;
    }
    // A failed ASSERT leaves only this helper; the test records the failure but goes on.
    void mkdir(const std::string &name) { ASSERT_EQ(::mkdir((host_ + "/" + name).c_str(), 0777), 0); }
    void readOnly(const std::string &name) { ASSERT_EQ(chmod((host_ + "/" + name).c_str(), 0444), 0); }
    // Names in the folder that the replacement left behind.
    int asideNames()
    {
        int n = 0;
        DIR *d = opendir(host_.c_str());
        while (struct dirent *e = readdir(d))
            n += strncmp(e->d_name, ".rename-", 8) == 0;
        closedir(d);
        return n;
    }
};

TEST_F(FsNames, RenameReplacesWhatPosixReplaces)
{
    write("src", "new");
    write("ro", "old");
    readOnly("ro");
    // The old file is found as "ro" although "r:/RO" is asked for, and its read-only attribute
    // must not stop the replacement.
    EXPECT_EQ(__libc_Back_fsRename("R:/src", "r:/RO"), 0) << "onto a read-only file";
    EXPECT_EQ(read("RO"), "new") << "spelt as the new name was written";
    EXPECT_FALSE(exists("ro"));
    EXPECT_FALSE(exists("src"));

    mkdir("d1");
    write("d1/x", "x");
    mkdir("empty");
    EXPECT_EQ(__libc_Back_fsRename("R:/d1", "R:/empty"), 0) << "a folder onto an empty one";
    EXPECT_EQ(read("empty/x"), "x");
    mkdir("d2");
    // "empty" holds x since the rename above, so the same target that was accepted a moment ago is
    // now refused.
    EXPECT_EQ(__libc_Back_fsRename("R:/d2", "R:/empty"), -kENOTEMPTY);
    write("file", "kept");
    EXPECT_EQ(__libc_Back_fsRename("R:/d2", "R:/file"), -kENOTDIR);
    EXPECT_EQ(read("file"), "kept");
    EXPECT_EQ(__libc_Back_fsRename("R:/file", "R:/d2"), -kEISDIR);
    EXPECT_EQ(__libc_Back_fsRename("R:/file", "R:/file"), 0) << "onto itself";
    EXPECT_EQ(read("file"), "kept");
    // The name in the way is the source itself. Treating it as a file to replace would lose the
    // data, which the next read would show.
    EXPECT_EQ(__libc_Back_fsRename("R:/file", "R:/FILE"), 0) << "another case of one name";
    EXPECT_EQ(read("FILE"), "kept");
    EXPECT_EQ(__libc_Back_fsRename("R:/gone", "R:/x"), -kENOENT);
    EXPECT_EQ(__libc_Back_fsRename("", "R:/x"), -kENOENT);
    EXPECT_EQ(__libc_Back_fsRename("R:/FILE", ""), -kENOENT);
    // Counted after successes and refusals alike: neither may leave a set-aside name behind.
    EXPECT_EQ(asideNames(), 0);

    // A symbolic link moves itself.
    write("target", "t");
    // To the host this is an ordinary file; the attribute set next is what makes it a link for the
    // library.
    write("lnk", "target");
    ASSERT_EQ(eadrive::setAttribute("R:/lnk", "SYMLINK", EAT_ASCII, "target"), NO_ERROR);
    EXPECT_EQ(libc_rename("R:/lnk", "R:/moved"), 0);
    EXPECT_TRUE(exists("moved"));
    EXPECT_FALSE(exists("lnk"));
    EXPECT_EQ(read("target"), "t");

    // Without Unix features the paths are spelt with backslashes: the file
    // in the way still goes aside in its own folder.
    mkdir("sub");
    write("sub/a", "a");
    write("sub/b", "b");
    // The flag holds for the whole process, so it is put back right after the one call that needs
    // it.
    __libc_gfNoUnix = 1;
    EXPECT_EQ(__libc_Back_fsRename("R:\\sub\\a", "R:\\sub\\b"), 0);
    __libc_gfNoUnix = 0;
    EXPECT_EQ(read("sub/b"), "a");
    EXPECT_FALSE(exists("sub/a"));
}

TEST_F(FsNames, UnlinkAndRemove)
{
    write("plain", "p");
    EXPECT_EQ(__libc_Back_fsUnlink("R:/PLAIN"), 0);
    EXPECT_FALSE(exists("plain"));
    write("ro", "r");
    readOnly("ro");
    EXPECT_EQ(__libc_Back_fsUnlink("R:/ro"), 0) << "a read-only file";
    EXPECT_FALSE(exists("ro"));
    mkdir("dir");
    EXPECT_EQ(__libc_Back_fsUnlink("R:/dir"), -kEISDIR);
    // POSIX remove would take away an empty folder; this one refuses it with the same error as
    // unlink.
    EXPECT_EQ(libc_remove("R:/dir"), -1);
    EXPECT_EQ(*_errno(), kEISDIR);
    EXPECT_EQ(__libc_Back_fsUnlink("R:/gone"), -kENOENT);
    EXPECT_EQ(__libc_Back_fsUnlink(""), -kENOENT);
    write("r2", "x");
    EXPECT_EQ(libc_remove("R:/r2"), 0);
}

TEST_F(FsNames, LinkReportsWhatItWouldMeetFirst)
{
    write("a", "a");
    write("b", "b");
    // No row succeeds. With nothing in the way the answer is ENOSYS, and each other row has one
    // obstacle that must be reported instead. The last name is 3 + 257 = 260 characters long.
    struct Case {
        std::string oldPath, newPath;
        int err;
    } cases[] = {
        {"R:/a", "R:/new", kENOSYS},
        {"R:/a", "R:/b", kEEXIST},
        {"R:/gone", "R:/new", kENOENT},
        {"R:/a", "R:/" + std::string(257, 'n'), kENAMETOOLONG},
    };
    // The error number is cleared for each row, so one left by the row before cannot pass for this
    // one.
    for (const Case &c : cases) {
        *_errno() = 0;
        EXPECT_EQ(libc_link(c.oldPath.c_str(), c.newPath.c_str()), -1) << c.newPath;
        EXPECT_EQ(*_errno(), c.err) << c.newPath;
    }
}

TEST_F(FsNames, AHeldSourceLeavesTheTargetAlone)
{
    write("src", "source");
    write("dst", "target bytes");
    FileHolder holder("R:/src");
    // Without the hold the rename would simply succeed and the checks below would say nothing
    // about a busy source.
    ASSERT_TRUE(holder.held()) << holder.line();
    // Any error will do here; what counts is that the target keeps its bytes and its name.
    EXPECT_LT(__libc_Back_fsRename("R:/src", "R:/dst"), 0);
    EXPECT_EQ(read("dst"), "target bytes");
    EXPECT_EQ(read("src"), "source");
    EXPECT_EQ(asideNames(), 0);
    EXPECT_EQ(__libc_Back_fsUnlink("R:/src"), -kEACCES) << "an open file";
}

// With DELDIR naming a folder of the drive, a deleted file (a read-only one
// too) goes into that folder, from where the system's undelete brings it
// back; without DELDIR it is gone for good.
TEST_F(FsNames, DeldirKeepsDeletedFilesForRecovery)
{
    mkdir("DELETE");
    write("kept", "k");
    write("ro", "r");
    readOnly("ro");
    // An environment block is a run of strings, each ended by a zero, with one more zero at the
    // end. Both are appended by hand, since a string built from a literal stops at the first zero.
    const std::string withDeldir = std::string("DELDIR=R:\\DELETE,512") + '\0' + '\0';
    // DELDIR comes from the environment of the process that deletes, hence a child with a block of
    // its own. It prints one line for each path.
    os2test::ChildRun r = os2test::runChild("fs_state", "unlink R:/kept R:/ro", withDeldir.c_str());
    EXPECT_EQ(r.out, "unlink=00000000 00000000\nunlink=00000000 00000000\n") << r.err;
    EXPECT_FALSE(exists("kept"));
    EXPECT_FALSE(exists("ro"));
    EXPECT_EQ(read("DELETE/kept"), "k");
    EXPECT_EQ(read("DELETE/ro"), "r");

    // The DELETE folder still exists for this second run, so the last check shows that the folder
    // alone, without the variable, keeps nothing.
    write("gone", "g");
    const std::string without = std::string("PATH=C:\\") + '\0' + '\0';
    r = os2test::runChild("fs_state", "unlink R:/gone", without.c_str());
    EXPECT_EQ(r.out, "unlink=00000000 00000000\n") << r.err;
    EXPECT_FALSE(exists("gone"));
    EXPECT_FALSE(exists("DELETE/gone"));
}

}  // namespace
