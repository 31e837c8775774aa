// _getext and _defext through corvx0.dll's exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
char *_getext(const char *pszPath);
void _defext(char *pszPath, const char *pszExt);
}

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
