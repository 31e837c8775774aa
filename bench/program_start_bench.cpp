// Starting a program of the platform against starting a native program, in
// one run: `os2run hello.exe` against the native hello started the same way
// (posix_spawn and waitpid from this process), and DosExecPgm with
// EXEC_SYNC of hello.exe against posix_spawn and waitpid of the native
// hello. The time is that of one start, from the call to the end of the
// child; the program prints the ratios of the platform's times to the
// native ones.
//
// This program is itself a process of the platform, so the programs it
// starts join its instance; a program started from a shell with no other
// process in its instance also creates the instance (see `farm-bench --vs`
// for that case).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <os2.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run_times.h"

extern char **environ;

namespace {

const std::string kHello = OS2_BIN_DIR "/hello.exe";
const std::string kOs2run = OS2_BIN_DIR "/os2run";
const std::string kNative = NATIVE_HELLO;

// Standard output of the children goes nowhere.
class QuietOutput {
public:
    QuietOutput() : saved_(dup(1))
    {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 1);
        close(null);
    }
    ~QuietOutput()
    {
        dup2(saved_, 1);
        close(saved_);
    }
    QuietOutput(const QuietOutput &) = delete;
    QuietOutput &operator=(const QuietOutput &) = delete;

private:
    int saved_;
};

bool spawnAndWait(const char *path, char *const argv[])
{
    pid_t pid;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_os2run_hello(benchmark::State &state)
{
    QuietOutput quiet;
    char *argv[] = {const_cast<char *>(kOs2run.c_str()), const_cast<char *>(kHello.c_str()), nullptr};
    for (auto _ : state)
        if (!spawnAndWait(argv[0], argv)) {
            state.SkipWithError("os2run failed");
            break;
        }
}

void BM_native_hello_spawned(benchmark::State &state)
{
    QuietOutput quiet;
    char *argv[] = {const_cast<char *>(kNative.c_str()), nullptr};
    for (auto _ : state)
        if (!spawnAndWait(argv[0], argv)) {
            state.SkipWithError("the native hello failed");
            break;
        }
}

void BM_DosExecPgm_sync_hello(benchmark::State &state)
{
    QuietOutput quiet;
    std::string args = kHello + '\0' + '\0' + '\0';
    for (auto _ : state) {
        RESULTCODES rc{};
        char fail[64];
        if (DosExecPgm(fail, sizeof(fail), EXEC_SYNC, args.c_str(), nullptr, &rc, kHello.c_str()) != NO_ERROR ||
            rc.codeTerminate != TC_EXIT || rc.codeResult != 0) {
            state.SkipWithError("DosExecPgm failed");
            break;
        }
    }
}

struct Pair {
    const char *platform, *native;
};
constexpr Pair kPairs[] = {
    {"os2run_hello", "native_hello_spawned"},
    {"DosExecPgm_sync_hello", "native_hello_spawned"},
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("os2run_hello", BM_os2run_hello)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("native_hello_spawned", BM_native_hello_spawned)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DosExecPgm_sync_hello", BM_DosExecPgm_sync_hello)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    for (const Pair &p : kPairs) {
        double r = times.ratio(p.platform, p.native);
        if (r > 0)
            printf("%s over %s: %.2f\n", p.platform, p.native, r);
    }
    benchmark::Shutdown();
    return 0;
}
