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
#include "runtime_rounds.h"

extern char **environ;

namespace {

constexpr int kRounds = 40;

void runtimeSpawn(benchmark::State &state)
{
    std::string args = std::string("spawn_calls") + '\0' + "bench " + std::to_string(kRounds) + " C:" + HELLO +
                       '\0' + '\0';
    timeRuntimeRounds(state, SPAWN_CALLS, args, "failed=0 ", 10);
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
