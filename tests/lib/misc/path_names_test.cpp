// _getext, _defext and _abspath through corvx0.dll's exports.
#include <gtest/gtest.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <os2/hostbridge.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern "C" {
char *_getext(const char *pszPath);
void _defext(char *pszPath, const char *pszExt);
int _abspath(char *pszDst, const char *pszSrc, int cbDst);
extern int __libc_gfNoUnix;
int *_errno(void);  // the library's errno, not the host's
}

namespace {

std::string cwd()
{
    char ach[1024];
    return getcwd(ach, sizeof(ach)) ? ach : "";
}

}  // namespace

TEST(PathNames, GetextFindsTheExtensionOfTheLastComponent)
{
    struct Case {
        const char *path;
        const char *ext;  // nullptr: none
    };
    for (const Case &c : {Case{"a.tar.gz", ".gz"}, Case{"dir.d/file", nullptr}, Case{"dir.d\\file", nullptr},
                          Case{".profile", nullptr}, Case{"x/.profile", nullptr}, Case{"x/.a.b", ".b"},
                          Case{"c:name.txt", ".txt"}, Case{"c:.x", nullptr}, Case{"name.", "."},
                          Case{"", nullptr}, Case{"a.b/", nullptr}}) {
        SCOPED_TRACE(c.path);
        const char *ext = _getext(c.path);
        if (!c.ext) {
            EXPECT_EQ(ext, nullptr);
        } else {
            ASSERT_NE(ext, nullptr);
            EXPECT_STREQ(ext, c.ext);
            EXPECT_GE(ext, c.path);
            EXPECT_LT(ext, c.path + strlen(c.path));
        }
    }
}

TEST(PathNames, DefextAddsAnExtensionOnlyToANameWithoutAnyDot)
{
    struct Case {
        const char *path, *want;
    };
    for (const Case &c : {Case{"prog", "prog.exe"}, Case{"dir.d/prog", "dir.d/prog.exe"}, Case{"prog.cmd", "prog.cmd"},
                          Case{".profile", ".profile"}, Case{"", ""}, Case{"dir/", "dir/"}, Case{"c:", "c:"},
                          Case{"c:prog", "c:prog.exe"}}) {
        SCOPED_TRACE(c.path);
        char buf[64];
        strcpy(buf, c.path);
        _defext(buf, "exe");
        EXPECT_STREQ(buf, c.want);
    }
}

// Drive D: is a scratch folder with the current directory \sub\dir; it is
// the current drive.
TEST(PathNames, AbspathFoldsAgainstItsRoot)
{
    std::string d = cwd() + "/d";
    mkdir(d.c_str(), 0777);
    mkdir((d + "/sub").c_str(), 0777);
    mkdir((d + "/sub/dir").c_str(), 0777);
    ASSERT_EQ(os2SetDrive(4, d.c_str(), "JFS"), NO_ERROR);
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("D:\\sub\\dir"), NO_ERROR);
    struct Case {
        const char *src, *want;
    } const aCases[] = {
        {"c:/a/./b/../c", "C:/a/c"},
        {"c:/..", "C:/"},
        {"c:/a/", "C:/a/"},
        {"c:\\a\\.", "C:/a"},
        {"c:/a/b/..", "C:/a"},
        {"c:///a//b", "C:/a/b"},
        {"//srv/shr/x/../..", "//srv/shr/"},
        {"\\\\srv\\shr\\x", "//srv/shr/x"},
        {"/pipe/x", "/PIPE/x"},
        {"\\PiPe\\x\\..\\..", "/PIPE/"},
        {"/dev/con", "/dev/con"},
        {"/dev/con/x", "D:/dev/con/x"},
        {"/a/../../b", "D:/b"},
        {"///a", "D:/a"},
        {"d:x/../y", "D:/sub/dir/y"},
        {"d:", "D:/sub/dir"},
        {"D:..", "D:/sub"},
        {"a/./b", "D:/sub/dir/a/b"},
        {"../../../..", "D:/"},
        {".", "D:/sub/dir"},
        {"x/", "D:/sub/dir/x/"},
    };
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.src);
        char ach[260];
        memset(ach, 'z', sizeof(ach));
        ASSERT_EQ(_abspath(ach, c.src, sizeof(ach)), 0) << *_errno();
        EXPECT_STREQ(ach, c.want);
    }

    // The room for the terminator is counted before anything is written.
    char ach[260];
    *_errno() = 0;
    EXPECT_EQ(_abspath(ach, "c:/x", 3), -1);
    EXPECT_EQ(*_errno(), ERANGE);
    EXPECT_EQ(_abspath(ach, "c:/x", 5), 0);
    EXPECT_STREQ(ach, "C:/x");
    *_errno() = 0;
    EXPECT_EQ(_abspath(ach, "", sizeof(ach)), -1);
    EXPECT_EQ(*_errno(), EINVAL);
    EXPECT_STREQ(ach, "");

    // A source inside the destination, longer than what it becomes.
    strcpy(ach, "zz/c:/a/b/../../c");
    EXPECT_EQ(_abspath(ach, ach + 3, sizeof(ach)), 0);
    EXPECT_STREQ(ach, "C:/c");

    // With Unix features off the separator written is '\'.
    __libc_gfNoUnix = 1;
    EXPECT_EQ(_abspath(ach, "c:/a/b", sizeof(ach)), 0);
    EXPECT_STREQ(ach, "C:\\a\\b");
    EXPECT_EQ(_abspath(ach, "x", sizeof(ach)), 0);
    EXPECT_STREQ(ach, "D:\\sub\\dir\\x");
    __libc_gfNoUnix = 0;
    DosSetCurrentDir("D:\\");
}
