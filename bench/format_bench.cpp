// The printf and scanf engines of corvx0 against the host's C library:
// snprintf of "%d" (random 32-bit values), of "%.17g" (random finite
// doubles of uniform bits) and of "%s=%d %x"; fprintf of "%d %.6f\n" to a
// stream in binary mode over a file the host opened (fdopen); and sscanf
// of "%d %lf". Each case runs under "<name>/corvx0" and "<name>/host";
// the ratios of the medians follow the report (below 1: corvx0 is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "side_by_side.h"

extern "C" {
// The asm labels bind these declarations to the library's own symbols, so its functions link
// beside the host's of the same names. Streams pass as void *, so no stream type of the library
// has to be declared.
int corvx0_snprintf(char *, size_t, const char *, ...) __asm__("_std_snprintf");
int corvx0_sscanf(const char *, const char *, ...) __asm__("_std_sscanf");
void *corvx0_fdopen(int, const char *) __asm__("_std_fdopen");
int corvx0_fprintf(void *, const char *, ...) __asm__("_std_fprintf");
int corvx0_fclose(void *) __asm__("_std_fclose");
}

namespace {

// Length of each list in Values and the point where the loops' index wraps. A power of two lets
// the compiler turn the modulo into a mask, which keeps it cheap inside the timed loops.
constexpr size_t kcValues = 4096;

// A stream made by one side's fdopen may go only to the same side's fprintf and fclose.
// Initializers are positional and must follow this field order.
struct Side {
    int (*snprintf)(char *, size_t, const char *, ...);
    int (*sscanf)(const char *, const char *, ...);
    void *(*fdopen)(int, const char *);
    int (*fprintf)(void *, const char *, ...);
    int (*fclose)(void *);
};

struct Values {
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<double> moderate;   // values below 10^5 with fractions
    std::vector<std::string> words;
    std::vector<std::string> scanTexts;

    Values()
    {
        // The fixed seed gives both sides the same data. Adding or removing a draw shifts all
        // values drawn after it.
        std::mt19937_64 gen(4141);
        for (size_t i = 0; i < kcValues; ++i) {
            ints.push_back(int(uint32_t(gen())));
            // The mask clears the sign bit, so u >> 52 is the bare exponent. 0x7ff marks
            // infinities and NaNs, about one draw in 2048, and those are drawn again.
            for (;;) {
                uint64_t u = gen() & 0x7fffffffffffffffULL;
                if ((u >> 52) != 0x7ff) {
                    double d;
                    std::memcpy(&d, &u, 8);
                    doubles.push_back(d);
                    break;
                }
            }
            // A draw of 12345678 becomes 12345.678 plus 1e-9; the addend is too small to show in
            // six decimals, so "%.6f" prints 12345.678000.
            moderate.push_back(double(gen() % 100000000) / 1000.0 + 1e-9);
            words.push_back(std::string("key") + std::to_string(gen() % 1000));
            char ach[64];
            // The division keeps the integer within 2147483 of zero, so the longest text, such as
            // "-2147483 99999.999000", has 21 characters.
            std::snprintf(ach, sizeof(ach), "%d %.6f", int(uint32_t(gen())) / 1000,
                          double(gen() % 100000000) / 1000.0);
            scanTexts.push_back(ach);
        }
    }
};

const Values &values()
{
    static Values v;
    return v;
}

// The format must take exactly one argument of type T, which the variadic call can't check. The
// longest result is a "%.17g" such as 1.2345678901234567e-308 with 23 characters, so nothing is
// cut at 64.
template <typename T>
void formatEach(benchmark::State &state, Side side, const char *pszFormat, const std::vector<T> &v)
{
    char ach[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(side.snprintf(ach, sizeof(ach), pszFormat, v[i]));
        i = (i + 1) % kcValues;
    }
}

void formatInt(benchmark::State &state, Side side)
{
    formatEach(state, side, "%d", values().ints);
}

void formatG17(benchmark::State &state, Side side)
{
    formatEach(state, side, "%.17g", values().doubles);
}

void formatMixed(benchmark::State &state, Side side)
{
    const Values &v = values();
    char ach[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(side.snprintf(ach, sizeof(ach), "%s=%d %x", v.words[i].c_str(), v.ints[i], v.ints[i]));
        i = (i + 1) % kcValues;
    }
}

void fprintfFile(benchmark::State &state, Side side)
{
    const Values &v = values();
    const std::string path = "/tmp/format_bench." + std::to_string(getpid());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Only the descriptor crosses over to the side under test. A failed open leaves f null and
    // ends in the same skip as a failed fdopen.
    void *f = fd >= 0 ? side.fdopen(fd, "wb") : nullptr;
    if (!f) {
        state.SkipWithError("fdopen failed");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(side.fprintf(f, "%d %.6f\n", v.ints[i], v.moderate[i]));
        i = (i + 1) % kcValues;
    }
    // Closing after the loop keeps the flush of the last buffered output out of the measured time;
    // flushes of a full buffer during the loop do count.
    side.fclose(f);
    std::remove(path.c_str());
}

void scanIntDouble(benchmark::State &state, Side side)
{
    const std::vector<std::string> &v = values().scanTexts;
    size_t i = 0;
    for (auto _ : state) {
        int n;
        double d;
        benchmark::DoNotOptimize(side.sscanf(v[i].c_str(), "%d %lf", &n, &d));
        i = (i + 1) % kcValues;
    }
}

const SideBySideCase<Side> kCases[] = {
    {"snprintf/%d", formatInt, false},
    {"snprintf/%.17g", formatG17, false},
    {"snprintf/%s=%d %x", formatMixed, false},
    {"fprintf/%d %.6f\\n", fprintfFile, false},
    {"sscanf/%d %lf", scanIntDouble, false},
};

}  // namespace

int main(int argc, char **argv)
{
    // Builds the lists before any case is registered; later calls return the same object.
    values();
    const Side library = {corvx0_snprintf, corvx0_sscanf, corvx0_fdopen, corvx0_fprintf, corvx0_fclose};
    // The casts change only the stream type to void *, so that one Side type holds both libraries'
    // functions.
    const Side host = {std::snprintf, std::sscanf, reinterpret_cast<void *(*)(int, const char *)>(fdopen),
                       reinterpret_cast<int (*)(void *, const char *, ...)>(std::fprintf),
                       reinterpret_cast<int (*)(void *)>(std::fclose)};
    registerSideBySide(kCases, library, host);
    return runAndPrint(argc, argv, [](const RunTimes &times) { printSideBySideRatios(times, kCases); });
}
