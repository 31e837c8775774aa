// The number conversions of corvx0 against the host's C library: strtod
// of the shortest texts of random doubles, of "%.3f" texts and of
// 20-digit texts; strtof and strtold of the shortest texts; gcvt(x, 17) of
// random doubles; and __dtoa mode 0 alone (the host has no counterpart).
//
// Each case runs three times, the side that runs first alternates from
// case to case, and the runs of all cases are interleaved in a random
// order. After the usual report the program prints, per case, the ratio of
// the library's median time to the host's (below 1: the library is
// faster). Set LIBC_EXACT_CONVERSIONS to measure the exact paths alone.
#include <benchmark/benchmark.h>

#include "run_times.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
double corvx0_strtod(const char *, char **) __asm__("_std_strtod");
float corvx0_strtof(const char *, char **) __asm__("_std_strtof");
long double corvx0_strtold(const char *, char **) __asm__("_std_strtold");
char *corvx0_gcvt(double, int, char *) __asm__("_std_gcvt");
char *__dtoa(double, int, int, int *, int *, char **);
void __freedtoa(char *);

double host_strtod(const char *, char **) __asm__("strtod");
float host_strtof(const char *, char **) __asm__("strtof");
long double host_strtold(const char *, char **) __asm__("strtold");
char *host_gcvt(double, int, char *) __asm__("gcvt");
}

namespace {

constexpr size_t kcTexts = 4096;

double randomDouble(std::mt19937_64 &gen)
{
    for (;;) {
        uint64_t u = gen() & 0x7fffffffffffffffULL;
        if ((u >> 52) != 0x7ff) {
            double d;
            std::memcpy(&d, &u, 8);
            return d;
        }
    }
}

// The shortest digits of d as "d.ddde+x", from the library's generator.
std::string shortestText(double d)
{
    int decpt, sign;
    char *end;
    char *p = __dtoa(d, 0, 0, &decpt, &sign, &end);
    std::string digits(p, end);
    __freedtoa(p);
    std::string s = digits.substr(0, 1);
    if (digits.size() > 1)
        s += "." + digits.substr(1);
    return s + "e" + std::to_string(decpt - 1);
}

struct Texts {
    std::vector<std::string> shortest, fixed3, digits20;
    std::vector<double> values;

    Texts()
    {
        std::mt19937_64 gen(12345);
        for (size_t i = 0; i < kcTexts; ++i) {
            double d = randomDouble(gen);
            values.push_back(d);
            shortest.push_back(shortestText(d));
            uint64_t n = gen() % 1000000000ULL;
            char ach[32];
            std::snprintf(ach, sizeof ach, "%llu.%03llu", (unsigned long long)(n / 1000), (unsigned long long)(n % 1000));
            fixed3.push_back(ach);
            std::string t(1, char('1' + gen() % 9));
            t += '.';
            for (int j = 0; j < 19; ++j)
                t += char('0' + gen() % 10);
            t += "e" + std::to_string(int(gen() % 600) - 300);
            digits20.push_back(t);
        }
    }
};

const Texts &texts()
{
    static Texts t;
    return t;
}

template <typename R>
void readTexts(benchmark::State &state, R (*read)(const char *, char **), const std::vector<std::string> *pTexts)
{
    size_t i = 0;
    for (auto _ : state) {
        R r = read((*pTexts)[i].c_str(), nullptr);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kcTexts;
    }
}

void gcvt17(benchmark::State &state, char *(*gcvt)(double, int, char *))
{
    const std::vector<double> &v = texts().values;
    char buf[40];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gcvt(v[i], 17, buf));
        i = (i + 1) % kcTexts;
    }
}

void dtoaMode0(benchmark::State &state)
{
    const std::vector<double> &v = texts().values;
    size_t i = 0;
    for (auto _ : state) {
        int decpt, sign;
        char *p = __dtoa(v[i], 0, 0, &decpt, &sign, nullptr);
        benchmark::DoNotOptimize(p);
        __freedtoa(p);
        i = (i + 1) % kcTexts;
    }
}

struct Case {
    const char *name;
    void (*library)(benchmark::State &);
    void (*host)(benchmark::State &);
};

const Case kCases[] = {
    {"strtod/shortest", [](benchmark::State &s) { readTexts(s, corvx0_strtod, &texts().shortest); },
     [](benchmark::State &s) { readTexts(s, host_strtod, &texts().shortest); }},
    {"strtod/%.3f", [](benchmark::State &s) { readTexts(s, corvx0_strtod, &texts().fixed3); },
     [](benchmark::State &s) { readTexts(s, host_strtod, &texts().fixed3); }},
    {"strtod/20digits", [](benchmark::State &s) { readTexts(s, corvx0_strtod, &texts().digits20); },
     [](benchmark::State &s) { readTexts(s, host_strtod, &texts().digits20); }},
    {"strtof/shortest", [](benchmark::State &s) { readTexts(s, corvx0_strtof, &texts().shortest); },
     [](benchmark::State &s) { readTexts(s, host_strtof, &texts().shortest); }},
    {"strtold/shortest", [](benchmark::State &s) { readTexts(s, corvx0_strtold, &texts().shortest); },
     [](benchmark::State &s) { readTexts(s, host_strtold, &texts().shortest); }},
    {"gcvt17", [](benchmark::State &s) { gcvt17(s, corvx0_gcvt); }, [](benchmark::State &s) { gcvt17(s, host_gcvt); }},
};

std::string caseName(const char *name, const char *side)
{
    return std::string(name) + "/" + side;
}

}  // namespace

int main(int argc, char **argv)
{
    texts();
    unsigned order = 0;
    for (const Case &c : kCases) {
        for (unsigned i = 0; i < 2; ++i) {
            bool library = (i + order) % 2 == 0;
            benchmark::RegisterBenchmark(caseName(c.name, library ? "corvx0" : "host").c_str(),
                                         library ? c.library : c.host)
                ->MinTime(0.2)
                ->Repetitions(3);
        }
        ++order;
    }
    benchmark::RegisterBenchmark("dtoa_mode0/corvx0", dtoaMode0)->MinTime(0.2)->Repetitions(3);
    initializeInterleaved(argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\nRatio corvx0 time / host time, medians (below 1: corvx0 is faster)\n");
    for (const Case &c : kCases) {
        double r = times.ratio(caseName(c.name, "corvx0"), caseName(c.name, "host"));
        if (r >= 0)
            std::printf("%-18s %6.2f\n", c.name, r);
    }
    double dtoa = times.median("dtoa_mode0/corvx0");
    if (dtoa >= 0)
        std::printf("%-18s %6.1f ns (corvx0 alone)\n", "__dtoa mode 0", dtoa);
    benchmark::Shutdown();
    return 0;
}
