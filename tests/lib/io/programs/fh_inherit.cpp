// The descriptor hand-over to children, in a program of the runtime. The
// first word of the command tail:
//   pack       descriptors in runs, a gap, a close-on-exec one and 300 in a
//              row: prints the bundles ("bundle=type count start") and the end
//   fork       a close-on-exec descriptor reaches a fork child, which reports
//              by its exit code; both sides keep the OS/2 no-inherit state
//   spawn-dir  a folder read one entry far, a file at position 4, a pipe, a
//              close-on-exec and a no-inherit descriptor; a spawned copy of
//              the program ("child-dir FDDIR FDFILE") reports its table, its
//              reading of the folder and fchdir; the parent reports its own
//              table ("p fd=...", the child's lines start with "c") and what
//              the child left it
//   fork-dir   a fork child reads a folder the parent read one entry far;
//              forks whose child stage (a folder gone) or parent stage (a
//              callback of the program) fails; the table's lock after each
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <os2.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

bool noInherit(int fd)
{
    ULONG fulState = 0;
    return DosQueryFHState(HFILE(fd), &fulState) == NO_ERROR && (fulState & OPEN_FLAGS_NOINHERIT);
}

void pack()
{
    int afd[2];
    pipe(afd);
    dup2(afd[0], 10);
    dup2(afd[0], 11);
    fcntl(11, F_SETFD, FD_CLOEXEC);
    dup2(afd[0], 12);
    for (int fd = 20; fd < 320; fd++)
        dup2(afd[1], fd);
    outKey("dir_fd", ULONG(open(".", O_RDONLY)));
    size_t cb = 0, cbStrings = 0;
    char *pszStrings = nullptr;
    auto *pb = static_cast<unsigned char *>(__libc_fhInheritPack(&cb, &pszStrings, &cbStrings));
    __libc_fhInheritDone();
    outKey("packed", pb != nullptr);
    outKey("size_aligned", cb % 4 == 0);
    size_t off = 0;
    for (;;) {
        __LIBC_SPMINHFHBHDR hdr;
        memcpy(&hdr, pb + off, sizeof(hdr));
        out("bundle=");
        outHex(hdr.uchType);
        out(" ");
        outHex(hdr.cHandles);
        out(" ");
        outHex(hdr.StartFH);
        out("\n");
        off += 4;
        if (!hdr.uchType)
            break;
        off += (hdr.uchType & 0x1F) * hdr.cHandles;
    }
    outKey("end_within", off <= cb);
    free(pb);
    free(pszStrings);
}

void forkChild()
{
    int afd[2];
    pipe(afd);
    int fd = dup(afd[1]);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    int pid = fork();
    if (pid == 0) {
        ULONG u = 0;
        u |= fcntl(fd, F_GETFD) == FD_CLOEXEC ? 1 : 0;
        u |= noInherit(fd) ? 2 : 0;
        u |= write(fd, "x", 1) == 1 ? 4 : 0;
        u |= !noInherit(afd[0]) ? 8 : 0;
        _exit(int(u));
    }
    int iStatus = -1;
    waitpid(pid, &iStatus, 0);
    outKey("child_bits", WIFEXITED(iStatus) ? ULONG(WEXITSTATUS(iStatus)) : 0xFFFFFFFF);
    char ch = 0;
    outKey("read_back", read(afd[0], &ch, 1) == 1 && ch == 'x');
    outKey("parent_noinherit", noInherit(fd));
}

// A folder "d" with three files: five records with "." and "..".
void makeFolder()
{
    mkdir("d", 0777);
    static const char *const s_apsz[] = {"d/a", "d/b", "d/c"};
    for (const char *psz : s_apsz)
        close(open(psz, O_CREAT | O_WRONLY, 0666));
}

// The records left to read, two at a time.
ULONG recordsLeft(int fd)
{
    ULONG c = 0;
    struct dirent aEnt[2];
    for (int cb; (cb = int(read(fd, aEnt, sizeof(aEnt)))) > 0;)
        c += ULONG(cb) / sizeof(aEnt[0]);
    return c;
}

void outText(const char *pszKey, const char *pszValue)
{
    out(pszKey);
    out("=");
    out(pszValue);
    out("\n");
}

// The open descriptors below 64: number, flags, inode and device.
void reportTable(const char *pszSide)
{
    for (int fd = 0; fd < 64; fd++) {
        __LIBC_PFH pFH = __libc_FH(fd);
        if (!pFH)
            continue;
        out(pszSide);
        out(" fd=");
        outHex(ULONG(fd));
        out(" flags=");
        outHex(pFH->fFlags);
        out(" inode=");
        outHex(ULONG(pFH->Inode >> 32));
        outHex(ULONG(pFH->Inode));
        out(" dev=");
        outHex(pFH->Dev);
        out("\n");
    }
}

void spawnDir()
{
    makeFolder();
    int fdDir = open("d", O_RDONLY);
    struct dirent ent;
    outKey("parent_first", ULONG(read(fdDir, &ent, sizeof(ent))));
    int fdFile = open("f", O_RDWR | O_CREAT | O_TRUNC, 0666);
    write(fdFile, "0123456789", 10);
    lseek(fdFile, 4, SEEK_SET);
    int afd[2];
    pipe(afd);
    int fdCloExec = dup(fdFile);
    fcntl(fdCloExec, F_SETFD, FD_CLOEXEC);
    int fdNoInherit = open("g", O_RDWR | O_CREAT | O_NOINHERIT, 0666);
    outKey("dir_fd", ULONG(fdDir));
    outKey("file_fd", ULONG(fdFile));
    outKey("cloexec_fd", ULONG(fdCloExec));
    outKey("noinherit_fd", ULONG(fdNoInherit));
    reportTable("p");

    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    char szExe[260];
    DosQueryModuleName(ppib->pib_hmte, sizeof(szExe), szExe);
    char szDir[16], szFile[16];
    snprintf(szDir, sizeof(szDir), "%d", fdDir);
    snprintf(szFile, sizeof(szFile), "%d", fdFile);
    const char *apsz[] = {"fh_inherit", "child-dir", szDir, szFile, nullptr};
    outKey("child_rc", ULONG(spawnv(P_WAIT, szExe, const_cast<char *const *>(apsz))));
    outKey("parent_position", ULONG(lseek(fdFile, 0, SEEK_CUR)));
    outKey("parent_rest", recordsLeft(fdDir));
}

int childDir(int fdDir, int fdFile)
{
    reportTable("c");
    outKey("c_position", ULONG(lseek(fdFile, 0, SEEK_CUR)));
    outKey("c_write", ULONG(write(fdFile, "X", 1)));
    outKey("c_records", recordsLeft(fdDir));
    outKey("c_fchdir", ULONG(fchdir(fdDir)));
    char sz[260];
    outText("c_cwd", getcwd(sz, sizeof(sz)) ? sz : "!");
    return 0;
}

HEV ghevProbe;

void probeTable(void *)
{
    int fd = dup(1);
    if (fd >= 0)
        close(fd);
    DosPostEventSem(ghevProbe);
}

// Whether another thread can change the table: one that waits for the
// table's lock does not post within the half minute (then the process ends,
// as the waiting thread would not).
ULONG tableFree()
{
    DosResetEventSem(ghevProbe, nullptr);
    _beginthread(probeTable, nullptr, 0x10000, nullptr);
    if (DosWaitEventSem(ghevProbe, 30000) != NO_ERROR) {
        outKey("table_held", 1);
        DosExit(EXIT_PROCESS, 99);
    }
    return 1;
}

volatile int gfFailParent;

int failingParent(__LIBC_PFORKHANDLE, __LIBC_FORKOP enmOperation)
{
    return gfFailParent && enmOperation == __LIBC_FORK_OP_FORK_PARENT ? -EIO : 0;
}

void forkDir()
{
    DosCreateEventSem(nullptr, &ghevProbe, 0, FALSE);
    makeFolder();
    int fdDir = open("d", O_RDONLY);
    struct dirent ent;
    outKey("parent_first", ULONG(read(fdDir, &ent, sizeof(ent))));
    int pid = fork();
    if (pid == 0) {
        ULONG u = recordsLeft(fdDir) == 5 ? 1 : 0;
        u |= fchdir(fdDir) == 0 ? 2 : 0;
        char sz[260];
        const char *psz = getcwd(sz, sizeof(sz));
        u |= psz && strlen(psz) > 2 && !strcmp(psz + strlen(psz) - 2, "/d") ? 4 : 0;
        int fd = open("made_in_child", O_CREAT | O_WRONLY, 0666);
        u |= fd >= 0 ? 8 : 0;
        _exit(int(u));
    }
    int iStatus = -1;
    waitpid(pid, &iStatus, 0);
    outKey("child_bits", WIFEXITED(iStatus) ? ULONG(WEXITSTATUS(iStatus)) : 0xFFFFFFFF);
    struct stat st;
    outKey("made_in_child", stat("d/made_in_child", &st) == 0);
    outKey("parent_rest", recordsLeft(fdDir));
    outKey("table_free", tableFree());

    // The child cannot search a folder that is gone: its stage fails.
    mkdir("gone", 0777);
    int fdGone = open("gone", O_RDONLY);
    outKey("gone_rmdir", ULONG(rmdir("gone")));
    errno = 0;
    pid = fork();
    if (pid == 0)
        _exit(0);
    outKey("gone_pid", ULONG(pid));
    outKey("gone_errno", ULONG(errno));
    outKey("gone_table_free", tableFree());
    close(fdGone);

    gfFailParent = 1;
    errno = 0;
    pid = fork();
    gfFailParent = 0;
    if (pid == 0)
        _exit(0);
    outKey("parent_fail_pid", ULONG(pid));
    outKey("parent_fail_errno", ULONG(errno));
    outKey("parent_fail_table_free", tableFree());
}

}  // namespace

__LIBC_FORK_PARENT1(failingParent, 0x1000);

int main(int argc, char **argv)
{
    if (argc > 3 && !strcmp(argv[1], "child-dir"))
        return childDir(atoi(argv[2]), atoi(argv[3]));
    if (commandIs("pack"))
        pack();
    else if (commandIs("fork"))
        forkChild();
    else if (commandIs("spawn-dir"))
        spawnDir();
    else if (commandIs("fork-dir"))
        forkDir();
    return 0;
}
