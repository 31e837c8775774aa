// SysV semaphores beside the host's, in one run:
//   down_up   an uncontended semop of -1, then one of +1, on one semaphore
// The library's takes no system call there: the set's mutex is taken
// without waiting. After the report the program prints the ratio of the
// medians of the library's runs and the host's (below 1: the library is
// faster).
#include <benchmark/benchmark.h>
#include <sys/sem.h>

#include "side_by_side.h"

extern "C" {
int _std_semget(long key, int nsems, int semflg);
int _std_semctl(int semid, int semnum, int cmd, ...);
int _std_semop(int semid, struct sembuf *sops, unsigned nsops);
}

namespace {

enum class Side { Library, Host };

// The library's command numbers, which the host's header does not share.
constexpr int kLibRmid = 0, kLibSetVal = 8;

void downUp(benchmark::State &state, Side side)
{
    const bool fLib = side == Side::Library;
    int id = fLib ? _std_semget(IPC_PRIVATE, 1, 0600) : semget(IPC_PRIVATE, 1, 0600);
    if (id < 0) {
        state.SkipWithError("semget");
        return;
    }
    (fLib ? _std_semctl(id, 0, kLibSetVal, 1) : semctl(id, 0, SETVAL, 1));
    struct sembuf down = {0, -1, 0}, up = {0, 1, 0};
    for (auto _ : state) {
        if (fLib) {
            _std_semop(id, &down, 1);
            _std_semop(id, &up, 1);
        } else {
            semop(id, &down, 1);
            semop(id, &up, 1);
        }
    }
    (fLib ? _std_semctl(id, 0, kLibRmid) : semctl(id, 0, IPC_RMID));
}

constexpr SideBySideCase<Side> kCases[] = {
    {"down_up", downUp, false},
};

void printRatios(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
}

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, Side::Library, Side::Host);
    return runAndPrint(argc, argv, printRatios);
}
