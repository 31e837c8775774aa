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
// Drives the library's path-name calls through its exports, with tables of input and expected text
// and further checks on returned pointers, errno and results cut to a fixed length. _abspath
// depends on state of the process, so its test first sets up drive D:, makes it current and gives
// it a directory, and at the end resets the separator switch and that directory. Errors are read
// through _errno, since the library keeps an errno of its own.
char *_getext(const char *pszPath);
void _defext(char *pszPath, const char *pszExt);
int _abspath(char *pszDst, const char *pszSrc, int cbDst);
char *corvx0_basename(const char *pszPath) __asm__("basename");
char *corvx0_dirname(const char *pszPath) __asm__("dirname");
void _splitpath(const char *pszPath, char *pszDrive, char *pszDir, char *pszName, char *pszExt);
void _makepath(char *pszDst, const char *pszDrive, const char *pszDir, const char *pszName, const char *pszExt);
char *_getname(const char *pszPath);
char *_getext2(const char *pszPath);
void _remext(char *pszPath);
char _fngetdrive(const char *pszPath);
int _fnisabs(const char *pszPath);
int _fnisrel(const char *pszPath);
char *_fnslashify(char *pszPath);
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
    // A dot that begins the last name starts no extension, so '.profile' and 'c:.x' have none,
    // while 'x/.a.b' has '.b' and 'name.' has just the dot.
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
            // The result must point into the path passed in, before its terminator; a copy with
            // the right text would fail here.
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
    // Here a leading dot does count: '.profile' stays as it is though _getext finds no extension
    // in it. A path ending in a separator or a drive has no name to extend and stays too.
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
    // Drives are numbered from 1 for A:, so 4 is D:. It is set up before it becomes the default
    // and gets a current directory.
    ASSERT_EQ(os2SetDrive(4, d.c_str(), "JFS"), NO_ERROR);
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("D:\\sub\\dir"), NO_ERROR);
    // Going up stops at the root, which depends on the path: 'C:/' for a drive, '//srv/shr/' for a
    // share, '/PIPE/' for pipes. 'd:x/../y' starts from D:'s current directory /sub/dir, and x
    // folds away, leaving 'D:/sub/dir/y'. '/dev/con' gets no drive, but '/dev/con/x' is an
    // ordinary path on D:.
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
        // With the buffer filled, a missing terminator shows as 'z's behind the result.
        memset(ach, 'z', sizeof(ach));
        ASSERT_EQ(_abspath(ach, c.src, sizeof(ach)), 0) << *_errno();
        EXPECT_STREQ(ach, c.want);
    }

    // The room for the terminator is counted before anything is written.
    char ach[260];
    *_errno() = 0;
    EXPECT_EQ(_abspath(ach, "c:/x", 3), -1);
    EXPECT_EQ(*_errno(), ERANGE);
    // 'C:/x' is four characters and a terminator, so 5 is exactly enough.
    EXPECT_EQ(_abspath(ach, "c:/x", 5), 0);
    EXPECT_STREQ(ach, "C:/x");
    *_errno() = 0;
    EXPECT_EQ(_abspath(ach, "", sizeof(ach)), -1);
    EXPECT_EQ(*_errno(), EINVAL);
    EXPECT_STREQ(ach, "");

    // A source inside the destination, longer than what it becomes.
    strcpy(ach, "zz/c:/a/b/../../c");
    // The source starts three bytes into the buffer that receives the result, so the call must not
    // overwrite what it has yet to read.
    EXPECT_EQ(_abspath(ach, ach + 3, sizeof(ach)), 0);
    EXPECT_STREQ(ach, "C:/c");

    // With Unix features off the separator written is '\'.
    __libc_gfNoUnix = 1;
    EXPECT_EQ(_abspath(ach, "c:/a/b", sizeof(ach)), 0);
    EXPECT_STREQ(ach, "C:\\a\\b");
    EXPECT_EQ(_abspath(ach, "x", sizeof(ach)), 0);
    EXPECT_STREQ(ach, "D:\\sub\\dir\\x");
    // The switch is global to the library; left at 1 it would make later calls in this process
    // write backslashes.
    __libc_gfNoUnix = 0;
    DosSetCurrentDir("D:\\");
}

TEST(PathNames, BasenameAndDirname)
{
    struct Case {
        const char *path, *base, *dir;
    };
    // Separators at the end are ignored, but a root is its own base and directory: '/' gives '/'
    // twice and 'c:/' gives 'c:/' twice. A bare name has '.' as its directory.
    for (const Case &c : {Case{"/usr/lib/", "lib", "/usr"}, Case{"/usr/lib", "lib", "/usr"}, Case{"usr", "usr", "."},
                          Case{"", ".", "."}, Case{"/", "/", "/"}, Case{"//", "/", "/"}, Case{"/usr", "usr", "/"},
                          Case{"c:foo", "foo", "c:"}, Case{"c:/foo", "foo", "c:/"}, Case{"c:", "c:", "c:"},
                          Case{"c:/", "c:/", "c:/"}, Case{"c:\\a\\b\\", "b", "c:\\a"}, Case{"a//b//", "b", "a"},
                          Case{"//srv/share", "share", "//srv"}}) {
        SCOPED_TRACE(c.path);
        const char *b = corvx0_basename(c.path);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b, c.base);
        const char *d = corvx0_dirname(c.path);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d, c.dir);
    }
    EXPECT_STREQ(corvx0_basename(nullptr), ".");
    EXPECT_STREQ(corvx0_dirname(nullptr), ".");
    std::string longName = "/" + std::string(300, 'n');
    *_errno() = 0;
    // A result too long to return gives null and errno 63: here a name of 300 characters, below a
    // directory of 300.
    EXPECT_EQ(corvx0_basename(longName.c_str()), nullptr);
    EXPECT_EQ(*_errno(), 63);
    std::string longDir = std::string(300, 'd') + "/x";
    EXPECT_EQ(corvx0_dirname(longDir.c_str()), nullptr);
    EXPECT_EQ(*_errno(), 63);
}

TEST(PathNames, SplitAndMakePaths)
{
    struct Split {
        const char *path, *drive, *dir, *name, *ext;
    };
    // The drive keeps its colon and the directory its last separator. Unlike _getext, _splitpath
    // takes a leading dot as the start of an extension, so '.profile' has an empty name.
    for (const Split &c : {Split{"c:\\a\\b.tar.gz", "c:", "\\a\\", "b.tar", ".gz"}, Split{"a/b", "", "a/", "b", ""},
                           Split{".profile", "", "", "", ".profile"}, Split{"x.d/y", "", "x.d/", "y", ""},
                           Split{"", "", "", "", ""}}) {
        SCOPED_TRACE(c.path);
        char drive[256], dir[256], name[256], ext[256];
        _splitpath(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(ext, c.ext);
        _splitpath(c.path, nullptr, nullptr, nullptr, nullptr);
    }
    std::string longName(300, 'n');
    char name[256];
    _splitpath(longName.c_str(), nullptr, nullptr, name, nullptr);
    // The 300 characters are cut to 255, which with the terminator fill the 256 bytes; no size is
    // passed, so the caller must provide that much room.
    EXPECT_EQ(strlen(name), 255u);

    struct Make {
        const char *drive, *dir, *name, *ext, *want;
    };
    // Missing punctuation is added: a colon after the drive, a dot before the extension, and a
    // separator of the kind the directory uses, as in 'a\b\x.txt' and 'c:a/b/x.txt'. Null and
    // empty parts add nothing.
    for (const Make &c : {Make{nullptr, "a\\b", "x", "txt", "a\\b\\x.txt"}, Make{"c", "a/b", "x", ".txt", "c:a/b/x.txt"},
                          Make{"d:", "/", "x", nullptr, "d:/x"}, Make{"", "", "x", "", "x"},
                          Make{nullptr, nullptr, nullptr, "c", ".c"}}) {
        SCOPED_TRACE(c.want);
        char out[260];
        _makepath(out, c.drive, c.dir, c.name, c.ext);
        EXPECT_STREQ(out, c.want);
    }
    char out[260];
    _makepath(out, nullptr, longName.c_str(), nullptr, nullptr);
    EXPECT_EQ(strlen(out), 259u);
}

TEST(PathNames, NamesExtensionsDrivesAndSeparators)
{
    const char *path = "c:/dir.d/name.tar.gz";
    EXPECT_STREQ(_getname(path), "name.tar.gz");
    EXPECT_STREQ(_getname("c:x"), "x");
    EXPECT_STREQ(_getext2(path), ".gz");
    const char *noExt = "dir.d/.profile";
    // Without an extension _getext2 returns the address of the terminator, where _getext returns
    // null.
    EXPECT_EQ(_getext2(noExt), noExt + strlen(noExt));
    char buf[64];
    strcpy(buf, path);
    _remext(buf);
    EXPECT_STREQ(buf, "c:/dir.d/name.tar");
    strcpy(buf, noExt);
    _remext(buf);
    EXPECT_STREQ(buf, noExt);
    EXPECT_EQ(_fngetdrive("c:x"), 'C');
    EXPECT_EQ(_fngetdrive("Z:/"), 'Z');
    EXPECT_EQ(_fngetdrive("/x"), 0);
    EXPECT_EQ(_fngetdrive("1:x"), 0);
    struct Kind {
        const char *path;
        int abs, rel;
    };
    // The two are not opposites: 'c:a' depends on its drive's current directory and is neither
    // absolute nor relative, while the empty path counts as relative.
    for (const Kind &k : {Kind{"/a", 1, 0}, Kind{"\\a", 1, 0}, Kind{"c:/a", 1, 0}, Kind{"c:a", 0, 0}, Kind{"a", 0, 1},
                          Kind{"", 0, 1}}) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(_fnisabs(k.path) != 0, k.abs != 0);
        EXPECT_EQ(_fnisrel(k.path) != 0, k.rel != 0);
    }
    strcpy(buf, "c:\\a\\b/c");
    EXPECT_EQ(_fnslashify(buf), buf);
    EXPECT_STREQ(buf, "c:/a/b/c");
}
