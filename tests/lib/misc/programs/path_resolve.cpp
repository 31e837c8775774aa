// The path-name calls that look at the file system or the code page, in a
// program of the runtime. The driver makes D: an HPFS drive over dsub
// (holding File.TXT) and E: a FAT drive over esub, and starts the program
// in the folder above them on drive C:.
//   resolve   realpath and its kin
//   lower     _fnlwr2 and its cache by drive
//   dbcs      the scans in a double-byte code page
#include <errno.h>
#include <libgen.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

bool same(const char *psz, const char *pszWant)
{
    return psz && pszWant && !strcmp(psz, pszWant);
}

void checkResolve()
{
    char szCwd[260], szWant[300], szBuf[260];
    CHECK(getcwd(szCwd, sizeof szCwd) != nullptr);
    strcpy(szWant, szCwd);
    strcat(szWant, "/dsub/File.TXT");

    CHECK(same(realpath("dsub/../dsub/./file.txt", szBuf), szWant));
    char *psz = realpath("DSUB/FILE.TXT", nullptr);
    CHECK(same(psz, szWant) && _msize(psz) < 260);
    free(psz);
    psz = canonicalize_file_name("dsub//File.TXT");
    CHECK(same(psz, szWant));
    free(psz);
    errno = 0;
    CHECK(realpath("nothere/x", szBuf) == nullptr && errno == ENOENT);
    CHECK(realpath("dsub/File.TXT/x", szBuf) == nullptr && errno == ENOTDIR);
    CHECK(realpath(nullptr, szBuf) == nullptr && errno == EINVAL);
    CHECK(realpath("nothere", nullptr) == nullptr && errno == ENOENT);

    // Links: to a file, to a folder above, to nothing, and in a circle.
    CHECK_EQ(symlink("File.TXT", "dsub/lnk"), 0);
    CHECK_EQ(symlink("../dsub", "dsub/up"), 0);
    CHECK_EQ(symlink("gone", "dsub/dangling"), 0);
    CHECK_EQ(symlink("loop2", "dsub/loop1"), 0);
    CHECK_EQ(symlink("loop1", "dsub/loop2"), 0);
    CHECK(same(realpath("dsub/lnk", szBuf), szWant));
    CHECK(same(realpath("dsub/up/up/lnk", szBuf), szWant));
    CHECK(realpath("dsub/dangling", szBuf) == nullptr && errno == ENOENT);
    CHECK(realpath("dsub/loop1", szBuf) == nullptr && errno == ELOOP);

    psz = _realrealpath("dsub/File.TXT", nullptr, 1000);
    CHECK(same(psz, szWant) && _msize(psz) >= 1000);
    free(psz);
    CHECK(same(_realrealpath("dsub/File.TXT", szBuf, sizeof szBuf), szWant));
    CHECK(_realrealpath("dsub/File.TXT", szBuf, 10) == nullptr && errno == ERANGE);

    CHECK_EQ(_fullpath(szBuf, "dsub/new", sizeof szBuf), 0);
    strcpy(szWant, szCwd);
    strcat(szWant, "/dsub/new");
    for (char *p = szWant; *p; ++p)
        if (*p == '/')
            *p = '\\';
    CHECK(same(szBuf, szWant));
    CHECK_EQ(_fullpath(szBuf, "nothere/new", sizeof szBuf), -1);
    CHECK(szBuf[0] == '\0' && errno == ENOENT);
    CHECK_EQ(_fullpath(szBuf, "dsub/new", 5), -1);
    CHECK(szBuf[0] == '\0' && errno == ERANGE);
}

void checkLower()
{
    struct Case {
        const char *pszName, *pszPath, *pszWant;
    };
    static const Case s_aCases[] = {
        {"README.TXT", "E:/README.TXT", "readme.txt"},
        {"README.TXT", "e:x", "readme.txt"},
        {"README.TXT", "D:/README.TXT", "README.TXT"},
        {"README.TXT", "README.TXT", "README.TXT"},      // the default drive, C:
        {"README.TXT", "//srv/share/x", "README.TXT"},
    };
    for (const Case &c : s_aCases) {
        char sz[32];
        strcpy(sz, c.pszName);
        _fnlwr2(sz, c.pszPath);
        CHECK_IN(same(sz, c.pszWant), c.pszPath);
    }
    char sz[32] = "E:ABC";
    _fnlwr(sz);
    CHECK(same(sz, "e:abc"));
    _sfnlwr("e:");
    strcpy(sz, "ABC");
    _fnlwr2(sz, sz);
    CHECK(same(sz, "abc"));
    _rfnlwr();
    strcpy(sz, "ABC");
    _fnlwr2(sz, sz);
    CHECK(same(sz, "ABC"));
}

void checkDoubleByte()
{
    __libc_LocaleCtype &ctype = __libc_GLocaleCtype;
    for (unsigned b = 0x81; b <= 0x9F; ++b)
        __libc_localeSetCharLength(ctype.au2MBCSPrefixs, (unsigned char)b, 2);
    ctype.mbcs = 2;
    // 0x5C, the second byte here, is a backslash in a single-byte code page.
    CHECK(same(basename("a/\x81\x5c"), "\x81\x5c"));
    CHECK(same(basename("a\x81\x5c"), "a\x81\x5c"));
    CHECK(same(dirname("x\x81\x5cy/z"), "x\x81\x5cy"));
    CHECK(same(dirname("x\x81\x5cy"), "."));
    CHECK(same(_getname("d\x81\x5c" "e"), "d\x81\x5c" "e"));
    char szDir[256], szName[256], szExt[256];
    _splitpath("d\x81\x5c" "e.x", nullptr, szDir, szName, szExt);
    CHECK(same(szDir, "") && same(szName, "d\x81\x5c" "e") && same(szExt, ".x"));
    char szPath[32] = "\x81\x5c\\a";
    CHECK(same(_fnslashify(szPath), "\x81\x5c/a"));
    char szOut[260];
    _makepath(szOut, nullptr, "d\x81\x5c", "f", nullptr);
    CHECK(same(szOut, "d\x81\x5c/f"));
    // A lead byte before the terminator ends the scan.
    CHECK(same(basename("a/b\x81"), "b"));
    memcpy(&ctype, &__libc_GLocaleCtypeDefault, sizeof ctype);
    CHECK(same(basename("a/\x81\x5c"), "\x81"));
}

const CheckGroup s_aGroups[] = {
    {"resolve", checkResolve},
    {"lower", checkLower},
    {"dbcs", checkDoubleByte},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
