// Opening and closing one named event semaphore in 1, 2 and 4 processes at
// once. Each process creates the event (or opens it when another process
// holds it) and closes it again, over and over; the time is that of one
// such pair, the wall time of a round over the pairs of all processes, so
// that a look-up whose cost grows with the number of openers shows as a
// growing time. The program prints the time with 2 and 4 processes over
// the time with 1.
//
// The processes are this program started again (--worker), each a process
// of the platform of its own in the instance of the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <os2.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_times.h"

namespace {

constexpr int kPairsPerProcess = 4000;
const char kName[] = "\\SEM32\\BENCH\\OPENCLOSE";

// One worker: waits for the go byte, runs its pairs, reports 'd' (or 'e'
// on an error) and ends.
int worker(int pairs)
{
    char go;
    if (read(0, &go, 1) != 1)
        return 2;
    for (int i = 0; i < pairs; ++i) {
        // The last other opener may close it between the two calls.
        HEV hev = 0;
        APIRET rc;
        do {
            rc = DosCreateEventSem(kName, &hev, 0, FALSE);
            if (rc == ERROR_DUPLICATE_NAME)
                rc = DosOpenEventSem(kName, &hev);
        } while (rc == ERROR_SEM_NOT_FOUND);
        if (rc != NO_ERROR || DosCloseEventSem(hev) != NO_ERROR) {
            ssize_t ignored = write(1, "e", 1);
            (void)ignored;
            return 1;
        }
    }
    return write(1, "d", 1) == 1 ? 0 : 1;
}

struct Worker {
    pid_t pid;
    int go;     // the worker's standard input
    int done;   // its standard output
};

Worker startWorker()
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        char pairs[16];
        snprintf(pairs, sizeof(pairs), "%d", kPairsPerProcess);
        execl("/proc/self/exe", "named_event_bench", "--worker", pairs, (char *)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    return Worker{pid, in[1], out[0]};
}

double seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_named_event_open_close(benchmark::State &state, int processes)
{
    for (auto _ : state) {
        // Started and settled before the clock runs: only the pairs count.
        std::vector<Worker> workers;
        for (int i = 0; i < processes; ++i)
            workers.push_back(startWorker());
        double start = seconds();
        for (Worker &w : workers)
            if (write(w.go, "g", 1) != 1)
                state.SkipWithError("a worker did not start");
        bool ok = true;
        for (Worker &w : workers) {
            char c = 0;
            ok = read(w.done, &c, 1) == 1 && c == 'd' && ok;
        }
        double elapsed = seconds() - start;
        for (Worker &w : workers) {
            close(w.go);
            close(w.done);
            int status;
            waitpid(w.pid, &status, 0);
        }
        if (!ok) {
            state.SkipWithError("a worker's calls failed");
            break;
        }
        state.SetIterationTime(elapsed / (double(processes) * kPairsPerProcess));
    }
    state.SetLabel("per pair");
}

std::string caseName(int processes) { return "named_event_open_close_" + std::to_string(processes) + "_processes"; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "--worker") == 0)
        return worker(atoi(argv[2]));
    for (int processes : {1, 2, 4})
        benchmark::RegisterBenchmark(caseName(processes).c_str(), BM_named_event_open_close, processes)
            ->UseManualTime()
            ->Iterations(5)
            ->Repetitions(3);
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    for (int processes : {2, 4}) {
        double r = times.ratio(caseName(processes), caseName(1));
        if (r > 0)
            printf("%d processes over 1: %.2f\n", processes, r);
    }
    benchmark::Shutdown();
    return 0;
}
