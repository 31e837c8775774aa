// The current-directory and drive queries in a program of the runtime.
// The driver makes D: an HPFS drive over the folder dsub, E: a FAT drive,
// and a folder "other", and starts the program in that folder on drive C:.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../str/programs/checks.h"

namespace {

bool same(const char *psz, const char *pszWant)
{
    return psz && pszWant && !strcmp(psz, pszWant);
}

void checkQueries()
{
    char szCwd[260];
    CHECK(getcwd(szCwd, sizeof szCwd) == szCwd);
    CHECK(szCwd[0] == 'C' && szCwd[1] == ':' && szCwd[2] == '/');
    const size_t cch = strlen(szCwd);

    char *psz = getcwd(nullptr, 0);
    CHECK(same(psz, szCwd));
    CHECK(psz && _msize(psz) < 260 && _msize(psz) >= cch + 1);
    free(psz);
    psz = getcwd(nullptr, 1000);
    CHECK(same(psz, szCwd));
    CHECK(psz && _msize(psz) >= 1000);
    free(psz);
    char szExact[260];
    errno = 0;
    CHECK(getcwd(szExact, cch) == nullptr && errno == ERANGE);
    CHECK(getcwd(szExact, cch + 1) == szExact && same(szExact, szCwd));
    CHECK(getcwd(nullptr, cch) == nullptr && errno == ERANGE);
    CHECK(same(_getcwd2(szExact, sizeof szExact), szCwd));

    char szNoDrive[260];
    CHECK_EQ(_getcwd1(szNoDrive, 0), 0);
    CHECK(same(szNoDrive, szCwd + 2));
    CHECK_EQ(_getcwd1(szNoDrive, 'd'), 0);
    CHECK(same(szNoDrive, "/"));
    psz = _getcwdux(nullptr, 0);
    CHECK(same(psz, szCwd + 2));
    free(psz);

    psz = _getdcwd(3, nullptr, 0);
    CHECK(same(psz, szCwd));
    CHECK(psz && _msize(psz) < 261);      // shrunk: it saves 64 bytes
    free(psz);
    psz = _getdcwd(0, nullptr, 300);
    CHECK(same(psz, szCwd) && _msize(psz) >= 300);
    free(psz);
    CHECK(same(_getdcwd(4, szExact, sizeof szExact), "D:/"));
    CHECK(_getdcwd(4, szExact, 3) == nullptr && errno == ERANGE);

    CHECK(same(getwd(szExact), szCwd));
    errno = 0;
    CHECK(getwd(nullptr) == nullptr && errno == EINVAL);

    CHECK_EQ(_getdrive(), 'C');
    CHECK_EQ(_swchar(), 0);
    CHECK(_getvol('q') == nullptr);
    CHECK(_getvol('1') == nullptr);
    CHECK(_getvol('d') != nullptr);
    CHECK(_getvol(0) != nullptr);

    // PWD naming the current folder another way is kept; a stale one is not.
    char szPwd[300];
    strcpy(szPwd, szCwd);
    szPwd[0] = 'c';
    strcat(szPwd, "/./");
    setenv("PWD", szPwd, 1);
    psz = get_current_dir_name();
    CHECK(same(psz, szPwd));
    free(psz);
    strcpy(szPwd, szCwd);
    strcat(szPwd, "/other");
    setenv("PWD", szPwd, 1);
    psz = get_current_dir_name();
    CHECK(same(psz, szCwd));
    free(psz);
    // Through a symbolic link to the current folder.
    CHECK_EQ(symlink(szCwd, "D:/here"), 0);
    setenv("PWD", "D:/here", 1);
    psz = get_current_dir_name();
    CHECK(same(psz, "D:/here"));
    free(psz);
    unsetenv("PWD");
    psz = get_current_dir_name();
    CHECK(same(psz, szCwd));
    free(psz);
}

// chdir and its kin, mkdir and rmdir; the driver made dsub/x, esub/y and
// the file "file".
void checkChanges()
{
    char szCwd[260], szBuf[260];
    CHECK(getcwd(szCwd, sizeof szCwd) != nullptr);
    CHECK_EQ(chdir("D:/x"), 0);
    CHECK_EQ(_getdrive(), 'D');
    CHECK(same(getcwd(szBuf, sizeof szBuf), "D:/x"));
    CHECK_EQ(chdir(szCwd), 0);
    CHECK_EQ(_getdrive(), 'C');
    CHECK_EQ(_chdir_os2("E:/y"), 0);
    CHECK_EQ(_getdrive(), 'C');
    CHECK(same(_getdcwd(5, szBuf, sizeof szBuf), "E:/y"));
    CHECK(same(getcwd(szBuf, sizeof szBuf), szCwd));
    CHECK_EQ(_chdir2("D:/"), 0);
    CHECK_EQ(_getdrive(), 'D');
    CHECK_EQ(_chdrive('c'), 0);
    CHECK_EQ(_getdrive(), 'C');
    CHECK(same(getcwd(szBuf, sizeof szBuf), szCwd));
    errno = 0;
    CHECK(chdir("nothere") == -1 && errno == ENOENT);
    CHECK(chdir("file") == -1 && errno == ENOTDIR);
    CHECK(_chdrive('1') == -1);
    CHECK(fchdir(1) == -1 && errno == ENOTDIR);

    CHECK_EQ(mkdir("D:/m", 0755), 0);
    CHECK(mkdir("D:/m", 0755) == -1 && errno == EEXIST);
    CHECK_EQ(mkdir("D:/m/n", 0755), 0);
    CHECK(rmdir("D:/m") == -1 && errno == ENOTEMPTY);
    CHECK_EQ(rmdir("D:/m/n"), 0);
    CHECK_EQ(rmdir("D:/m"), 0);
    CHECK(rmdir("D:/m") == -1 && errno == ENOENT);
    CHECK(rmdir("file") == -1 && errno == ENOTDIR);
}

const CheckGroup s_aGroups[] = {
    {"queries", checkQueries},
    {"changes", checkChanges},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
