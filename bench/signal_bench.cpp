// Signals against the host's, in one run: a program of the runtime times
// its own loops (signal_calls bench): a raise to a handler on the own
// thread, a raise from a thread that blocks the signal to a handler on
// another thread, and a sigprocmask block/unblock pair; beside the host's
// raise, pthread_kill to a thread whose handler posts a semaphore, and
// the host's sigprocmask pair. A sigwait ping-pong between two threads
// and between two processes (signal_waits bench: send, then sigwait for the
// answer) beside the same with the host's pthread_kill, kill and sigwait.
// A SIGUSR1 round trip between two processes whose handlers answer
// (signal_send pingpong: kill, and a handler that sends it back) beside the
// host's kill and sigaction. Ratios of the medians of the per-round times;
// the repetitions of all cases run interleaved.
#include <benchmark/benchmark.h>
#include <os2.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run_times.h"

namespace {

constexpr int kRounds = 100000;
constexpr int kPingPongRounds = 5000;
constexpr int kRoundTrips = 10000;
constexpr int kRepetitions = 9;

struct Program {
    const char *pszName;
    const char *pszPath;
    const char *pszCommand;
    int cRounds;
};
const Program kSignalCalls = {"signal_calls", SIGNAL_CALLS, "bench", kRounds};
const Program kSignalWaits = {"signal_waits", SIGNAL_WAITS, "bench", kPingPongRounds};
const Program kSignalSend = {"signal_send", SIGNAL_SEND, "pingpong", kRoundTrips};

// One run of the runtime program: the nanoseconds per round of the key.
double runtimeRun(const char *pszKey, const Program &prog = kSignalCalls)
{
    char szTail[32];
    snprintf(szTail, sizeof(szTail), "%s %d", prog.pszCommand, prog.cRounds);
    std::string args = std::string(prog.pszName) + '\0' + szTail + '\0' + '\0';
    int fds[2];
    if (pipe(fds))
        return -1;
    int saved = dup(1);
    dup2(fds[1], 1);
    RESULTCODES rc = {};
    char szFail[64];
    APIRET arc = DosExecPgm(szFail, sizeof(szFail), EXEC_SYNC, args.c_str(), nullptr, &rc, prog.pszPath);
    dup2(saved, 1);
    close(saved);
    close(fds[1]);
    char buf[512] = "";
    ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    std::string key = std::string(pszKey) + "=";
    const char *p = n > 0 ? strstr(buf, key.c_str()) : nullptr;
    if (arc != NO_ERROR || !p || !strstr(buf, "runs_ok=00000001"))
        return -1;
    return double(strtoul(p + key.size(), nullptr, 16)) / 1e9;
}

void runtimeCase(benchmark::State &state, const char *pszKey, const Program *pProg)
{
    for (auto _ : state) {
        double t = runtimeRun(pszKey, *pProg);
        if (t < 0) {
            state.SkipWithError("the runtime program failed");
            return;
        }
        state.SetIterationTime(t);
    }
}

volatile sig_atomic_t gcRuns;
sem_t gSemRan;

void countingHandler(int) { gcRuns = gcRuns + 1; }
void postingHandler(int) { sem_post(&gSemRan); }

// Each host case sets the mask it needs: the cases run interleaved, and the
// sigwait cases block SIGUSR1 and SIGUSR2.
void setMask(int how, int iSignalNo)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSignalNo);
    pthread_sigmask(how, &set, nullptr);
}

void hostRaise(benchmark::State &state)
{
    signal(SIGUSR1, countingHandler);
    setMask(SIG_UNBLOCK, SIGUSR1);
    for (auto _ : state)
        raise(SIGUSR1);
}

// The receiving thread takes SIGURG alone, which nothing else sends: a
// SIGUSR2 that the sigwait between processes waits for never lands on it.
constexpr int kCrossSignal = SIGURG;

void *receiver(void *)
{
    sigset_t set;
    sigfillset(&set);
    sigdelset(&set, kCrossSignal);
    pthread_sigmask(SIG_SETMASK, &set, nullptr);
    for (;;)
        pause();
}

void hostCross(benchmark::State &state)
{
    sem_init(&gSemRan, 0, 0);
    signal(kCrossSignal, postingHandler);
    setMask(SIG_BLOCK, kCrossSignal);
    static pthread_t thread;
    static bool fStarted;
    if (!fStarted) {
        pthread_create(&thread, nullptr, receiver, nullptr);
        fStarted = true;
    }
    for (auto _ : state) {
        pthread_kill(thread, kCrossSignal);
        while (sem_wait(&gSemRan) != 0) {
        }
    }
}

void hostMask(benchmark::State &state)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    for (auto _ : state) {
        sigprocmask(SIG_BLOCK, &set, nullptr);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
}

// The host's ping-pong: send, then sigwait for the answer.
void *hostPong(void *pv)
{
    pthread_t peer = *static_cast<pthread_t *>(pv);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    for (;;) {
        int iSig;
        sigwait(&set, &iSig);
        pthread_kill(peer, SIGUSR2);
    }
}

sigset_t blockBoth()
{
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGUSR1);
    sigaddset(&both, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &both, nullptr);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    return usr2;
}

// The answering thread ends with the case: left waiting for SIGUSR1, it
// would take the answer of the round trip between processes, a signal to
// the process, and that case would wait for ever.
void hostPingPongThreads(benchmark::State &state)
{
    sigset_t usr2 = blockBoth();
    static pthread_t self;
    self = pthread_self();
    pthread_t thread;
    pthread_create(&thread, nullptr, hostPong, &self);
    for (auto _ : state) {
        pthread_kill(thread, SIGUSR1);
        int iSig;
        sigwait(&usr2, &iSig);
    }
    pthread_cancel(thread);
    pthread_join(thread, nullptr);
}

void hostPingPongProcesses(benchmark::State &state)
{
    sigset_t usr2 = blockBoth();
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        for (;;) {
            int iSig;
            sigwait(&usr1, &iSig);
            kill(getppid(), SIGUSR2);
        }
    }
    for (auto _ : state) {
        kill(pid, SIGUSR1);
        int iSig;
        sigwait(&usr2, &iSig);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The host's round trip: the parent's handler notes the answer, the
// child's handler sends SIGUSR1 back; the parent waits in sigsuspend.
volatile sig_atomic_t gfAnswered;

void answeredHandler(int) { gfAnswered = 1; }
void answerHandler(int) { kill(getppid(), SIGUSR1); }

void onSignal(int iSignalNo, void (*pfn)(int))
{
    struct sigaction act = {};
    act.sa_handler = pfn;
    sigemptyset(&act.sa_mask);
    sigaction(iSignalNo, &act, nullptr);
}

void hostRoundTrip(benchmark::State &state)
{
    onSignal(SIGUSR1, answerHandler);
    pid_t pid = fork();
    if (pid == 0) {
        setMask(SIG_UNBLOCK, SIGUSR1);
        for (;;)
            pause();
    }
    onSignal(SIGUSR1, answeredHandler);
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &old);
    sigset_t waitMask = old;
    sigdelset(&waitMask, SIGUSR1);
    for (auto _ : state) {
        gfAnswered = 0;
        kill(pid, SIGUSR1);
        while (!gfAnswered)
            sigsuspend(&waitMask);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    signal(SIGUSR1, SIG_DFL);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("raise/corvx0", runtimeCase, "ns_raise", &kSignalCalls)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("raise/host", hostRaise)->UseRealTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("cross/corvx0", runtimeCase, "ns_cross", &kSignalCalls)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("cross/host", hostCross)->UseRealTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("mask/corvx0", runtimeCase, "ns_mask", &kSignalCalls)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("mask/host", hostMask)->UseRealTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("sigwait_threads/corvx0", runtimeCase, "ns_threads", &kSignalWaits)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("sigwait_threads/host", hostPingPongThreads)->UseRealTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("sigwait_procs/corvx0", runtimeCase, "ns_procs", &kSignalWaits)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("sigwait_procs/host", hostPingPongProcesses)->UseRealTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("roundtrip/corvx0", runtimeCase, "ns_pingpong", &kSignalSend)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("roundtrip/host", hostRoundTrip)->UseRealTime()->Repetitions(kRepetitions);
    initializeInterleaved(argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\nRatio of the medians, corvx0 / host (below 1: corvx0 is faster)\n");
    std::printf("%-40s %8.2f\n", "raise to a handler on the own thread", times.ratio("raise/corvx0", "raise/host"));
    std::printf("%-40s %8.2f\n", "raise to a handler on another thread", times.ratio("cross/corvx0", "cross/host"));
    std::printf("%-40s %8.2f\n", "sigprocmask block/unblock", times.ratio("mask/corvx0", "mask/host"));
    std::printf("%-40s %8.2f\n", "sigwait ping-pong between threads", times.ratio("sigwait_threads/corvx0", "sigwait_threads/host"));
    std::printf("%-40s %8.2f\n", "sigwait ping-pong between processes", times.ratio("sigwait_procs/corvx0", "sigwait_procs/host"));
    std::printf("%-40s %8.2f\n", "SIGUSR1 round trip between processes", times.ratio("roundtrip/corvx0", "roundtrip/host"));
    benchmark::Shutdown();
    return 0;
}
