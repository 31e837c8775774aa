// Spawn, exec and system between real processes, in a program of the
// runtime, chosen by the first argument; the children report what they
// got on the same standard output ("key=value" lines).
//   lines aware|plain|quote|cmd   a table of arguments to the reporter
//   mode3                         a mode with low byte 3
//   pwait exit|9|os2              P_WAIT of a child that exits 5 or is killed
//   overlay exit|kill             exec of a child that exits 3 or is killed
//   overlay-parent                waits for "overlay kill" and reports its status
//   inherit                       descriptor 5, the umask, SIGUSR1 ignored
//   script-cmd, script-refuse     a .cmd script with arguments
//   hashbang                      a "#!" script naming the reporter
//   system-null, system-exit, system-run, system-empty
//   shell [small|nounix]          the default shell (a 2-byte option buffer,
//                                 without Unix emulation)
//   names, spawnle, exec-fail, big
//   ps-unopened, ps-dup2, ps-fail, ps-open, ps-attr, ps-threads
//                                 posix_spawn's actions and attributes
//   popen                         pipes to commands of the Unix tree's shell
//   popen-swap                    two threads reading commands while a third
//                                 prints to stdout
//   marks M N                     N lines "M" on stdout
//   copy FILE                     standard input to FILE until its end
//   bench N program               the benchmark's rounds of spawnv(P_WAIT)
#include <errno.h>
#include <fcntl.h>
#include <os2.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/sharedpm.h>
#include <process.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "say.h"

namespace {

char gszDir[260];
char gszSelf[260];
char gszReporter[260];
char gszPlainReporter[260];

void sibling(char *pszDst, const char *pszName)
{
    strcpy(pszDst, gszDir);
    strcat(pszDst, pszName);
}

char *const *withVar(const char *pszVar)
{
    static char *s_apsz[2];
    s_apsz[0] = const_cast<char *>(pszVar);
    s_apsz[1] = nullptr;
    return s_apsz;
}

void lines(const char *pszKind)
{
    static const char *const s_apszCases[] = {
        "two words", "in\"side", "back\\\"slash", "trail\\", "trail blank\\ ", "", "single'quote",
        "tab\there", "@resp", "*.c", "plain", nullptr};
    const char *apszArgs[16] = {"reporter"};
    unsigned c = 1;
    for (const char *const *ppsz = s_apszCases; *ppsz; ++ppsz)
        apszArgs[c++] = *ppsz;
    apszArgs[c] = nullptr;
    char *const *papsz = const_cast<char *const *>(apszArgs);
    int rc;
    if (!strcmp(pszKind, "aware"))
        rc = spawnv(P_WAIT, gszReporter, papsz);
    else if (!strcmp(pszKind, "plain"))
        rc = spawnv(P_WAIT, gszPlainReporter, papsz);
    else if (!strcmp(pszKind, "quote"))
        rc = spawnv(P_WAIT | P_QUOTE, gszPlainReporter, papsz);
    else
        rc = spawnv(P_WAIT | P_PLAINARGS, gszReporter, papsz);
    say("rc=%d errno=%d\n", rc, rc < 0 ? errno : 0);
}

void mode3()
{
    char *apsz[] = {const_cast<char *>("reporter"), nullptr};
    int rc = spawnv(3, gszReporter, apsz);
    say("rc=%d errno=%d\n", rc, errno);
    rc = wait(nullptr);
    say("wait=%d errno=%d\n", rc, errno);
}

// The reporter exits with 5, or is killed (R_KILL=9 or R_KILL=os2).
void pwait(const char *pszHow)
{
    char szVar[32] = "R_EXIT=5";
    if (strcmp(pszHow, "exit"))
        snprintf(szVar, sizeof(szVar), "R_KILL=%s", pszHow);
    int rc = spawnle(P_WAIT, gszReporter, "reporter", nullptr, withVar(szVar));
    say("rc=%d\n", rc);
}

void overlay(const char *pszHow)
{
    int rc = execle(gszReporter, "reporter", nullptr, withVar(!strcmp(pszHow, "kill") ? "R_KILL=9" : "R_EXIT=3"));
    say("exec returned %d errno=%d\n", rc, errno);
}

void overlayParent(const char *pszSelf)
{
    int pid = spawnl(P_NOWAIT, pszSelf, "spawn_calls", "overlay", "kill", nullptr);
    int iStatus = 0;
    int rc = waitpid(pid, &iStatus, 0);
    say("waited=%d signaled=%d sig=%d exited=%d\n", rc == pid, WIFSIGNALED(iStatus), WTERMSIG(iStatus),
        WIFEXITED(iStatus));
}

void inherit()
{
    int fd = open("inherited.txt", O_CREAT | O_RDWR, 0644);
    dup2(fd, 5);
    close(fd);
    int fdPrivate = open("private.txt", O_CREAT | O_RDWR, 0644);
    dup2(fdPrivate, 6);
    close(fdPrivate);
    fcntl(6, F_SETFD, FD_CLOEXEC);
    __libc_gfsUMask = 027;
    signal(SIGUSR1, SIG_IGN);
    // The child waits for a byte on the pipe before it reports, so that
    // its record is there to look at.
    int afd[2];
    pipe(afd);
    fcntl(afd[1], F_SETFD, FD_CLOEXEC);
    char szHold[32];
    snprintf(szHold, sizeof(szHold), "R_HOLD=%d", afd[0]);
    char *apsz[] = {const_cast<char *>("reporter"), nullptr};
    int pid = spawnve(P_NOWAIT, gszReporter, apsz, withVar(szHold));
    close(afd[0]);
    __LIBC_PSPMPROCESS p = __libc_spmQueryProcess(pid);
    say("taken=%d\n", p && !p->pInherit && !p->pInheritLocked);
    if (p)
        __libc_spmRelease(p);
    write(afd[1], "", 1);
    close(afd[1]);
    int iStatus;
    say("waited=%d\n", waitpid(pid, &iStatus, 0) == pid);
}

void writeFile(const char *pszName, const char *pszText)
{
    int fd = open(pszName, O_CREAT | O_TRUNC | O_WRONLY, 0755);
    write(fd, pszText, strlen(pszText));
    close(fd);
}

void scriptCmd(bool fRefuse)
{
    writeFile("run it.cmd", "@echo off\r\n");
    int rc = fRefuse ? spawnl(P_WAIT, "run it.cmd", "run it.cmd", "x\"&y", nullptr)
                     : spawnl(P_WAIT, "run it.cmd", "run it.cmd", "a&b", "c d", "50%", "(x)", nullptr);
    say("rc=%d errno=%d\n", rc, rc < 0 ? errno : 0);
}

void hashbang()
{
    char szLine[400];
    strcpy(szLine, "#! ");
    strcat(szLine, gszReporter);
    strcat(szLine, " -opt  \n");
    writeFile("script.sh", szLine);
    int rc = spawnl(P_WAIT, "script.sh", "script.sh", "first arg", nullptr);
    say("rc=%d errno=%d\n", rc, rc < 0 ? errno : 0);
}

void shell(const char *pszHow)
{
    bool fSmall = !strcmp(pszHow, "small");
    if (!strcmp(pszHow, "nounix"))
        __libc_gfNoUnix = 1;
    char szShell[260] = "", szOpt[8] = "";
    size_t off = 99;
    int rc = __libc_Back_processGetDefaultShell(szShell, sizeof(szShell), &off, szOpt, fSmall ? 2 : sizeof(szOpt));
    say("shell_rc=%d\nshell=[%s]\nshell_off=%u\nshell_opt=[%s]\n", rc, szShell, unsigned(off), szOpt);
}

void names()
{
    char szName[300];
    static const unsigned s_acch[] = {255, 256};
    for (unsigned cch : s_acch) {
        // An absolute path through folders of seven letters, so that
        // neither a component nor the resolved path is too long.
        for (unsigned i = 0; i < cch; ++i)
            szName[i] = i % 8 == 7 && i + 1 < cch ? '/' : 'n';
        memcpy(szName, "C:/", 3);
        szName[cch] = '\0';
        char *apsz[] = {szName, nullptr};
        int rc = spawnv(P_WAIT, szName, apsz);
        say("name%u=%d errno=%d\n", cch, rc, errno);
    }
}

void execFail()
{
    char *apsz[] = {const_cast<char *>("missing"), nullptr};
    int ac[8];
    ac[0] = execv("missing.exe", apsz);
    ac[1] = execve("missing.exe", apsz, apsz + 1);
    ac[2] = execvp("missing", apsz);
    ac[3] = execvpe("missing", apsz, apsz + 1);
    ac[4] = execl("missing.exe", "missing", nullptr);
    ac[5] = execle("missing.exe", "missing", nullptr, apsz + 1);
    ac[6] = execlp("missing", "missing", nullptr);
    ac[7] = execlpe("missing", "missing", nullptr, apsz + 1);
    int iErrno = errno;
    say("exec=");
    for (int rc : ac)
        say("%d,", rc);
    say("\nerrno=%d\n", iErrno);
}


// ---- posix_spawn

// The numbers of the open descriptors below 32, as "0,1,2,".
void openFds(char *psz)
{
    *psz = '\0';
    for (int fd = 0; fd < 32; ++fd)
        if (fcntl(fd, F_GETFD) >= 0)
            psz += sprintf(psz, "%d,", fd);
}

ino_t inode(int fd)
{
    struct stat st;
    return fstat(fd, &st) ? ino_t(0) : st.st_ino;
}

// Whether the file holds the reporter's report.
bool hasReport(const char *pszFile)
{
    char ach[4096] = "";
    int fd = open(pszFile, O_RDONLY);
    ssize_t cb = fd < 0 ? -1 : read(fd, ach, sizeof(ach) - 1);
    close(fd);
    return cb > 0 && strstr(ach, "argc=1");
}

int spawnReporter(const posix_spawn_file_actions_t *pActions, pid_t *ppid, const char *pszPath = gszReporter)
{
    char *apsz[] = {const_cast<char *>("reporter"), nullptr};
    return posix_spawn(ppid, pszPath, pActions, nullptr, apsz, nullptr);
}

void reap(pid_t pid)
{
    int iStatus;
    while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR)
        ;
}

// Nothing changes when an action names a descriptor that is not open.
void psUnopened()
{
    int fd = open("five.txt", O_CREAT | O_RDWR, 0644);
    dup2(fd, 5);
    close(fd);
    char szBefore[128], szAfter[128];
    openFds(szBefore);
    ino_t inoOut = inode(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, 5, 1);
    posix_spawn_file_actions_addclose(&fa, 9);
    pid_t pid = -7;
    int rc = spawnReporter(&fa, &pid);
    openFds(szAfter);
    say("rc=%d pid=%d same_fds=%d same_out=%d\n", rc, pid, !strcmp(szBefore, szAfter), inode(1) == inoOut);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, 9, 3);
    say("dup2_rc=%d\n", spawnReporter(&fa, &pid));
    posix_spawn_file_actions_destroy(&fa);
}

// dup2 of 5 onto 1 for the child; the parent's 1 and 5 stay as they were.
void psDup2(bool fFail)
{
    int fd = open("child_out.txt", O_CREAT | O_TRUNC | O_RDWR, 0644);
    dup2(fd, 5);
    close(fd);
    char szBefore[128], szAfter[128];
    openFds(szBefore);
    ino_t inoOut = inode(1), inoFive = inode(5);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, 5, 1);
    pid_t pid = -7;
    int rc = spawnReporter(&fa, &pid, fFail ? "missing.exe" : gszReporter);
    if (!rc)
        reap(pid);
    openFds(szAfter);
    say("rc=%d same_fds=%d same_out=%d same_five=%d report=%d\n", rc, !strcmp(szBefore, szAfter),
        inode(1) == inoOut, inode(5) == inoFive, hasReport("child_out.txt"));
    posix_spawn_file_actions_destroy(&fa);
}

// An open onto the open descriptor 6 (from a path whose buffer is freed
// at once), then 6 onto 1: the child reports into the new file, and the
// parent's 6 is its old file again.
void psOpenOntoOpen()
{
    int fd = open("keep.txt", O_CREAT | O_TRUNC | O_RDWR, 0644);
    dup2(fd, 6);
    close(fd);
    ino_t inoSix = inode(6);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    char *pszPath = strdup("opened.txt");
    posix_spawn_file_actions_addopen(&fa, 6, pszPath, O_CREAT | O_TRUNC | O_WRONLY, 0644);
    memset(pszPath, 'x', strlen(pszPath));
    free(pszPath);
    posix_spawn_file_actions_adddup2(&fa, 6, 1);
    pid_t pid = -7;
    int rc = spawnReporter(&fa, &pid);
    if (!rc)
        reap(pid);
    say("rc=%d same_six=%d report=%d\n", rc, inode(6) == inoSix, hasReport("opened.txt"));
    posix_spawn_file_actions_destroy(&fa);

    // A descriptor an earlier action opens may be the source of a dup2;
    // one an earlier action closed may not.
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 9, "later.txt", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    posix_spawn_file_actions_adddup2(&fa, 9, 1);
    posix_spawn_file_actions_addclose(&fa, 9);
    rc = spawnReporter(&fa, &pid);
    if (!rc)
        reap(pid);
    say("later=%d open9=%d report=%d\n", rc, fcntl(9, F_GETFD) >= 0, hasReport("later.txt"));
    posix_spawn_file_actions_addclose(&fa, 9);
    say("twice=%d\n", spawnReporter(&fa, &pid));
    posix_spawn_file_actions_destroy(&fa);
}

void psAttributes()
{
    say("sizes=%u,%u\n", unsigned(sizeof(posix_spawn_file_actions_t)), unsigned(sizeof(posix_spawnattr_t)));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int rcClose = posix_spawn_file_actions_addclose(&fa, 0x10000);
    int rcDup2 = posix_spawn_file_actions_adddup2(&fa, 1, 0x10000);
    int rcOpen = posix_spawn_file_actions_addopen(&fa, 0xFFFF, "x", 0, 0);
    int rcNegative = posix_spawn_file_actions_addclose(&fa, -1);
    int rcOk = posix_spawn_file_actions_addopen(&fa, 0xFFFE, "x", 0, 0);
    say("bad=%d,%d,%d,%d ok=%d\n", rcClose, rcDup2, rcOpen, rcNegative, rcOk);
    // Entries are added in steps of eight.
    for (int i = 0; i < 8; ++i)
        posix_spawn_file_actions_addclose(&fa, 1);
    say("used=%d allocated=%d\n", fa.__used, fa.__allocated);
    posix_spawn_file_actions_destroy(&fa);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    say("policy=");
    static const int s_aiPolicies[] = {0, 4, 1, 3, 2};
    for (int iPolicy : s_aiPolicies)
        say("%d,", posix_spawnattr_setschedpolicy(&attr, iPolicy));
    say("\n");
    int iPolicy = 0;
    posix_spawnattr_getschedpolicy(&attr, &iPolicy);
    posix_spawnattr_setflags(&attr, short(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK));
    posix_spawnattr_setpgroup(&attr, 77);
    sigset_t set = {{0x1234, 0x5678}}, setBack = {};
    posix_spawnattr_setsigmask(&attr, &set);
    posix_spawnattr_getsigmask(&attr, &setBack);
    sigset_t setDef = {{0x10, 0}}, setDefBack = {};
    posix_spawnattr_setsigdefault(&attr, &setDef);
    posix_spawnattr_getsigdefault(&attr, &setDefBack);
    struct sched_param sp = {5}, spBack = {};
    posix_spawnattr_setschedparam(&attr, &sp);
    posix_spawnattr_getschedparam(&attr, &spBack);
    short fFlags = 0;
    pid_t pgrp = 0;
    posix_spawnattr_getflags(&attr, &fFlags);
    posix_spawnattr_getpgroup(&attr, &pgrp);
    say("back=%d,%d,%d,%lx,%lx,%lx,%d\n", iPolicy, fFlags, pgrp, setBack.__bitmap[0], setBack.__bitmap[1],
        setDefBack.__bitmap[0], spBack.sched_priority);
    // The attributes are kept only; posix_spawnp searches the path.
    char *apsz[] = {const_cast<char *>("reporter"), nullptr};
    pid_t pid = -7;
    int rc = posix_spawnp(&pid, "spawn_report", nullptr, &attr, apsz, nullptr);
    if (!rc)
        reap(pid);
    say("spawnp=%d\n", rc);
    posix_spawnattr_destroy(&attr);
}

// Two threads spawn with actions at once; each child must have only its
// own thread's descriptor.
struct Spawner {
    int fdOwn;
    int iThread;
    int cRounds;
    int cErrors;
    TID tid;
};

void spawner(void *pv)
{
    auto *p = static_cast<Spawner *>(pv);
    for (int i = 0; i < p->cRounds; ++i) {
        char szOut[64];
        snprintf(szOut, sizeof(szOut), "thread%d_%d.txt", p->iThread, i);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, szOut, O_CREAT | O_TRUNC | O_WRONLY, 0644);
        posix_spawn_file_actions_addopen(&fa, p->fdOwn, "own.txt", O_CREAT | O_WRONLY, 0644);
        pid_t pid;
        if (spawnReporter(&fa, &pid))
            ++p->cErrors;
        else
            reap(pid);
        posix_spawn_file_actions_destroy(&fa);
    }
}

void psThreads()
{
    Spawner a = {20, 0, 12, 0, 0}, b = {21, 1, 12, 0, 0};
    a.tid = TID(_beginthread(spawner, nullptr, 0x10000, &a));
    b.tid = TID(_beginthread(spawner, nullptr, 0x10000, &b));
    DosWaitThread(&a.tid, DCWW_WAIT);
    DosWaitThread(&b.tid, DCWW_WAIT);
    int cOwn = 0, cLeaks = 0;
    const Spawner *apSpawners[] = {&a, &b};
    for (const Spawner *p : apSpawners) {
        for (int i = 0; i < p->cRounds; ++i) {
            char szOut[64], ach[4096] = "";
            snprintf(szOut, sizeof(szOut), "thread%d_%d.txt", p->iThread, i);
            int fd = open(szOut, O_RDONLY);
            if (fd >= 0 && read(fd, ach, sizeof(ach) - 1) < 0)
                ach[0] = '\0';
            close(fd);
            char szOwn[8], szOther[8];
            snprintf(szOwn, sizeof(szOwn), ",%d,", p->fdOwn);
            snprintf(szOther, sizeof(szOther), ",%d,", 41 - p->fdOwn);
            const char *pszFds = strstr(ach, "fds=");
            cOwn += pszFds && strstr(pszFds + 3, szOwn);
            cLeaks += pszFds && strstr(pszFds + 3, szOther);
        }
    }
    char szFds[128];
    openFds(szFds);
    say("errors=%d own=%d leaks=%d parent_fds=%s\n", a.cErrors + b.cErrors, cOwn, cLeaks, szFds);
}


// Blocks past a few KiB come from the heap; past the request's 16 bits
// they are refused.
void big()
{
    static char s_achArg[70001], s_achVar[70001];
    char *apsz[] = {const_cast<char *>("reporter"), s_achArg, nullptr};
    memset(s_achArg, 'a', 10000);
    int rc = spawnv(P_WAIT, gszReporter, apsz);
    say("heap=%d\n", rc);
    memset(s_achArg, 'a', 70000);
    rc = spawnv(P_WAIT, gszReporter, apsz);
    say("args=%d errno=%d\n", rc, errno);
    s_achArg[1] = '\0';
    memcpy(s_achVar, "R_BIG=", 6);
    memset(s_achVar + 6, 'v', 69994);
    rc = spawnve(P_WAIT, gszReporter, apsz, withVar(s_achVar));
    say("env=%d errno=%d\n", rc, errno);
}

// The benchmark's loop: rounds of spawnv(P_WAIT) of a program, its
// standard output on the null device.
void benchLoop(int cRounds, const char *pszProgram)
{
    int fdNull = open("C:/dev/null", O_WRONLY);
    int fdOut = dup(1);
    fcntl(fdOut, F_SETFD, FD_CLOEXEC);
    dup2(fdNull, 1);
    close(fdNull);
    char *apsz[] = {const_cast<char *>("hello"), nullptr};
    ULONG ulStart = 0, ulEnd = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ulStart, sizeof(ulStart));
    int cFailed = 0;
    for (int i = 0; i < cRounds; ++i)
        cFailed += spawnv(P_WAIT, pszProgram, apsz) != 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ulEnd, sizeof(ulEnd));
    dup2(fdOut, 1);
    close(fdOut);
    say("failed=%d us_per_round=%lu\n", cFailed, cRounds ? (ulEnd - ulStart) * 1000 / ULONG(cRounds) : 0);
}

}  // namespace

// The descriptor flags of 0..99 (-1 for a closed one), for a before and
// after comparison.
unsigned long descriptorsHash()
{
    unsigned long ul = 5381;
    for (int fd = 0; fd < 100; fd++)
        ul = ul * 33 + unsigned(fcntl(fd, F_GETFD) + 1);
    return ul;
}

void popenCases()
{
    const unsigned long ulBefore = descriptorsHash();
    errno = 0;
    FILE *pBad = popen("exit 0", "x");
    int iErrno = errno;
    say("bad=%d errno=%d same=%d\n", pBad != nullptr, iErrno, descriptorsHash() == ulBefore);

    char szLine[300];
    snprintf(szLine, sizeof(szLine), "%s one two", gszReporter);
    FILE *p = popen(szLine, "r");
    say("read_open=%d\n", p != nullptr);
    int fArg1 = 0;
    char szBuf[512];
    while (p && fgets(szBuf, sizeof(szBuf), p))
        fArg1 |= strstr(szBuf, "arg1=[one]") != nullptr;
    int iStatus = p ? pclose(p) : -1;
    say("read_arg1=%d read_status=%d exited=%d\n", fArg1, WEXITSTATUS(iStatus), WIFEXITED(iStatus));
    errno = 0;
    int rcAgain = pclose(p);
    iErrno = errno;
    say("again=%d errno=%d\n", rcAgain, iErrno);

    p = popen("exit 3", "r");
    iStatus = p ? pclose(p) : -1;
    say("exit3=%d\n", WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1);

    p = popen("exit 0", "w");
    iStatus = p ? pclose(p) : -1;
    say("write_status=%d\n", WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1);

    // Text into a program that copies its input to a file until the end of
    // input, which comes with pclose.
    static const char s_szText[] = "first line\nsecond line\n";
    snprintf(szLine, sizeof(szLine), "%s copy popen_copy.txt", gszSelf);
    p = popen(szLine, "w");
    int fPut = p && fputs(s_szText, p) >= 0;
    iStatus = p ? pclose(p) : -1;
    FILE *pCopy = fopen("popen_copy.txt", "r");
    size_t cbCopy = pCopy ? fread(szBuf, 1, sizeof(szBuf) - 1, pCopy) : 0;
    szBuf[cbCopy] = '\0';
    if (pCopy)
        fclose(pCopy);
    say("copied=%d status=%d\n", fPut && !strcmp(szBuf, s_szText), WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1);

    // A command writing 1 MiB to a stream closed at once ends, and pclose
    // returns its status.
    snprintf(szLine, sizeof(szLine), "%s marks x 524288", gszSelf);
    p = popen(szLine, "r");
    say("big_closed=%d\n", p && pclose(p) != -1);

    // A stream popen did not make: ECHILD, it stays open, and a child of
    // the caller stays to be waited for.
    int pidOther = spawnl(P_NOWAIT, gszReporter, "reporter", nullptr);
    FILE *pFile = fopen("popen_plain", "w");
    errno = 0;
    int rc = pclose(pFile);
    iErrno = errno;
    say("plain=%d errno=%d still_open=%d\n", rc, iErrno, fputs("x", pFile) >= 0);
    fclose(pFile);
    say("other_waited=%d\n", pidOther > 0 && waitpid(pidOther, &iStatus, 0) == pidOther);
    say("same_after=%d\n", descriptorsHash() == ulBefore);
}

int copyInput(const char *pszFile)
{
    FILE *f = fopen(pszFile, "w");
    char ach[512];
    size_t cb;
    while (f && (cb = fread(ach, 1, sizeof(ach), stdin)) > 0)
        fwrite(ach, 1, cb, f);
    return f && !ferror(stdin) && fclose(f) == 0 ? 0 : 1;
}

// Two threads each read 20 commands printing their own mark while a third
// prints to stdout: a stream holds only its child's marks, and stdout only
// the third thread's lines.
struct Reader {
    TID tid;
    char chMark;
    int cBadRounds;
};

volatile int gcReadersLeft = 2;

void reader(void *pv)
{
    auto *p = static_cast<Reader *>(pv);
    char szLine[300];
    snprintf(szLine, sizeof(szLine), "%s marks %c 100", gszSelf, p->chMark);
    for (int i = 0; i < 20; i++) {
        FILE *f = popen(szLine, "r");
        int cMine = 0, cOther = 0;
        char szBuf[64];
        while (f && fgets(szBuf, sizeof(szBuf), f)) {
            if (szBuf[0] == p->chMark && szBuf[1] == '\n')
                cMine++;
            else
                cOther++;
        }
        int iStatus = f ? pclose(f) : -1;
        p->cBadRounds += cMine != 100 || cOther != 0 || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0;
    }
    __atomic_sub_fetch(&gcReadersLeft, 1, __ATOMIC_SEQ_CST);
}

void popenSwap()
{
    Reader a{0, 'a', 0}, b{0, 'b', 0};
    a.tid = TID(_beginthread(reader, nullptr, 0x10000, &a));
    b.tid = TID(_beginthread(reader, nullptr, 0x10000, &b));
    int cLines = 0;
    while (__atomic_load_n(&gcReadersLeft, __ATOMIC_SEQ_CST) > 0) {
        // A write of its own per line: the most chances to meet a swap.
        printf("third\n");
        fflush(stdout);
        cLines++;
    }
    DosWaitThread(&a.tid, DCWW_WAIT);
    DosWaitThread(&b.tid, DCWW_WAIT);
    printf("bad_rounds=%d,%d third_lines=%d\n", a.cBadRounds, b.cBadRounds, cLines);
}

int main(int argc, char **argv)
{
    _execname(gszSelf, sizeof(gszSelf));
    size_t cchDir = 0;
    for (size_t i = 0; gszSelf[i]; ++i)
        if (gszSelf[i] == '/' || gszSelf[i] == '\\')
            cchDir = i + 1;
    memcpy(gszDir, gszSelf, cchDir);
    sibling(gszReporter, "spawn_report.exe");
    sibling(gszPlainReporter, "spawn_report_plain.exe");
    const char *pszCmd = argc > 1 ? argv[1] : "";
    const char *pszArg = argc > 2 ? argv[2] : "";
    if (!strcmp(pszCmd, "lines"))
        lines(pszArg);
    else if (!strcmp(pszCmd, "mode3"))
        mode3();
    else if (!strcmp(pszCmd, "pwait"))
        pwait(pszArg);
    else if (!strcmp(pszCmd, "overlay"))
        overlay(pszArg);
    else if (!strcmp(pszCmd, "overlay-parent"))
        overlayParent(gszSelf);
    else if (!strcmp(pszCmd, "inherit"))
        inherit();
    else if (!strcmp(pszCmd, "script-cmd"))
        scriptCmd(false);
    else if (!strcmp(pszCmd, "script-refuse"))
        scriptCmd(true);
    else if (!strcmp(pszCmd, "hashbang"))
        hashbang();
    else if (!strcmp(pszCmd, "system-null"))
        say("system=%d\n", system(nullptr));
    else if (!strcmp(pszCmd, "system-exit")) {
        int iStatus = system("exit 3");
        say("system_exited=%d status=%d\n", WIFEXITED(iStatus), WEXITSTATUS(iStatus));
    } else if (!strcmp(pszCmd, "system-run")) {
        char szLine[300];
        strcpy(szLine, gszReporter);
        strcat(szLine, " one two");
        int iStatus = system(szLine);
        say("status=%d\n", iStatus);
    } else if (!strcmp(pszCmd, "popen"))
        popenCases();
    else if (!strcmp(pszCmd, "popen-swap"))
        popenSwap();
    else if (!strcmp(pszCmd, "marks") && argc > 3) {
        for (int i = atoi(argv[3]); i > 0; i--)
            printf("%s\n", pszArg);
    } else if (!strcmp(pszCmd, "copy") && argc > 2)
        return copyInput(pszArg);
    else if (!strcmp(pszCmd, "shell"))
        shell(pszArg);
    else if (!strcmp(pszCmd, "names"))
        names();
    else if (!strcmp(pszCmd, "spawnle")) {
        int rc = spawnle(P_WAIT, gszReporter, "reporter", "one", nullptr, withVar("R_ONLY=1"));
        say("rc=%d\n", rc);
    } else if (!strcmp(pszCmd, "exec-fail"))
        execFail();
    else if (!strcmp(pszCmd, "ps-unopened"))
        psUnopened();
    else if (!strcmp(pszCmd, "ps-dup2"))
        psDup2(false);
    else if (!strcmp(pszCmd, "ps-fail"))
        psDup2(true);
    else if (!strcmp(pszCmd, "ps-open"))
        psOpenOntoOpen();
    else if (!strcmp(pszCmd, "ps-attr"))
        psAttributes();
    else if (!strcmp(pszCmd, "ps-threads"))
        psThreads();
    else if (!strcmp(pszCmd, "big"))
        big();
    else if (!strcmp(pszCmd, "bench") && argc > 3)
        benchLoop(atoi(argv[2]), argv[3]);
    else
        return 100;
    return 0;
}
