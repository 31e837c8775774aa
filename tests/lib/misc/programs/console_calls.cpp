// The console and miscellaneous front ends in a program of the runtime.
//   login W      getlogin and its kin, whose name must be W ("-": none)
//   perror       the messages on standard error (the driver compares them)
//   nodes        mknod, mkfifo, symlink, readlink and chown
//   getpass      _getpass2 and _getpass1 on a pipe that ends without Enter
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../str/programs/checks.h"

namespace {

bool same(const char *psz, const char *pszWant)
{
    return psz && !strcmp(psz, pszWant);
}

void checkLogin()
{
    const char *pszWant = commandArgument();
    char szBuf[16];
    errno = 0;
    if (!strcmp(pszWant, "-")) {
        CHECK(getlogin() == nullptr && errno == ENOENT);
        CHECK(getlogin_r(szBuf, sizeof szBuf) == -1 && errno == ENOENT && szBuf[0] == '\0');
        CHECK(cuserid(nullptr) == nullptr);
        return;
    }
    if (strlen(pszWant) > 9) {
        CHECK(getlogin() == nullptr && errno == ERANGE);
        CHECK(cuserid(szBuf) == nullptr);
        CHECK(getlogin_r(szBuf, sizeof szBuf) == 0 && same(szBuf, pszWant));
        return;
    }
    CHECK(same(getlogin(), pszWant));
    CHECK(getlogin_r(szBuf, sizeof szBuf) == 0 && same(szBuf, pszWant));
    CHECK(same(cuserid(szBuf), pszWant));
    CHECK(same(cuserid(nullptr), pszWant));
    memset(szBuf, 'x', sizeof szBuf);
    CHECK(getlogin_r(szBuf, strlen(pszWant)) == -1 && errno == ERANGE);
    CHECK(strlen(szBuf) == strlen(pszWant) - 1 && !strncmp(szBuf, pszWant, strlen(pszWant) - 1));
    szBuf[0] = 'x';
    CHECK(getlogin_r(szBuf, 0) == -1 && errno == ERANGE && szBuf[0] == 'x');
}

void checkPerror()
{
    errno = ENOENT;
    perror("x");
    CHECK_EQ(errno, ENOENT);
    perror(nullptr);
    perror("");
    errno = 200;
    perror("y");
    CHECK_EQ(errno, 200);
    static const int s_aiErrors[] = {EFTYPE, EIDRM, EOVERFLOW, EILSEQ};
    for (int iErr : s_aiErrors) {
        errno = iErr;
        perror("z");
    }
}

void checkNodes()
{
    CHECK_EQ(mknod("dir", S_IFDIR | 0755, 0), 0);
    struct stat st;
    CHECK(stat("dir", &st) == 0 && S_ISDIR(st.st_mode));
    errno = 0;
    CHECK(mknod("dev", S_IFCHR | 0644, 0) == -1 && errno == ENOSYS);
    CHECK(mknod("fifo", S_IFIFO | 0644, 0) == -1 && errno == ENOSYS);
    CHECK(mkfifo("fifo", 0644) == -1 && errno == ENOSYS);

    CHECK_EQ(symlink("dir/target", "link"), 0);
    char szBuf[64];
    CHECK_EQ(readlink("link", szBuf, sizeof szBuf), 10);
    CHECK(!memcmp(szBuf, "dir/target", 10));
    CHECK_EQ(readlink("link", szBuf, 3), 3);
    CHECK(!memcmp(szBuf, "dir", 3));
    CHECK(readlink("dir", szBuf, sizeof szBuf) == -1 && errno == EINVAL);
    CHECK(readlink("nothere", szBuf, sizeof szBuf) == -1 && errno == ENOENT);
    CHECK(symlink("x", "link") == -1 && errno == EEXIST);

    int fd = open("file", O_RDWR | O_CREAT, 0644);
    CHECK(fd >= 0);
    close(fd);
    CHECK_EQ(chown("file", 100, 100), 0);
    CHECK(stat("file", &st) == 0 && st.st_uid == 100 && st.st_gid == 100);
    CHECK(chown("nothere", 1, 1) == -1 && errno == ENOENT);
    int pid = fork();
    if (pid == 0) {
        int cFailed = setuid(200) == 0 && chown("file", 200, 200) == -1 && errno == EPERM ? 0 : 1;
        DosExit(EXIT_PROCESS, ULONG(cFailed));
    }
    int iStatus = -1;
    CHECK(pid > 0 && waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
}

// Standard input becomes a pipe holding the text, whose writing end is
// closed.
void feedInput(const char *pszText)
{
    int afd[2];
    CHECK_EQ(pipe(afd), 0);
    CHECK_EQ(write(afd[1], pszText, strlen(pszText)), int(strlen(pszText)));
    close(afd[1]);
    CHECK_EQ(dup2(afd[0], 0), 0);
    close(afd[0]);
    clearerr(stdin);
}

void checkGetpass()
{
    feedInput("abc");
    CHECK(same(_getpass2("Password: ", 0), "abc"));
    feedInput("ab\bc\x1bxy\x15z\x7f" "q\nrest");
    CHECK(same(_getpass1("Again: "), "q"));
    char szLong[201];
    memset(szLong, 'l', 200);
    szLong[200] = '\0';
    feedInput(szLong);
    char *psz = _getpass2("", 0);
    CHECK(psz && strlen(psz) == 128);
}

const CheckGroup s_aGroups[] = {
    {"login", checkLogin},
    {"perror", checkPerror},
    {"nodes", checkNodes},
    {"getpass", checkGetpass},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
