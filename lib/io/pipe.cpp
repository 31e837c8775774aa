// pipe: an unnamed pipe as two descriptors, in text mode unless _fmode_bin
// says binary.
#include <errno.h>
#include <fcntl.h>
#include <os2.h>
#include <unistd.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/os2calls.h>

namespace {

constexpr int kAttempts = 4;
constexpr unsigned kDefaultSize = 8192;
constexpr unsigned kPipeDev = 0x7000;

}  // namespace

extern "C" {

// Buffer size that pipe() asks for; 0 selects kDefaultSize, so 0 gives 8192 and 4096 gives 4096.
unsigned _pipe_size = 0;

int __pipe(int *pafh, unsigned cbPipe, __LIBC_PFH *ppFHRead, __LIBC_PFH *ppFHWrite)
{
    HFILE hRead = 0, hWrite = 0;
    APIRET rc = NO_ERROR;
    // Another try follows only a shortage of handles that __libc_FHMoreHandles answered with 0;
    // any other result ends the loop, and rc decides below.
    for (int i = 0; i < kAttempts; i++) {
        rc = SafeDosCreatePipe(&hRead, &hWrite, cbPipe);
        if (rc != ERROR_TOO_MANY_OPEN_FILES || __libc_FHMoreHandles() != 0)
            break;
    }
    if (rc != NO_ERROR) {
        errno = __libc_native2errno(rc);
        return -1;
    }
    __LIBC_PFH pFHRead = nullptr, pFHWrite = nullptr;
    int rcRead = __libc_FHAllocate(int(hRead), F_PIPE | O_RDONLY, sizeof(__libc_FileHandle), nullptr, &pFHRead,
                                   nullptr);
    // A failed read end hands its code on, so the write end is then not registered.
    int rcWrite = rcRead ? rcRead
                         : __libc_FHAllocate(int(hWrite), F_PIPE | O_WRONLY, sizeof(__libc_FileHandle), nullptr,
                                             &pFHWrite, nullptr);
    if (rcRead || rcWrite) {
        // Once registered, the read end must go through __libc_FHClose to drop its entry too; on
        // this path the write end is still a bare handle.
        if (pFHRead)
            __libc_FHClose(int(hRead));
        else
            DosClose(hRead);
        DosClose(hWrite);
        errno = __libc_native2errno(unsigned(rcRead ? rcRead : rcWrite));
        return -1;
    }
    pFHRead->Dev = pFHWrite->Dev = kPipeDev;
    // Filled only after both ends are registered: a failure leaves the caller's array untouched.
    pafh[0] = int(hRead);
    pafh[1] = int(hWrite);
    if (ppFHRead)
        *ppFHRead = pFHRead;
    if (ppFHWrite)
        *ppFHWrite = pFHWrite;
    return 0;
}

int pipe(int *two_handles)
{
    __LIBC_PFH apFH[2];
    if (__pipe(two_handles, _pipe_size ? _pipe_size : kDefaultSize, &apFH[0], &apFH[1]) != 0)
        return -1;
    // Other threads can already reach both descriptors, hence the atomic OR.
    if (!_fmode_bin)
        for (__LIBC_PFH pFH : apFH)
            __atomic_or_fetch(&pFH->fFlags, unsigned(O_TEXT), __ATOMIC_RELAXED);
    return 0;
}

}  // extern "C"
