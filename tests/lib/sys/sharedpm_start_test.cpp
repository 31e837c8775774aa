// Registration of programs that start at once, from a driver that is no
// process of the library itself, so that the shared area lives only as
// long as the programs do.
#include <fcntl.h>
#include <unistd.h>

#include "run_program.h"

// Programs started at once all register, also when the first of them ends
// while the others are still opening the area (the event that the first
// made ends with it, and a later one makes it anew). Every round starts
// from no area at all, since the programs of the round before have ended.
TEST(ProcessRecords, ProgramsStartedAtOnceAllRegister)
{
    constexpr int kRounds = 40, kPrograms = 6;
    int errPipe[2];
    ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    int savedOut = fcntl(1, F_DUPFD_CLOEXEC, 0), savedErr = fcntl(2, F_DUPFD_CLOEXEC, 0);
    int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    fflush(stdout);
    dup2(fdNull, 1);
    dup2(errPipe[1], 2);
    close(fdNull);
    close(errPipe[1]);
    os2test::Drain err(errPipe[0]);
    std::string exe = os2test::program("sharedpm_procs");
    std::string block = exe + '\0' + "report r" + '\0' + '\0';
    int cFailed = 0;
    for (int iRound = 0; iRound < kRounds; ++iRound) {
        PID apid[kPrograms] = {};
        for (PID &pid : apid) {
            RESULTCODES rc{};
            char fail[64] = "";
            EXPECT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, block.data(), nullptr, &rc, exe.c_str()),
                      NO_ERROR)
                << fail;
            pid = rc.codeTerminate;
        }
        for (PID pid : apid) {
            RESULTCODES rc{};
            PID ended = 0;
            EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, pid), NO_ERROR);
            cFailed += rc.codeTerminate != 0 || rc.codeResult != 0;
        }
    }
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    EXPECT_EQ(cFailed, 0);
    EXPECT_EQ(err.take(), "");
}
