// system: a command line through the default shell, waited for; the wait
// status of the shell.
#include <errno.h>
#include <PellanLIBC/back_process.h>
#include <PellanLIBC/logging.h>
#include <process.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#define SYSTEM_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_PROCESS, "system", __VA_ARGS__)

int system(const char *pszCommand)
{
    char szShell[260], szOpt[8];
    size_t offArg0 = 0;
    int rc = __libc_Back_processGetDefaultShell(szShell, sizeof(szShell), &offArg0, szOpt, sizeof(szOpt));
    // Whether there is a shell is a yes or a no.
    if (rc && !pszCommand)
        return 0;
    if (rc) {
        SYSTEM_LOG("ret -1 - no shell (%d)\n", rc);
        errno = -rc;
        return -1;
    }
    SYSTEM_LOG("using shell: %s\n", szShell);
    if (!pszCommand)
        return access(szShell, F_OK) == 0 ? 1 : 0;
    const char *pszArg0 = szShell + offArg0;
    int pid = *pszCommand ? spawnlp(P_NOWAIT, szShell, pszArg0, szOpt, pszCommand, nullptr)
                          : spawnlp(P_NOWAIT, szShell, pszArg0, nullptr);
    if (pid < 0) {
        SYSTEM_LOG("ret -1 - the shell did not start (errno %d)\n", errno);
        return -1;
    }
    int iStatus = 0;
    while (wait4(pid, &iStatus, 0, nullptr) < 0) {
        if (errno != EINTR) {
            SYSTEM_LOG("ret -1 - wait4(%d) errno=%d\n", pid, errno);
            return -1;
        }
    }
    SYSTEM_LOG("ret %#x\n", iStatus);
    return iStatus;
}
