// The descriptor hand-over to children, in a program of the runtime. The
// first word of the command tail:
//   pack   descriptors in runs, a gap, a close-on-exec one and 300 in a row:
//          prints the bundles ("bundle=type count start") and the end
//   fork   a close-on-exec descriptor reaches a fork child, which reports
//          by its exit code; both sides keep the OS/2 no-inherit state
#include <fcntl.h>
#include <os2.h>
#include <PellanLIBC/filehandles.h>
#include <stdlib.h>
#include <string.h>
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

}  // namespace

int main()
{
    if (commandIs("pack"))
        pack();
    else if (commandIs("fork"))
        forkChild();
    return 0;
}
