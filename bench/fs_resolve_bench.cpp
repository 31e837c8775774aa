// __libc_Back_fsPathResolve of a path of six components under the Unix
// root of a chroot on a drive that keeps extended attributes: plain, with
// a symbolic link in it, and with a missing last name; beside the host's
// realpath of the same host path (a host symbolic link in the second
// case). Every case runs in both orders and three times; after the report
// the program prints the ratio of the medians and the cost per component.
#include <benchmark/benchmark.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "side_by_side.h"

extern "C" {
int __libc_Back_fsPathResolve(const char *pszPath, char *pszBuf, unsigned cchBuf, unsigned fFlags);
extern char __libc_gszUnixRoot[260];
extern unsigned __libc_gcchUnixRoot;
extern int __libc_gfInUnixTree;
}

namespace {

constexpr unsigned kComponents = 6;
std::string gHostRoot;

struct Case {
    const char *path;       // under the Unix root
    unsigned fFlags;
};
const Case kPlain = {"/usr/local/share/doc/pkg/README", 0};
const Case kLink = {"/usr/local/share/doc/lnk/README", 0};
const Case kMissing = {"/usr/local/share/doc/pkg/MISSING", 1};

// The tree, once: U: is the folder, the chroot its "root" folder; "lnk"
// is a link to "pkg" (a SYMLINK attribute for the library, a host link for
// the host).
void setUp()
{
    static bool fDone = false;
    if (fDone)
        return;
    fDone = true;
    std::string base = attachBenchFolder("fs_resolve_bench.d");
    gHostRoot = base + "/root";
    mkdir(gHostRoot.c_str(), 0777);
    makeLinkedTree(gHostRoot, "U:/root");
    strcpy(__libc_gszUnixRoot, "U:/root");
    __libc_gcchUnixRoot = 7;
    __libc_gfInUnixTree = 1;
}

void resolve(benchmark::State &state, const Case &c, bool fLibrary)
{
    setUp();
    std::string host = gHostRoot + c.path;
    if (&c == &kLink)
        host = gHostRoot + "/usr/local/share/doc/hostlnk/README";
    char sz[PATH_MAX];
    for (auto _ : state) {
        if (fLibrary)
            benchmark::DoNotOptimize(__libc_Back_fsPathResolve(c.path, sz, 260, c.fFlags));
        else
            benchmark::DoNotOptimize(realpath(host.c_str(), sz));
    }
}

void plain(benchmark::State &state, bool fLibrary) { resolve(state, kPlain, fLibrary); }
void oneLink(benchmark::State &state, bool fLibrary) { resolve(state, kLink, fLibrary); }
void missingLast(benchmark::State &state, bool fLibrary) { resolve(state, kMissing, fLibrary); }

constexpr SideBySideCase<bool> kCases[] = {
    {"resolve_6_components", plain, false},
    {"resolve_with_a_link", oneLink, false},
    {"resolve_missing_last", missingLast, false},
};

void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
    std::printf("\nPer component (median / %u), corvx0 and host, microseconds\n", kComponents);
    for (const SideBySideCase<bool> &c : kCases) {
        double lib = times.median(sideName(c.name, "corvx0")), host = times.median(sideName(c.name, "host"));
        if (lib >= 0 && host >= 0)
            std::printf("%-30s %8.2f %8.2f\n", c.name, lib / kComponents / 1000, host / kComponents / 1000);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, true, false);
    int rc = runAndPrint(argc, argv, print);
    std::system(("rm -rf '" + gHostRoot.substr(0, gHostRoot.rfind('/')) + "'").c_str());
    return rc;
}
