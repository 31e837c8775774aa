// The directory-stream and path-name front ends beside the host's: a
// folder of 1000 entries (half made by the library's open, so with Unix
// attributes) listed with opendir, readdir to the end and closedir,
// beside the host's opendir/readdir/fstatat/closedir; realpath of a path
// of six components with one symbolic link; getcwd. Every case runs in
// both orders and three times; after the report the program prints the
// ratio of the medians, and the time of _abspath of a relative path of six
// components, which has no host counterpart.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_folder.h"
#include "side_by_side.h"

extern "C" {
void *corvx0_opendir(const char *) __asm__("_std_opendir");
void *corvx0_readdir(void *) __asm__("_std_readdir");
int corvx0_closedir(void *) __asm__("_std_closedir");
int corvx0_open(const char *, int, ...) __asm__("_std_open");
int corvx0_close(int) __asm__("_std_close");
char *corvx0_realpath(const char *, char *) __asm__("_std_realpath");
char *corvx0_getcwd(char *, size_t) __asm__("_std_getcwd");
int _abspath(char *, const char *, int);
}

namespace {

constexpr int kLibraryCreateWriteOnly = 0x0200 | 0x0001;     // the library's O_CREAT | O_WRONLY
constexpr unsigned kEntries = 1000;
std::string gBase;          // the host folder U: stands for

// The tree, once: U:/dir with the entries; U:/usr/local/share/doc/pkg/README
// with "lnk" beside "pkg", a link to it (a SYMLINK attribute for the
// library; "hostlnk", a host link, for the host).
void setUp()
{
    static bool fDone = false;
    if (fDone)
        return;
    fDone = true;
    gBase = attachBenchFolder("path_bench.d");
    mkdir((gBase + "/dir").c_str(), 0777);
    for (unsigned i = 0; i < kEntries; i++) {
        std::string name = "entry" + std::to_string(i);
        if (i % 2)
            corvx0_close(corvx0_open(("U:/dir/" + name).c_str(), kLibraryCreateWriteOnly, 0644));
        else
            std::ofstream(gBase + "/dir/" + name) << name;
    }
    makeLinkedTree(gBase, "U:");
}

void listFolder(benchmark::State &state, bool fLibrary)
{
    setUp();
    std::string host = gBase + "/dir";
    for (auto _ : state) {
        unsigned c = 0;
        if (fLibrary) {
            void *pDir = corvx0_opendir("U:/dir");
            while (corvx0_readdir(pDir))
                c++;
            corvx0_closedir(pDir);
        } else {
            DIR *d = opendir(host.c_str());
            int fd = dirfd(d);
            struct stat st;
            while (struct dirent *e = readdir(d)) {
                benchmark::DoNotOptimize(fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW));
                c++;
            }
            closedir(d);
        }
        if (c != kEntries + 2)
            return state.SkipWithError("the listing missed entries");
    }
}

// The host resolves the same six components relative to the folder it
// stands in, so that neither side walks more of them.
void resolveWithALink(benchmark::State &state, bool fLibrary)
{
    setUp();
    char sz[PATH_MAX], szSaved[PATH_MAX];
    if (!fLibrary && (!getcwd(szSaved, sizeof(szSaved)) || chdir(gBase.c_str()) != 0))
        return state.SkipWithError("no host folder");
    for (auto _ : state) {
        if (fLibrary)
            benchmark::DoNotOptimize(corvx0_realpath("U:/usr/local/share/doc/lnk/README", sz));
        else
            benchmark::DoNotOptimize(realpath("usr/local/share/doc/hostlnk/README", sz));
    }
    if (!fLibrary && chdir(szSaved) != 0)
        abort();
}

void currentDir(benchmark::State &state, bool fLibrary)
{
    char sz[PATH_MAX];
    for (auto _ : state)
        benchmark::DoNotOptimize(fLibrary ? corvx0_getcwd(sz, 260) : getcwd(sz, sizeof(sz)));
}

void absolutePath(benchmark::State &state)
{
    char sz[260];
    for (auto _ : state)
        benchmark::DoNotOptimize(_abspath(sz, "usr/local/share/doc/pkg/README", sizeof(sz)));
}

constexpr SideBySideCase<bool> kCases[] = {
    {"list_folder_1000", listFolder, false},
    {"realpath_6_with_a_link", resolveWithALink, false},
    {"getcwd", currentDir, false},
};

void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
    double ns = times.median("abspath_6_components/corvx0");
    if (ns >= 0)
        std::printf("\n_abspath of a relative path of six components: %.0f ns\n", ns);
}

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, true, false);
    benchmark::RegisterBenchmark("abspath_6_components/corvx0", absolutePath)->MinTime(0.5)->Repetitions(3)->UseRealTime();
    int rc = runAndPrint(argc, argv, print);
    if (!gBase.empty())
        std::system(("rm -rf '" + gBase + "'").c_str());
    return rc;
}
