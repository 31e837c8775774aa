// The descriptor hand-over to children, in a program of the runtime. The
// first word of the command tail:
//   pack       descriptors in runs, a gap, a close-on-exec one and 300 in a
//              row: prints the bundles ("bundle=type count start") and the end
//   fork       a close-on-exec descriptor reaches a fork child, which reports
//              by its exit code; both sides keep the OS/2 no-inherit state
//   spawn-dir  a folder read one entry far, a file at position 4, a pipe, a
//              close-on-exec and a no-inherit descriptor, a no-inherit
//              folder; a spawned copy of
//              the program ("child-dir FDDIR FDFILE") reports its table, its
//              reading of the folder and fchdir; the parent reports its own
//              table ("p fd=...", the child's lines start with "c") and what
//              the child left it
//   fork-dir   a fork child reads a folder the parent read one entry far;
//              forks whose child stage (a folder gone) or parent stage (a
//              callback of the program) fails; the table's lock after each
//   block CASE the bundles of a file, a pipe and a folder ("file_fd=",
//              "file_record=" with the record's bytes, its entry's values,
//              the same for the others), put into an inheritance block as
//              CASE says and given to a copy of the program started with
//              DosExecPgm ("child-table"), which reports its table ("k
//              fd=..." lines, "k path N=", the folder's records); the
//              parent reports how the child ended. CASE: good, tree (the
//              folder opened inside a Unix root), unknown (a
//              bundle of an unknown kind), offset (a path past the string
//              area), nul (a path without its terminator), long (a path of
//              270 characters), count (a count past the bundles), noend (no
//              end header), dirpath (a folder without its path), kind (a
//              plain record of a socket)
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <os2.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/fork.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/sharedpm.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"
#include "../../sys/programs/exec_with_block.h"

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
    int fdDirNoInherit = open("d", O_RDONLY | O_NOINHERIT);
    outKey("dir_noinherit_fd", ULONG(fdDirNoInherit));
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

// The bundle record of descriptor fd in the packed bundles, or NULL.
unsigned char *recordOf(unsigned char *pb, int fd, __LIBC_SPMINHFHBHDR **ppHdr)
{
    for (;;) {
        auto *pHdr = reinterpret_cast<__LIBC_SPMINHFHBHDR *>(pb);
        if (!pHdr->uchType)
            return nullptr;
        unsigned cbRecord = pHdr->uchType & 0x1F;
        if (fd >= pHdr->StartFH && fd < pHdr->StartFH + pHdr->cHandles) {
            *ppHdr = pHdr;
            return pb + 4 + cbRecord * unsigned(fd - pHdr->StartFH);
        }
        pb += 4 + cbRecord * pHdr->cHandles;
    }
}

void outRecord(const char *pszName, int fd, unsigned char *pb)
{
    __LIBC_SPMINHFHBHDR *pHdr = nullptr;
    unsigned char *pRec = recordOf(pb, fd, &pHdr);
    char szKey[32];
    snprintf(szKey, sizeof(szKey), "%s_fd", pszName);
    outKey(szKey, ULONG(fd));
    if (!pRec)
        return;
    snprintf(szKey, sizeof(szKey), "%s_type", pszName);
    outKey(szKey, pHdr->uchType);
    out(pszName);
    out("_record=");
    outBytes(reinterpret_cast<char *>(pRec), pHdr->uchType & 0x1F);
    out("\n");
}

// The end header of the packed bundles.
unsigned char *endOf(unsigned char *pb)
{
    while (pb[0])
        pb += 4 + (pb[0] & 0x1F) * pb[1];
    return pb;
}

void block(const char *pszCase)
{
    if (!strcmp(pszCase, "tree")) {
        // The folder is opened inside the Unix tree.
        outKey("chroot", ULONG(chroot(".")));
        outKey("chdir", ULONG(chdir("/")));
    }
    makeFolder();
    int fdFile = open("f", O_RDWR | O_CREAT | O_TRUNC, 0666);
    int afd[2];
    pipe(afd);
    int fdDir = open("d", O_RDONLY);
    reportTable("p");
    size_t cbFH = 0, cbStrings = 0;
    char *pszStrings = nullptr;
    auto *pb = static_cast<unsigned char *>(__libc_fhInheritPack(&cbFH, &pszStrings, &cbStrings));
    __libc_fhInheritDone();
    outRecord("file", fdFile, pb);
    outRecord("pipe", afd[0], pb);
    outRecord("dir", fdDir, pb);
    outText("file_path", __libc_FH(fdFile)->pszNativePath);
    outText("dir_path", __libc_FH(fdDir)->pszNativePath);
    outKey("strings_size", ULONG(cbStrings));
    for (size_t off = 1; off < cbStrings; off += strlen(pszStrings + off) + 1) {
        out("string=");
        outHex(ULONG(off));
        out(" ");
        out(pszStrings + off);
        out("\n");
    }

    // The case's change: room for another bundle and 300 more bytes of
    // strings first.
    pb = static_cast<unsigned char *>(realloc(pb, cbFH + 24));
    pszStrings = static_cast<char *>(realloc(pszStrings, cbStrings + 300));
    __LIBC_SPMINHFHBHDR *pHdr = nullptr;
    unsigned char *pEnd = endOf(pb);
    if (!strcmp(pszCase, "unknown")) {
        memmove(pEnd + 24, pEnd, 4);
        pEnd[0] = 0x2A;
        pEnd[1] = 2;
        pEnd[2] = 0;
        pEnd[3] = 1;
        memset(pEnd + 4, 0xEE, 20);
        cbFH += 24;
    } else if (!strcmp(pszCase, "offset")) {
        unsigned off = unsigned(cbStrings + 16);
        memcpy(recordOf(pb, fdFile, &pHdr) + 16, &off, 3);
    } else if (!strcmp(pszCase, "nul") || !strcmp(pszCase, "long")) {
        bool fNul = !strcmp(pszCase, "nul");
        unsigned off = unsigned(cbStrings);
        memset(pszStrings + cbStrings, 'y', fNul ? 40 : 270);
        cbStrings += fNul ? 40 : 270;
        if (!fNul)
            pszStrings[cbStrings++] = '\0';
        memcpy(recordOf(pb, fdFile, &pHdr) + 16, &off, 3);
    } else if (!strcmp(pszCase, "count")) {
        recordOf(pb, fdDir, &pHdr);
        pHdr->cHandles = 255;
    } else if (!strcmp(pszCase, "noend")) {
        cbFH = size_t(pEnd - pb);
    } else if (!strcmp(pszCase, "dirpath")) {
        memset(recordOf(pb, fdDir, &pHdr) + 16, 0, 3);
    } else if (!strcmp(pszCase, "kind")) {
        unsigned char *pRec = recordOf(pb, fdFile, &pHdr);
        unsigned fFlags;
        memcpy(&fFlags, pRec, 4);
        fFlags = (fFlags & ~__LIBC_FH_TYPEMASK) | F_SOCKET;
        memcpy(pRec, &fFlags, 4);
    }

    // The block as spawn lays it out: the header, the bundles, the strings.
    size_t cbBundles = (cbFH + 3) & ~size_t(3), cbArea = (cbStrings + 3) & ~size_t(3);
    auto *pchBlock = static_cast<char *>(__libc_spmAlloc(sizeof(__LIBC_SPMINHERIT) + cbBundles + cbArea));
    memset(pchBlock, 0, sizeof(__LIBC_SPMINHERIT) + cbBundles + cbArea);
    auto *pInh = reinterpret_cast<__LIBC_SPMINHERIT *>(pchBlock);
    pInh->cb = sizeof(*pInh);
    pInh->pFHBundles = pchBlock + sizeof(*pInh);
    memcpy(pInh->pFHBundles, pb, cbFH);
    pInh->pszStrings = pchBlock + sizeof(*pInh) + cbBundles;
    memcpy(pchBlock + sizeof(*pInh) + cbBundles, pszStrings, cbStrings);
    free(pb);
    free(pszStrings);
    if (!strcmp(pszCase, "nul")) {
        // The unterminated path runs on to the end of the block's chunk.
        auto *pChunk = reinterpret_cast<__LIBC_SPMPOOLCHUNK *>(pchBlock - sizeof(__LIBC_SPMPOOLCHUNK));
        char *pchPath = pchBlock + sizeof(*pInh) + cbBundles + cbStrings - 40;
        if (pChunk->pNext)
            memset(pchPath, 'y', size_t(reinterpret_cast<char *>(pChunk->pNext) - pchPath));
        outKey("nul_filled", pChunk->pNext != nullptr);
    }

    RESULTCODES res = execSelfWithBlock("fh_inherit\0child-table\0", pchBlock);
    outKey("child_term", res.codeTerminate);
    outKey("child_result", res.codeResult);
}

void childTable()
{
    reportTable("k");
    for (int fd = 0; fd < 64; fd++) {
        __LIBC_PFH pFH = __libc_FH(fd);
        if (!pFH || !pFH->pszNativePath)
            continue;
        char szKey[32];
        snprintf(szKey, sizeof(szKey), "k path %d", fd);
        outText(szKey, pFH->pszNativePath);
        if ((pFH->fFlags & __LIBC_FH_TYPEMASK) == F_DIR) {
            snprintf(szKey, sizeof(szKey), "k records %d", fd);
            outKey(szKey, recordsLeft(fd));
        }
    }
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
    else if (commandIs("block"))
        block(commandArgument());
    else if (commandIs("child-table"))
        childTable();
    return 0;
}
