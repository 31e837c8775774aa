// fork against the host's, in one run: a program of the runtime times its
// own loop of fork, the child's _exit and waitpid (fork_e2e bench, with
// 1 MiB of touched heap), beside the host's fork + _exit + waitpid and
// fork + execve of a native program + waitpid with the same heap. The
// runtime's child starts anew from its executable, so fork + execve is
// its floor. Ratios of the medians of the per-round times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <os2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run_times.h"
#include "runtime_rounds.h"

namespace {

constexpr int kRounds = 40;

void runtimeFork(benchmark::State &state)
{
    char szTail[32];
    snprintf(szTail, sizeof(szTail), "bench %d", kRounds);
    std::string args = std::string("fork_e2e") + '\0' + szTail + '\0' + '\0';
    timeRuntimeRounds(state, FORK_E2E, args, "failed=00000000", 16);
}

char *gpHeap;

void touchHeap()
{
    if (!gpHeap) {
        gpHeap = static_cast<char *>(malloc(1 << 20));
        memset(gpHeap, 1, 1 << 20);
    }
}

void hostForkExit(benchmark::State &state)
{
    touchHeap();
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        int status;
        waitpid(pid, &status, 0);
    }
}

void hostForkExec(benchmark::State &state)
{
    touchHeap();
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            char *argv[] = {const_cast<char *>(NATIVE_HELLO), nullptr};
            int fd = open("/dev/null", 1);
            dup2(fd, 1);
            execv(NATIVE_HELLO, argv);
            _exit(127);
        }
        int status;
        waitpid(pid, &status, 0);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 0; i < 2; ++i) {
        benchmark::RegisterBenchmark("fork/corvx0", runtimeFork)->UseManualTime()->Iterations(3)->Repetitions(3);
        benchmark::RegisterBenchmark("fork/host_fork_exit", hostForkExit)->UseRealTime()->MinTime(0.3)->Repetitions(3);
        benchmark::RegisterBenchmark("fork/host_fork_exec", hostForkExec)->UseRealTime()->MinTime(0.3)->Repetitions(3);
    }
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\nRatio of the medians, corvx0 fork / host (below 1: corvx0 is faster)\n");
    std::printf("%-30s %8.2f\n", "to fork+execve", times.ratio("fork/corvx0", "fork/host_fork_exec"));
    std::printf("%-30s %8.2f\n", "to fork+_exit", times.ratio("fork/corvx0", "fork/host_fork_exit"));
    benchmark::Shutdown();
    return 0;
}
