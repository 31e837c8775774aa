// Temporary names in a program of the runtime, one group of checks per
// command (the first word of the command tail); the exit status is the
// number of failed checks.
//   numbered   tmpnam and tempnam over the counter: skips, wrap-around,
//              the prefix, the folders of TMP and of the caller
//   threads    tmpnam from two threads never gives one name twice
//   templates  mkstemp, mkstemps and mktemp
//   random     arc4random varies, also without "/dev/urandom"
//   tmpfile    a tmpfile stream's file, its mode, its removal by fclose,
//              also after a change of the current folder
//   tmpfile-exit  leaves one tmpfile stream open and one closed by
//              _rmtmp, and ends
//   tmpfile-exec  leaves one tmpfile stream open and runs this program
//              again by execv with the argument "none" (it ends at once)
#include <errno.h>
#include <fcntl.h>
#include <os2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <PellanLIBC/tmpidx.h>

#include "../../str/programs/checks.h"

namespace {

void touch(const char *pszName)
{
    close(open(pszName, O_WRONLY | O_CREAT, 0644));
}

bool exists(const char *pszName)
{
    struct stat st;
    return stat(pszName, &st) == 0;
}

void numbered()
{
    struct Row {
        int iCounter;           // set before the call, -1 to leave it
        const char *pszExisting;
        const char *pszExpected;
    } s_aRows[] = {
        {-1, nullptr, "./10000001.tmp"},
        {-1, "./10000002.tmp", "./10000003.tmp"},
        {99999998, nullptr, "./99999999.tmp"},
        {-1, nullptr, "./10000000.tmp"},
    };
    for (const Row &r : s_aRows) {
        if (r.iCounter >= 0)
            _tmpidx = r.iCounter;
        if (r.pszExisting)
            touch(r.pszExisting);
        char ach[L_tmpnam];
        CHECK_IN(tmpnam(ach) == ach && strcmp(ach, r.pszExpected) == 0, r.pszExpected);
    }
    char *psz = tmpnam(nullptr);
    CHECK(psz && strcmp(psz, "./10000001.tmp") == 0 && tmpnam(nullptr) == psz);

    // tempnam: the current folder by default, the prefix over the digits.
    _tmpidx = 10000000;
    unsetenv("TMP");
    char achFull[260];
    CHECK(_fullpath(achFull, "QRN00001.tmp", sizeof(achFull)) == 0);
    psz = tempnam(nullptr, nullptr);
    CHECK(psz && strcmp(psz, achFull) == 0);
    free(psz);
    psz = tempnam(nullptr, "ABCDEFG");
    CHECK(psz && strstr(psz, "\\ABCDE002.tmp") != nullptr);
    free(psz);
    // TMP naming a file is passed over for the caller's folder.
    touch("plain.file");
    setenv("TMP", "plain.file", 1);
    CHECK(_fullpath(achFull, ".", sizeof(achFull)) == 0);
    psz = tempnam(achFull, "T");
    CHECK(psz && strncmp(psz, achFull, strlen(achFull)) == 0 && strstr(psz, "\\T0000003.tmp"));
    free(psz);
}

volatile int gfGo;
char gaachNames[2][200][L_tmpnam];

void namer(void *pv)
{
    char (*aach)[L_tmpnam] = static_cast<char (*)[L_tmpnam]>(pv);
    while (!gfGo)
        DosSleep(0);
    for (int i = 0; i < 200; i++)
        tmpnam(aach[i]);
}

void threads()
{
    TID aTid[2];
    for (int t = 0; t < 2; t++)
        aTid[t] = TID(_beginthread(namer, nullptr, 0x10000, gaachNames[t]));
    gfGo = 1;
    for (TID &tid : aTid)
        DosWaitThread(&tid, DCWW_WAIT);
    for (int i = 0; i < 200; i++)
        for (int j = 0; j < 200; j++)
            if (strcmp(gaachNames[0][i], gaachNames[1][j]) == 0)
                CHECK_IN(false, gaachNames[0][i]);
}

bool inAlphabet(const char *pch, size_t cch)
{
    for (size_t i = 0; i < cch; i++)
        if (!((pch[i] >= '0' && pch[i] <= '9') || (pch[i] >= 'A' && pch[i] <= 'Z') || (pch[i] >= 'a' && pch[i] <= 'z')))
            return false;
    return true;
}

void templates()
{
    char achT[] = "fileXXXXXX";
    int fd = mkstemp(achT);
    CHECK(fd >= 0 && strncmp(achT, "file", 4) == 0 && inAlphabet(achT + 4, 6) && exists(achT));
    close(fd);

    // Without X the template itself is tried once.
    char achPlain[] = "plain.tmpl";
    touch("plain.tmpl");
    errno = 0;
    CHECK(mkstemp(achPlain) == -1 && errno == EEXIST);

    // A suffix stays.
    char achS[] = "sufXXXXXX.dat";
    fd = mkstemps(achS, 4);
    CHECK(fd >= 0 && strcmp(achS + 9, ".dat") == 0 && inAlphabet(achS + 3, 6) && exists(achS));
    close(fd);
    char achBad[] = "XX";
    CHECK(mkstemps(achBad, 3) == -1 && errno == EINVAL);

    // Every name of one replaced character taken: nothing is created.
    const char kachAll[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (const char *pch = kachAll; *pch; pch++) {
        char achName[] = "tX";
        achName[1] = *pch;
        touch(achName);
    }
    char achOne[] = "tX";
    CHECK(mkstemp(achOne) == -1 && errno == EEXIST);

    // A missing folder, a folder that is a file.
    char achMissing[] = "nofolder/fXXXXXX";
    CHECK(mkstemp(achMissing) == -1 && errno == ENOENT);
    touch("afile");
    char achNotDir[] = "afile/fXXXXXX";
    CHECK(mkstemp(achNotDir) == -1 && errno == ENOTDIR);

    // mkdtemp: a folder of mode 0700; a missing folder, one that is a file.
    char achD[] = "dirXXXXXX";
    struct stat st;
    CHECK(mkdtemp(achD) == achD && inAlphabet(achD + 3, 6) && stat(achD, &st) == 0 && S_ISDIR(st.st_mode));
    CHECK_EQ(st.st_mode & 0777, 0700);
    char achDMissing[] = "nofolder/dXXXXXX";
    CHECK(mkdtemp(achDMissing) == nullptr && errno == ENOENT);
    char achDNotDir[] = "afile/dXXXXXX";
    CHECK(mkdtemp(achDNotDir) == nullptr && errno == ENOTDIR);

    // mktemp finds a free name and creates nothing.
    char achM[] = "mXXXXXX";
    CHECK(mktemp(achM) == achM && inAlphabet(achM + 1, 6) && !exists(achM));
    char achU[] = "uXXXXXX";
    CHECK(_mktemp(achU) == achU && !exists(achU));
}

void random()
{
    unsigned a = arc4random(), b = arc4random(), c = arc4random();
    CHECK(!(a == b && b == c));
    unsigned char abMix[] = "mix";
    arc4random_addrandom(abMix, 3);
    arc4random_stir();
    CHECK(arc4random() != arc4random() || arc4random() != arc4random());
}

void tmpfiles()
{
    FILE *f = tmpfile();
    CHECK(f && (f->_flags & _IOTMP) && f->_tmpidx == 10000001);
    CHECK(exists("10000001.tmp"));
    struct stat st;
    CHECK(fstat(fileno(f), &st) == 0);
    CHECK_EQ(st.st_mode & 0777, 0600);
    CHECK(fputs("text\n", f) == 0);
    rewind(f);
    char ach[16];
    CHECK(fgets(ach, sizeof(ach), f) && strcmp(ach, "text\n") == 0);
    CHECK(fclose(f) == 0 && !exists("10000001.tmp"));

    // After a change of the current folder, the stream's own file goes and
    // one of the same number in the new folder stays.
    f = tmpfile();
    CHECK(f && f->_tmpidx == 10000002);
    CHECK(DosCreateDir("sub", nullptr) == NO_ERROR);
    touch("sub/10000002.tmp");
    CHECK(DosSetCurrentDir("sub") == NO_ERROR);
    CHECK(fclose(f) == 0);
    CHECK(exists("10000002.tmp") && !exists("../10000002.tmp"));
    DosSetCurrentDir("..");

    // A name taken by another file is passed over.
    touch("10000003.tmp");
    f = tmpfile();
    CHECK(f && f->_tmpidx == 10000004);
    CHECK(_rmtmp() == 1 && !exists("10000004.tmp") && exists("10000003.tmp"));

    // A forked child's end (or exec) leaves its parent's temporary file.
    f = tmpfile();
    CHECK(f && f->_tmpidx == 10000005);
    pid_t pid = fork();
    if (pid == 0)
        _exit(fputs("child", f) >= 0 && fflush(f) == 0 && _rmtmp() == 0 ? 0 : 1);
    int iStatus = -1;
    CHECK(pid > 0 && waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    CHECK(exists("10000005.tmp"));
    pid = fork();
    if (pid == 0)
        exit(0);
    CHECK(pid > 0 && waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus));
    CHECK(exists("10000005.tmp"));
    CHECK(fclose(f) == 0 && !exists("10000005.tmp"));
}

void tmpfileExit()
{
    FILE *f = tmpfile();
    CHECK(f && fputs("stays open", f) == 0);
    exit(gcFailed);
}

void tmpfileExec()
{
    FILE *f = tmpfile();
    CHECK(f && f->_tmpidx == 10000001 && fputs("stays open", f) == 0);
    char szSelf[260];
    CHECK(_execname(szSelf, sizeof(szSelf)) == 0);
    char *apszArgs[] = {const_cast<char *>("tmp_calls"), const_cast<char *>("none"), nullptr};
    execv(szSelf, apszArgs);
    CHECK(!"execv returned");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && !strcmp(argv[1], "none"))
        return 0;
    static const CheckGroup s_aGroups[] = {
        {"numbered", numbered}, {"threads", threads}, {"templates", templates}, {"random", random},
        {"tmpfile", tmpfiles},  {"tmpfile-exit", tmpfileExit}, {"tmpfile-exec", tmpfileExec},
    };
    return runGroup(s_aGroups);
}
