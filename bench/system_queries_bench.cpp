// getuid and getloadavg beside the host's, in one run; after the report
// the program prints the ratio of the medians (below 1: the library is
// faster) and the time of the load averages' update path.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <os2.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "side_by_side.h"

extern "C" {
unsigned corvx0_getuid(void) __asm__("_std_getuid");
void *corvx0_hmalloc(size_t) __asm__("_hmalloc");
void corvx0_free(void *) __asm__("_std_free");
struct LoadAvgRecord {
    unsigned u32Samples[3];
    unsigned uTimestamp;
};
int __libc_spmGetLoadAvg(LoadAvgRecord *, unsigned *);
int __libc_spmSetLoadAvg(const LoadAvgRecord *);
}

namespace {

void readUid(benchmark::State &state, bool fLibrary)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fLibrary ? corvx0_getuid() : getuid());
}

// getloadavg has the same name in both libraries: each is taken from its own.
using LoadAvgFn = int (*)(double *, int);
LoadAvgFn loadAvgOf(const char *pszModule)
{
    void *pvModule = dlopen(pszModule, RTLD_LAZY | RTLD_NOLOAD);
    void *pfn = pvModule ? dlsym(pvModule, "getloadavg") : nullptr;
    if (!pfn) {
        std::fprintf(stderr, "no getloadavg in %s\n", pszModule);
        std::exit(1);
    }
    return reinterpret_cast<LoadAvgFn>(pfn);
}

// Within five seconds of an update the library answers from the shared
// record; the host reads its file every time.
void readLoadAverages(benchmark::State &state, bool fLibrary)
{
    static const LoadAvgFn s_pfnLibrary = loadAvgOf("corvx0.dll"), s_pfnHost = loadAvgOf("libc.so.6");
    LoadAvgFn pfn = fLibrary ? s_pfnLibrary : s_pfnHost;
    double ad[3];
    for (auto _ : state)
        benchmark::DoNotOptimize(pfn(ad, 3));
}

constexpr SideBySideCase<bool> kCases[] = {
    {"getuid", readUid, false},
    {"getloadavg", readLoadAverages, false},
};

// The update that a call after five quiet seconds makes: the shared record
// read, the system's state queried into the high-memory work buffer and
// its threads counted, the record stored.
void updateLoadAverages(benchmark::State &state)
{
    for (auto _ : state) {
        LoadAvgRecord rec;
        unsigned uNow;
        __libc_spmGetLoadAvg(&rec, &uNow);
        void *pv = corvx0_hmalloc(256 * 1024);
        DosQuerySysState(QS_PROCESS | QS_THREAD, 0, 0, 0, pv, 256 * 1024);
        unsigned c = 0;
        for (const QSPREC *p = static_cast<QSPTRREC *>(pv)->pProcRec; p->RecType == QS_PROCESS_REC;
             p = reinterpret_cast<const QSPREC *>(p->pThrdRec + p->cTCB))
            for (unsigned i = 0; i < p->cTCB; ++i)
                c += p->pThrdRec[i].state == QS_THREAD_RUNNING;
        benchmark::DoNotOptimize(c);
        corvx0_free(pv);
        __libc_spmSetLoadAvg(&rec);
    }
}

void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
    double ns = times.median("getloadavg/update");
    if (ns >= 0)
        std::printf("%-30s %6.1f us\n", "getloadavg update path", ns / 1000);
}

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, true, false);
    benchmark::RegisterBenchmark("getloadavg/update", updateLoadAverages)->MinTime(0.5)->Repetitions(3)->UseRealTime();
    return runAndPrint(argc, argv, print);
}
