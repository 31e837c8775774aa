// Starting a program of the platform against starting a native program, in
// one run: `os2run hello.exe` against the native hello started the same way
// (posix_spawn and waitpid from this process), and DosExecPgm with
// EXEC_SYNC of hello.exe against posix_spawn and waitpid of the native
// hello. The time is that of one start, from the call to the end of the
// child; the program prints the ratios of the platform's times to the
// native ones, of the wall times and of the processor time the children
// took (counter child_cpu_us, which a loaded machine disturbs less).
//
// This program is itself a process of the platform, so the programs it
// starts join its instance; a program of the runtime stays in the instance
// meanwhile (session_holder), as the shell of a session would, so that they
// also find the library's shared areas in place. A program started from a
// shell with nothing in its instance also sets those up (see
// `farm-bench --vs` for that case).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <os2.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "run_times.h"

extern char **environ;

namespace {

// The processor time of the ended children, in microseconds.
double childCpuUs()
{
    rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// Per case: the children's processor time and the starts it covers.
std::map<std::string, std::pair<double, double>> gChildCpu;

// Measures the children's processor time of a benchmark's loop.
class ChildCpu {
public:
    ChildCpu(benchmark::State &state, const char *name) : state_(state), name_(name), start_(childCpuUs()) {}
    ~ChildCpu()
    {
        double us = childCpuUs() - start_;
        state_.counters["child_cpu_us"] = benchmark::Counter(us, benchmark::Counter::kAvgIterations);
        auto &total = gChildCpu[name_];
        total.first += us;
        total.second += double(state_.iterations());
    }
    ChildCpu(const ChildCpu &) = delete;
    ChildCpu &operator=(const ChildCpu &) = delete;

private:
    benchmark::State &state_;
    const char *name_;
    double start_;
};

const std::string kHello = OS2_BIN_DIR "/hello.exe";
const std::string kOs2run = OS2_BIN_DIR "/os2run";
const std::string kNative = NATIVE_HELLO;
const std::string kHolder = SESSION_HOLDER;

// The session's program, alive while it is in scope.
class SessionHolder {
public:
    SessionHolder()
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char *argv[] = {const_cast<char *>(kOs2run.c_str()), const_cast<char *>(kHolder.c_str()), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        char ready[6];
        ssize_t n = pid_ > 0 ? read(out[0], ready, sizeof(ready)) : -1;  // its start is done
        (void)n;
        close(out[0]);
    }
    ~SessionHolder()
    {
        close(input_);
        if (pid_ > 0)
            while (waitpid(pid_, nullptr, 0) < 0) {
            }
    }
    SessionHolder(const SessionHolder &) = delete;
    SessionHolder &operator=(const SessionHolder &) = delete;

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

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
    ChildCpu cpu(state, "os2run_hello");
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
    ChildCpu cpu(state, "native_hello_spawned");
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
    ChildCpu cpu(state, "DosExecPgm_sync_hello");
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
    {
        SessionHolder session;
        benchmark::RunSpecifiedBenchmarks(&times);
    }
    for (const Pair &p : kPairs) {
        double r = times.ratio(p.platform, p.native);
        if (r > 0)
            printf("%s over %s: %.2f (wall)", p.platform, p.native, r);
        auto a = gChildCpu.find(p.platform), b = gChildCpu.find(p.native);
        if (a != gChildCpu.end() && b != gChildCpu.end() && a->second.second > 0 && b->second.second > 0 &&
            b->second.first > 0)
            printf(", %.2f (children's processor time)",
                   (a->second.first / a->second.second) / (b->second.first / b->second.second));
        printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
