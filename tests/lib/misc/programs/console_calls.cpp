// The console and miscellaneous front ends in a program of the runtime.
//   login W      getlogin and its kin, whose name must be W ("-": none)
//   perror       the messages on standard error (the driver compares them)
//   nodes        mknod, mkfifo, symlink, readlink and chown
//   getpass      _getpass2 and _getpass1 on a pipe that ends without Enter
//   ttypass N    getpass N times and _getpass1 once on the terminal, each
//                password printed as <text> (the driver types)
//   kbd          _read_kbd on the terminal: codes printed (the driver types)
//   mprotect     page access: faults counted, free pages, bad flags
//   int86        _int86 of the host's system-call gate runs nothing
//   os2bad, obsolete   _os2_bad and __um_find_bucket_obsolete end the process
#include <dos.h>
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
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
    CHECK_EQ(mkdir("dir/sub", 0755), 0);
    int fd = open("file", O_RDWR | O_CREAT, 0644);
    CHECK(fd >= 0);
    close(fd);
    CHECK_EQ(symlink("dir/target", "link"), 0);
    char szBuf[64];
    CHECK_EQ(readlink("link", szBuf, sizeof szBuf), 10);
    CHECK(!memcmp(szBuf, "dir/target", 10));
    CHECK_EQ(readlink("link", szBuf, 3), 3);  // truncated, no terminator
    CHECK(!memcmp(szBuf, "dir", 3));

    // The failures, one row each: the errno of a call that returned -1 (0
    // for one that did not), taken in the order of the rows.
    struct Failure {
        const char *pszCall;
        int iGot;
        int iWant;
    };
    auto e = [](int rc) { return rc == -1 ? errno : 0; };
    const Failure aFailures[] = {
        {"mkdir of an existing folder", e(mkdir("dir", 0755)), EEXIST},
        {"mkdir below a missing folder", e(mkdir("nothere/x", 0755)), ENOENT},
        {"rmdir of a full folder", e(rmdir("dir")), ENOTEMPTY},
        {"rmdir of a missing folder", e(rmdir("nothere")), ENOENT},
        {"rmdir of a file", e(rmdir("file")), ENOTDIR},
        {"symlink over a link", e(symlink("x", "link")), EEXIST},
        {"readlink of a folder", e(int(readlink("dir", szBuf, sizeof szBuf))), EINVAL},
        {"readlink of a file", e(int(readlink("file", szBuf, sizeof szBuf))), EINVAL},
        {"readlink of nothing", e(int(readlink("nothere", szBuf, sizeof szBuf))), ENOENT},
        {"chown of nothing", e(chown("nothere", 1, 1)), ENOENT},
        {"mknod of a device", e(mknod("dev", S_IFCHR | 0644, 0)), ENOSYS},
        {"mknod of a FIFO", e(mknod("fifo", S_IFIFO | 0644, 0)), ENOSYS},
        {"mkfifo", e(mkfifo("fifo", 0644)), ENOSYS},
    };
    for (const Failure &f : aFailures)
        CHECK_EQ_IN(f.iGot, f.iWant, f.pszCall);
    CHECK_EQ(rmdir("dir/sub"), 0);

    CHECK_EQ(chown("file", 100, 100), 0);
    CHECK(stat("file", &st) == 0 && st.st_uid == 100 && st.st_gid == 100);
    int pid = fork();
    if (pid == 0) {
        int cFailed = setuid(100) == 0 && chown("file", 200, 200) == -1 && errno == EPERM ? 0 : 1;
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

void checkTerminalPasswords()
{
    int c = atoi(commandArgument());
    for (int i = 0; i < c; ++i) {
        printf("<%s>\n", getpass("Password: "));
        fflush(stdout);
    }
    printf("<%s>\n", _getpass1("Once more: "));
    fflush(stdout);
}

void checkKeyboard()
{
    CHECK_EQ(_read_kbd(0, 0, 0), -1);  // nothing typed yet
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        int ch = _read_kbd(0, 1, 0);
        printf("%d ", ch);
        if (ch == 'q' || ch == -1)
            break;
    }
    fflush(stdout);
    printf("| %d\n", _read_kbd(1, 1, 0));  // echoed
    fflush(stdout);
}

sigjmp_buf g_jmpFault;
int g_cFaults;

void onFault(int)
{
    ++g_cFaults;
    siglongjmp(g_jmpFault, 1);
}

// Writes a byte; true when the write faulted.
bool writeFaults(volatile char *pch)
{
    if (sigsetjmp(g_jmpFault, 1))
        return true;
    *pch = 1;
    return false;
}

bool readFaults(volatile const char *pch, char *pchGot)
{
    if (sigsetjmp(g_jmpFault, 1))
        return true;
    *pchGot = *pch;
    return false;
}

void checkMprotect()
{
    struct sigaction sa = {};
    sa.sa_handler = onFault;
    CHECK_EQ(sigaction(SIGSEGV, &sa, nullptr), 0);
    PVOID pv = nullptr;
    CHECK_EQ(DosAllocMem(&pv, 4 * 4096, PAG_COMMIT | PAG_READ | PAG_WRITE), 0);
    char *pch = static_cast<char *>(pv);
    memset(pch, 'm', 4 * 4096);

    // 200 bytes across the first boundary: both pages become read-only.
    CHECK_EQ(mprotect(pch + 4000, 200, PROT_READ), 0);
    CHECK(writeFaults(pch));
    CHECK(writeFaults(pch + 4096 + 4000));
    CHECK(!writeFaults(pch + 2 * 4096));
    CHECK_EQ(g_cFaults, 2);
    CHECK(pch[10] == 'm' && pch[4096 + 10] == 'm');
    CHECK_EQ(mprotect(pch, 2 * 4096, PROT_READ | PROT_WRITE), 0);
    CHECK(!writeFaults(pch) && !writeFaults(pch + 4096));

    // PROT_NONE gives the page back: it faults, and reads as zeros later.
    g_cFaults = 0;
    char ch = 0;
    CHECK_EQ(mprotect(pch + 3 * 4096, 4096, PROT_NONE), 0);
    CHECK(readFaults(pch + 3 * 4096, &ch));
    CHECK_EQ(mprotect(pch + 3 * 4096, 1, PROT_READ), 0);
    CHECK(!readFaults(pch + 3 * 4096, &ch) && ch == 0);
    CHECK(writeFaults(pch + 3 * 4096));
    CHECK_EQ(g_cFaults, 2);

    errno = 0;
    CHECK(mprotect(pch, 4096, 8) == -1 && errno == EINVAL);
    CHECK(mprotect(pch, 4096, PROT_READ | 0x100) == -1 && errno == EINVAL);
    // The object ends at 16 KiB; what follows up to 64 KiB belongs to none.
    CHECK(mprotect(pch + 2 * 4096, 3 * 4096, PROT_READ) == -1 && errno == ENOMEM);
    CHECK(!writeFaults(pch + 2 * 4096));
    CHECK(mprotect(pch + 8 * 4096, 4096, PROT_READ) == -1 && errno == ENOMEM);
    CHECK_EQ(mprotect(pch, 0, PROT_READ), 0);
    CHECK_EQ(DosFreeMem(pv), 0);
}

void checkInt86()
{
    union REGS In = {}, Out;
    memset(&Out, 0x55, sizeof Out);
    In.e.eax = 1;   // the host's exit, with 42
    In.e.ebx = 42;
    In.e.esi = 7;
    errno = 0;
    CHECK_EQ(_int86(0x80, &In, &Out), -1);
    CHECK_EQ(errno, ENOSYS);
    CHECK(Out.e.eax == 1 && Out.e.ebx == 42 && Out.e.ecx == 0 && Out.e.esi == 7 && Out.e.edi == 0);
    CHECK_EQ(Out.e.eflags & 1, 1);
    CHECK_EQ(_int86(0x21, &In, &Out), -1);
}

void checkOs2Bad() { _os2_bad(); }

extern "C" void __um_find_bucket_obsolete(void);

void checkObsolete() { __um_find_bucket_obsolete(); }

const CheckGroup s_aGroups[] = {
    {"login", checkLogin},
    {"perror", checkPerror},
    {"nodes", checkNodes},
    {"getpass", checkGetpass},
    {"ttypass", checkTerminalPasswords},
    {"kbd", checkKeyboard},
    {"mprotect", checkMprotect},
    {"int86", checkInt86},
    {"os2bad", checkOs2Bad},
    {"obsolete", checkObsolete},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
