// Message translation beside the host's C library: a gettext hit of a
// message found before (the library in de_DE, the host's messages and
// characters in de_DE.iso88591, one catalog file for both), and for the
// report the library's catgets of a loaded set, which has no host
// counterpart here (the host's catalogs are of another format). Both
// gettexts read LANGUAGE from the environment on every call.
//
// Each case runs three times in both orders; after the report the program
// prints the ratios of the medians.
#include <benchmark/benchmark.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "side_by_side.h"
#include "cat_writer.h"
#include "mo_writer.h"

extern "C" {
char *corvx0_setlocale(int, const char *) __asm__("_std_setlocale");
char *corvx0_dgettext(const char *, const char *) __asm__("__dgettext");
char *corvx0_bindtextdomain(const char *, const char *) __asm__("__bindtextdomain");
void *corvx0_catopen(const char *, int) __asm__("_std_catopen");
char *corvx0_catgets(void *, int, int, const char *) __asm__("_std_catgets");
}

namespace {

constexpr int kLcAll = -1;  // the library's category number
std::string gDir;
void *gCatd;

void writeFiles()
{
    char szTemplate[] = "/tmp/intl_bench.XXXXXX";
    gDir = mkdtemp(szTemplate);
    mo::Catalog c;
    c.messages = {{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"Hello", "Hallo"}, {"Bye", "Tschuess"}};
    for (int i = 0; i < 200; ++i)
        c.messages.push_back({"message " + std::to_string(i), "Nachricht " + std::to_string(i)});
    mkdir((gDir + "/de").c_str(), 0755);
    mkdir((gDir + "/de/LC_MESSAGES").c_str(), 0755);
    mo::writeFile(gDir + "/de/LC_MESSAGES/bench.mo", c.build());
    cat::Catalog cat;
    cat.sets = {{1, {{1, "eins"}, {2, "zwei"}, {3, "drei"}}}, {2, {{1, "set two"}}}};
    mo::writeFile(gDir + "/bench.cat", cat.build());
}

void removeFiles()
{
    unlink((gDir + "/de/LC_MESSAGES/bench.mo").c_str());
    rmdir((gDir + "/de/LC_MESSAGES").c_str());
    rmdir((gDir + "/de").c_str());
    unlink((gDir + "/bench.cat").c_str());
    rmdir(gDir.c_str());
}

void gettextHit(benchmark::State &state, bool fLibrary)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fLibrary ? corvx0_dgettext("bench", "message 100") : dgettext("bench", "message 100"));
}

void catgetsHit(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(corvx0_catgets(gCatd, 1, 2, "dflt"));
}

constexpr SideBySideCase<bool> kCases[] = {{"gettext_hit", gettextHit, false}};

void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
    std::printf("catgets of a loaded set: %.1f ns (the library alone)\n", times.median("catgets_hit"));
}

}  // namespace

int main(int argc, char **argv)
{
    writeFiles();
    if (!std::setlocale(LC_MESSAGES, "de_DE.iso88591") || !std::setlocale(LC_CTYPE, "de_DE.iso88591") ||
        !corvx0_setlocale(kLcAll, "de_DE")) {
        std::fprintf(stderr, "the locales de_DE (library) and de_DE.iso88591 (host) are needed\n");
        return 1;
    }
    bindtextdomain("bench", gDir.c_str());
    corvx0_bindtextdomain("bench", gDir.c_str());
    gCatd = corvx0_catopen((gDir + "/bench.cat").c_str(), 0);
    const char *pszLib = corvx0_dgettext("bench", "message 100"), *pszHost = dgettext("bench", "message 100");
    const char *pszCat = corvx0_catgets(gCatd, 1, 2, "dflt");
    std::printf("library: \"%s\", host: \"%s\", catgets: \"%s\"\n", pszLib, pszHost, pszCat);
    registerSideBySide(kCases, true, false);
    benchmark::RegisterBenchmark("catgets_hit", catgetsHit)->MinTime(0.5)->Repetitions(3)->UseRealTime();
    const int rc = runAndPrint(argc, argv, print);
    removeFiles();
    return rc;
}
