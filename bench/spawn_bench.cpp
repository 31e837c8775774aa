// spawn against the host's, in one run: a program of the runtime times its
// own loop of spawnv(P_WAIT) of the runtime's hello world (spawn_calls
// bench), beside the host's posix_spawn and waitpid of the host's hello
// world; both children write to the null device. Ratio of the medians of
// the per-round times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <os2.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run_times.h"

extern char **environ;

namespace {

constexpr int kRounds = 40;

void runtimeSpawn(benchmark::State &state)
{
    std::string args = std::string("spawn_calls") + '\0' + "bench " + std::to_string(kRounds) + " C:" + HELLO +
                       '\0' + '\0';
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds)) {
            state.SkipWithError("pipe");
            return;
        }
        int saved = dup(1);
        dup2(fds[1], 1);
        RESULTCODES rc = {};
        char szFail[64];
        APIRET arc = DosExecPgm(szFail, sizeof(szFail), EXEC_SYNC, args.c_str(), nullptr, &rc, SPAWN_CALLS);
        dup2(saved, 1);
        close(saved);
        close(fds[1]);
        char buf[256] = "";
        ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
        close(fds[0]);
        const char *p = n > 0 ? strstr(buf, "us_per_round=") : nullptr;
        if (arc != NO_ERROR || !p || !strstr(buf, "failed=0 ")) {
            state.SkipWithError("the runtime program failed");
            return;
        }
        state.SetIterationTime(double(strtoul(p + 13, nullptr, 10)) / 1e6);
    }
}

void hostSpawn(benchmark::State &state)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(NATIVE_HELLO), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, NATIVE_HELLO, &fa, nullptr, argv, environ)) {
            state.SkipWithError("posix_spawn");
            break;
        }
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&fa);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("spawn/corvx0_spawnv_wait", runtimeSpawn)->UseManualTime()->Iterations(3)->Repetitions(3);
    benchmark::RegisterBenchmark("spawn/host_posix_spawn_waitpid", hostSpawn)->UseRealTime()->MinTime(0.3)->Repetitions(3);
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\nRatio of the medians, corvx0 spawnv(P_WAIT) / host posix_spawn + waitpid (below 1: corvx0 is faster)\n");
    std::printf("%-30s %8.2f\n", "to posix_spawn+waitpid", times.ratio("spawn/corvx0_spawnv_wait", "spawn/host_posix_spawn_waitpid"));
    benchmark::Shutdown();
    return 0;
}
