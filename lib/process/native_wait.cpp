// The native waits, straight on DosWaitChild.
#include <errno.h>
#include <os2/errors.h>
#include <os2/process.h>
#include <sys/wait.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/process_wait.h>

namespace {

// Both waits block in or poll DosWaitChild, pack the child's result into a status word and return
// its process id; an OS/2 error comes here to become errno and -1.
int failed(APIRET rc)
{
    errno = __libc_native2errno(rc);
    return -1;
}

}  // namespace

int __wait(int *piStatus)
{
    RESULTCODES res = {};
    PID pid = 0;
    if (APIRET rc = DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &pid, 0))
        return failed(rc);
    if (piStatus) {
        switch (res.codeTerminate) {
        // The exit code goes above the low byte, so 3 gives 0x300; the other endings store a bare
        // signal number, 15 or 11.
        case TC_EXIT:
            *piStatus = int(res.codeResult << 8);
            break;
        case TC_HARDERROR:
        case TC_KILLPROCESS:
            *piStatus = 15;
            break;
        default:
            *piStatus = 11;
            break;
        }
    }
    return int(pid);
}

int __waitpid(int pid, int *piStatus, int fOptions)
{
    RESULTCODES res = {};
    PID pidEnded = 0;
    APIRET rc = DosWaitChild(DCWA_PROCESS, (fOptions & WNOHANG) ? DCWW_NOWAIT : DCWW_WAIT, &res, &pidEnded,
                             pid == -1 ? 0 : PID(pid));
    // With WNOHANG a child still running is no error: the result is 0 and *piStatus stays
    // untouched.
    if (rc == ERROR_CHILD_NOT_COMPLETE && (fOptions & WNOHANG))
        return 0;
    if (rc)
        return failed(rc);
    if (piStatus)
        *piStatus = int(res.codeResult << 8);
    return int(pidEnded);
}
