// The time conversions and texts against the host's C library: localtime_r,
// gmtime_r and mktime over the 8760 hours of 2024 under the Central
// European rule (the host's TZ "CET-1CEST,M3.5.0,M10.5.0/3", the library's
// "CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600"), strftime of two formats in
// the C locale, and for the report strptime and gettimeofday. Before the
// runs the program compares every hour's results of both sides and prints
// the number of disagreements.
//
// Each case runs three times in both orders; after the report the program
// prints the ratios of the medians.
#include <benchmark/benchmark.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "side_by_side.h"

extern "C" {
int corvx0_setenv(const char *, const char *, int) __asm__("_std_setenv");
void corvx0_tzset(void) __asm__("_std_tzset");
struct tm *corvx0_localtime_r(const time_t *, struct tm *) __asm__("_std_localtime_r");
struct tm *corvx0_gmtime_r(const time_t *, struct tm *) __asm__("_std_gmtime_r");
time_t corvx0_mktime(struct tm *) __asm__("_std_mktime");
size_t corvx0_strftime(char *, size_t, const char *, const struct tm *) __asm__("_std_strftime");
char *corvx0_strptime(const char *, const char *, struct tm *) __asm__("_std_strptime");
int corvx0_gettimeofday(struct timeval *, void *) __asm__("_std_gettimeofday");
}

namespace {

constexpr time_t kYearStart = 1704067200;  // 2024-01-01 00:00:00 UTC
constexpr int kHours = 8760;

// One side's functions. The library fills only the nine standard fields of
// a struct tm, so the host's larger record serves both.
struct Side {
    struct tm *(*localtime_r)(const time_t *, struct tm *);
    struct tm *(*gmtime_r)(const time_t *, struct tm *);
    time_t (*mktime)(struct tm *);
    size_t (*strftime)(char *, size_t, const char *, const struct tm *);
    char *(*strptime)(const char *, const char *, struct tm *);
    int (*gettimeofday)(struct timeval *, void *);
};

int hostGettimeofday(struct timeval *ptv, void *) { return gettimeofday(ptv, nullptr); }

const Side kLibrary = {corvx0_localtime_r, corvx0_gmtime_r, corvx0_mktime,
                       corvx0_strftime,    corvx0_strptime, corvx0_gettimeofday};
const Side kHost = {localtime_r, gmtime_r, mktime, strftime, strptime, hostGettimeofday};

struct tm gaLocal[kHours];  // the host's local times of the hours, for mktime

void setZones()
{
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    corvx0_setenv("TZ", "CET-1CEST,3,-1,0,7200,10,-1,0,10800,3600", 1);
    corvx0_tzset();
    for (int i = 0; i < kHours; ++i) {
        const time_t t = kYearStart + time_t(i) * 3600;
        localtime_r(&t, &gaLocal[i]);
    }
}

bool sameFields(const struct tm &a, const struct tm &b)
{
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
           a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
           a.tm_isdst == b.tm_isdst;
}

// Hours whose local time, UTC time or mktime result differ between the sides.
int disagreements()
{
    int c = 0;
    for (int i = 0; i < kHours; ++i) {
        const time_t t = kYearStart + time_t(i) * 3600;
        struct tm lib {}, host {};
        corvx0_localtime_r(&t, &lib);
        localtime_r(&t, &host);
        bool fSame = sameFields(lib, host);
        corvx0_gmtime_r(&t, &lib);
        gmtime_r(&t, &host);
        fSame = fSame && lib.tm_hour == host.tm_hour && lib.tm_mday == host.tm_mday && lib.tm_yday == host.tm_yday;
        struct tm tmLib = gaLocal[i], tmHost = gaLocal[i];
        fSame = fSame && corvx0_mktime(&tmLib) == t && mktime(&tmHost) == t;
        c += !fSame;
    }
    return c;
}

void benchLocaltime(benchmark::State &state, Side s)
{
    struct tm tm;
    for (auto _ : state)
        for (int i = 0; i < kHours; ++i) {
            const time_t t = kYearStart + time_t(i) * 3600;
            benchmark::DoNotOptimize(s.localtime_r(&t, &tm));
        }
    state.SetItemsProcessed(state.iterations() * kHours);
}

void benchGmtime(benchmark::State &state, Side s)
{
    struct tm tm;
    for (auto _ : state)
        for (int i = 0; i < kHours; ++i) {
            const time_t t = kYearStart + time_t(i) * 3600;
            benchmark::DoNotOptimize(s.gmtime_r(&t, &tm));
        }
    state.SetItemsProcessed(state.iterations() * kHours);
}

void benchMktime(benchmark::State &state, Side s)
{
    for (auto _ : state)
        for (int i = 0; i < kHours; ++i) {
            struct tm tm = gaLocal[i];
            benchmark::DoNotOptimize(s.mktime(&tm));
        }
    state.SetItemsProcessed(state.iterations() * kHours);
}

void strftimeOf(benchmark::State &state, Side s, const char *pszFormat)
{
    char ach[64];
    const struct tm &tm = gaLocal[4000];
    for (auto _ : state)
        benchmark::DoNotOptimize(s.strftime(ach, sizeof ach, pszFormat, &tm));
}

void benchStrftimeIso(benchmark::State &state, Side s) { strftimeOf(state, s, "%Y-%m-%d %H:%M:%S"); }
void benchStrftimeDate(benchmark::State &state, Side s) { strftimeOf(state, s, "%a %b %e %H:%M:%S %Y"); }

void benchStrptime(benchmark::State &state, Side s)
{
    struct tm tm;
    for (auto _ : state) {
        std::memset(&tm, 0, sizeof tm);
        benchmark::DoNotOptimize(s.strptime("2024-06-16 13:45:07", "%Y-%m-%d %H:%M:%S", &tm));
    }
}

void benchGettimeofday(benchmark::State &state, Side s)
{
    struct timeval tv;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.gettimeofday(&tv, nullptr));
}

constexpr SideBySideCase<Side> kCases[] = {
    {"localtime_r_8760h", benchLocaltime, false},
    {"gmtime_r_8760h", benchGmtime, false},
    {"mktime_8760h", benchMktime, false},
    {"strftime_iso", benchStrftimeIso, false},
    {"strftime_asctime_form", benchStrftimeDate, false},
    {"strptime_iso", benchStrptime, false},
    {"gettimeofday", benchGettimeofday, false},
};

int gcDisagreements;

void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
    std::printf("hours of 2024 on which the sides disagree: %d\n", gcDisagreements);
}

}  // namespace

int main(int argc, char **argv)
{
    setZones();
    gcDisagreements = disagreements();
    registerSideBySide(kCases, kLibrary, kHost);
    return runAndPrint(argc, argv, print);
}
