// A spawned child that reports what it was given: its arguments, the
// environment strings that start with "R_", its raw command-line tail,
// the open descriptors below 32, the Unix root, the file-creation mask
// and whether SIGUSR1 is ignored. R_HOLD=fd has it read a byte from fd
// first; R_EXIT=n ends it with n; R_KILL=9 has another process kill it
// with SIGKILL, R_KILL=os2 with DosKillProcess. Built twice: with the
// library's signature and without (a plain program to its parent).
#include <fcntl.h>
#include <os2.h>
#include <PellanLIBC/fs_state.h>
#include <process.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "say.h"

int main(int argc, char **argv)
{
    // R_KILLER=pid,how: SIGKILL by kill, or DosKillProcess.
    if (const char *psz = getenv("R_KILLER")) {
        int pid = atoi(psz);
        if (!strcmp(strchr(psz, ',') + 1, "9"))
            return kill(pid, SIGKILL);
        return int(DosKillProcess(DKP_PROCESS, PID(pid)));
    }
    if (const char *psz = getenv("R_HOLD")) {
        char ch;
        read(atoi(psz), &ch, 1);
    }
    say("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) {
        say("len%d=%u\n", i, unsigned(strlen(argv[i])));
        say("arg%d=[%s]\n", i, argv[i]);
    }
    for (char **ppsz = environ; *ppsz; ++ppsz)
        if (!strncmp(*ppsz, "R_", 2))
            say("env=[%s]\n", *ppsz);
    PTIB pTib;
    PPIB pPib;
    DosGetInfoBlocks(&pTib, &pPib);
    say("tail=[%s]\n", pPib->pib_pchcmd + strlen(pPib->pib_pchcmd) + 1);
    say("fds=");
    for (int fd = 0; fd < 32; ++fd)
        if (fcntl(fd, F_GETFD) >= 0)
            say("%d,", fd);
    say("\nunixroot=[%s]\numask=%o\n", __libc_gszUnixRoot, __libc_gfsUMask);
    struct sigaction act = {};
    sigaction(SIGUSR1, nullptr, &act);
    say("usr1_ignored=%d\n", act.sa_handler == SIG_IGN);
    if (const char *pszHow = getenv("R_KILL")) {
        // Another process kills this one, as a kill from outside.
        char szExe[260], szVar[48];
        _execname(szExe, sizeof(szExe));
        snprintf(szVar, sizeof(szVar), "R_KILLER=%lu,%s", pPib->pib_ulpid, pszHow);
        char *apszEnv[] = {szVar, nullptr};
        spawnle(P_NOWAIT, szExe, "killer", nullptr, apszEnv);
        for (;;)
            DosSleep(SEM_INDEFINITE_WAIT);
    }
    if (const char *psz = getenv("R_EXIT"))
        return atoi(psz);
    return 0;
}
