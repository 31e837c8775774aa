// Opening and status of files through corvx0 beside the host's calls on the
// same files: open+close, a create that truncates an existing file +close
// and stat of a path six components deep, and fstat of an open descriptor,
// each on a drive that keeps extended attributes (JFS, E:) and on a LAN
// drive (L:), each over a host folder of its own with the same tree. The library resolves paths in
// user space one component at a time, as the host's realpath does, so the
// host is measured both with the plain call and with realpath before it.
// The status of the native path that the walk ends with is measured apart
// (native_stat). After the report the program prints the ratios of the
// medians.
//
// The files live in a folder of their own under the current directory
// (removed at the end), in the instance OS2_INSTANCE names.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "run_times.h"

extern "C" {
int corvx0_open(const char *, int, ...) __asm__("_std_open");
int corvx0_close(int) __asm__("_std_close");
int corvx0_stat(const char *, void *) __asm__("_std_stat");
int corvx0_fstat(int, void *) __asm__("_std_fstat");
int __libc_back_fsNativeFileStat(const char *, void *);
}

namespace {

constexpr int kO_RDONLY = 0, kO_WRONLY = 1, kO_CREAT = 0x200, kO_TRUNC = 0x400;
constexpr ULONG kDriveEA = 5, kDriveLAN = 12;   // E: and L:
constexpr char kLeaf[] = "d1/d2/d3/d4/d5/leaf.txt";
// The create-truncate cases replace a file of their own: the others measure
// a file that no case changes, as most files a program opens are.
constexpr char kMadeLeaf[] = "d1/d2/d3/d4/d5/made.txt";

std::string gRoot;   // the host folder of the benchmark, with E: in "ea" and L: in "lan"

std::string hostPath(const char *pszLeaf = kLeaf) { return gRoot + "/ea/" + pszLeaf; }
std::string drivePath(char chDrive, const char *pszLeaf = kLeaf) { return std::string(1, chDrive) + ":/" + pszLeaf; }

void makeTree()
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        abort();
    gRoot = std::string(cwd) + "/filestat-bench-" + std::to_string(getpid());
    mkdir(gRoot.c_str(), 0755);
    for (const char *root : {"/ea", "/lan"}) {
        std::string dir = gRoot + root;
        mkdir(dir.c_str(), 0755);
        for (const char *d : {"d1", "d2", "d3", "d4", "d5"}) {
            dir += std::string("/") + d;
            mkdir(dir.c_str(), 0755);
        }
    }
    if (os2SetDrive(kDriveEA, (gRoot + "/ea").c_str(), "JFS") != NO_ERROR
        || os2SetDrive(kDriveLAN, (gRoot + "/lan").c_str(), "LAN") != NO_ERROR)
        abort();
    // The EA drive's files carry their Unix attributes, as ones made by the
    // library do. The file the create-truncate cases replace is there from
    // the start, so that whichever case runs first finds it.
    for (char chDrive : {'E', 'L'})
        for (const char *pszLeaf : {kLeaf, kMadeLeaf}) {
            int fh = corvx0_open(drivePath(chDrive, pszLeaf).c_str(), kO_WRONLY | kO_CREAT, 0644);
            if (fh < 0)
                abort();
            corvx0_close(fh);
        }
}

void removeTree() { system(("rm -rf '" + gRoot + "'").c_str()); }

// The host's realpath before the call when asked.
const char *hostResolved(bool fRealpath, const std::string &path, char *pszBuf)
{
    if (!fRealpath)
        return path.c_str();
    if (!realpath(path.c_str(), pszBuf))
        abort();
    return pszBuf;
}

void libraryOpenClose(benchmark::State &state, char chDrive, int fFlags, const char *pszLeaf = kLeaf)
{
    std::string path = drivePath(chDrive, pszLeaf);
    for (auto _ : state) {
        int fh = corvx0_open(path.c_str(), fFlags, 0644);
        if (fh < 0)
            state.SkipWithError("open failed");
        corvx0_close(fh);
    }
}

void hostOpenClose(benchmark::State &state, bool fRealpath, int fFlags, const char *pszLeaf = kLeaf)
{
    char szBuf[PATH_MAX];
    std::string path = hostPath(pszLeaf);
    for (auto _ : state) {
        int fd = open(hostResolved(fRealpath, path, szBuf), fFlags, 0644);
        if (fd < 0)
            state.SkipWithError("open failed");
        close(fd);
    }
}

void libraryStat(benchmark::State &state, char chDrive)
{
    std::string path = drivePath(chDrive);
    alignas(8) char st[108];
    for (auto _ : state)
        if (corvx0_stat(path.c_str(), st) != 0)
            state.SkipWithError("stat failed");
}

void hostStat(benchmark::State &state, bool fRealpath)
{
    char szBuf[PATH_MAX];
    std::string path = hostPath();
    struct stat st;
    for (auto _ : state)
        if (stat(hostResolved(fRealpath, path, szBuf), &st) != 0)
            state.SkipWithError("stat failed");
}

// The status of the resolved path alone, without the walk.
void libraryNativeStat(benchmark::State &state, char chDrive)
{
    std::string path = std::string(1, chDrive) + ":\\d1\\d2\\d3\\d4\\d5\\leaf.txt";
    alignas(8) char st[108];
    for (auto _ : state)
        if (__libc_back_fsNativeFileStat(path.c_str(), st) != 0)
            state.SkipWithError("stat failed");
}

void libraryFstat(benchmark::State &state, char chDrive)
{
    int fh = corvx0_open(drivePath(chDrive).c_str(), kO_RDONLY);
    alignas(8) char st[108];
    for (auto _ : state)
        if (corvx0_fstat(fh, st) != 0)
            state.SkipWithError("fstat failed");
    corvx0_close(fh);
}

void hostFstat(benchmark::State &state, bool)
{
    int fd = open(hostPath().c_str(), O_RDONLY);
    struct stat st;
    for (auto _ : state)
        if (fstat(fd, &st) != 0)
            state.SkipWithError("fstat failed");
    close(fd);
}

void registerCase(const std::string &name, void (*fn)(benchmark::State &))
{
    benchmark::RegisterBenchmark(name.c_str(), fn)->MinTime(0.3)->Repetitions(3)->UseRealTime();
}

#define SIDE(name, body) registerCase(name, [](benchmark::State &s) { body; })

void registerAll()
{
    constexpr int kCreate = kO_WRONLY | kO_CREAT | kO_TRUNC;
    constexpr int kHostCreate = O_WRONLY | O_CREAT | O_TRUNC;
    SIDE("open_close/EA", libraryOpenClose(s, 'E', kO_RDONLY));
    SIDE("open_close/LAN", libraryOpenClose(s, 'L', kO_RDONLY));
    SIDE("open_close/host", hostOpenClose(s, false, O_RDONLY));
    SIDE("open_close/host_realpath", hostOpenClose(s, true, O_RDONLY));
    SIDE("create_trunc/EA", libraryOpenClose(s, 'E', kCreate, kMadeLeaf));
    SIDE("create_trunc/LAN", libraryOpenClose(s, 'L', kCreate, kMadeLeaf));
    SIDE("create_trunc/host", hostOpenClose(s, false, kHostCreate, kMadeLeaf));
    SIDE("create_trunc/host_realpath", hostOpenClose(s, true, kHostCreate, kMadeLeaf));
    SIDE("stat/EA", libraryStat(s, 'E'));
    SIDE("stat/LAN", libraryStat(s, 'L'));
    SIDE("stat/host", hostStat(s, false));
    SIDE("stat/host_realpath", hostStat(s, true));
    SIDE("native_stat/EA", libraryNativeStat(s, 'E'));
    SIDE("native_stat/LAN", libraryNativeStat(s, 'L'));
    SIDE("native_stat/host", hostStat(s, false));
    SIDE("fstat/EA", libraryFstat(s, 'E'));
    SIDE("fstat/LAN", libraryFstat(s, 'L'));
    SIDE("fstat/host", hostFstat(s, false));
}

void printRatios(const RunTimes &times)
{
    std::printf("\nRatio of the medians, corvx0 time / host time (below 1: corvx0 is faster)\n");
    std::printf("%-14s %-5s %10s %16s\n", "case", "drive", "/ host", "/ host realpath");
    for (const char *name : {"open_close", "create_trunc", "stat", "native_stat", "fstat"})
        for (const char *drive : {"EA", "LAN"}) {
            std::string lib = std::string(name) + "/" + drive;
            double r = times.ratio(lib, std::string(name) + "/host");
            double rReal = times.ratio(lib, std::string(name) + "/host_realpath");
            std::printf("%-14s %-5s %10.2f", name, drive, r);
            if (rReal >= 0)
                std::printf(" %16.2f", rReal);
            std::printf("\n");
        }
}

}  // namespace

int main(int argc, char **argv)
{
    makeTree();
    registerAll();
    initializeInterleaved(argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printRatios(times);
    benchmark::Shutdown();
    removeTree();
    return 0;
}
