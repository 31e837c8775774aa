// The file-system calls of the platform beside the host's: DosRead and
// DosWrite of 16 bytes and 64 KiB beside read and write, DosOpen+DosClose
// beside open+close, DosQueryPathInfo level 12 four directories deep
// beside stat, a level-2 search of 1000 entries beside readdir+fstatat, and
// a create in a 5000-entry folder (a name no entry has in any case, which
// the case-blind lookup must see through) beside the host's.
//
// The files live in a folder of their own under the current directory
// (removed at the end), in the instance OS2_INSTANCE names. After the report the program prints the ratio of the
// platform's median time to the host's per case.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <os2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_times.h"

namespace {

// Absolute and without a trailing slash. It is empty until makeTree sets it, so at() gives usable
// paths only after that call.
std::string gRoot;   // host folder of the benchmark's files
// Both block sizes divide it evenly: one pass takes 1048576 calls of 16 bytes or 256 calls of 64
// KiB, and the last call ends exactly at the end of the file.
constexpr size_t kDataSize = 16 << 20;   // the file of the reads and writes

std::string at(const std::string &rel) { return gRoot + "/" + rel; }

// Creates everything the cases later open by name. The entry counts matter: the find walk checks
// its total against the 1000 files made here, and the create cases rely on 5000 existing names.
void makeTree()
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)))
        abort();
    // The process id keeps runs started from the same directory out of each other's files.
    gRoot = std::string(cwd) + "/fsbench-" + std::to_string(getpid());
    mkdir(gRoot.c_str(), 0755);
    mkdir(at("a").c_str(), 0755);
    mkdir(at("a/b").c_str(), 0755);
    mkdir(at("a/b/c").c_str(), 0755);
    mkdir(at("a/b/c/d").c_str(), 0755);
    close(open(at("a/b/c/d/leaf.txt").c_str(), O_CREAT | O_WRONLY, 0644));
    int fd = open(at("data.bin").c_str(), O_CREAT | O_RDWR, 0644);
    std::vector<char> block(65536, 'd');
    // Writes 256 blocks of real data instead of only setting the size, so the read cases don't run
    // over a hole. A short write aborts, since the I/O cases count on the full length.
    for (size_t done = 0; done < kDataSize; done += block.size())
        if (write(fd, block.data(), block.size()) != ssize_t(block.size()))
            abort();
    close(fd);
    mkdir(at("thousand").c_str(), 0755);
    for (int i = 0; i < 1000; ++i)
        close(open(at("thousand/entry" + std::to_string(i) + ".dat").c_str(), O_CREAT | O_WRONLY, 0644));
    mkdir(at("big").c_str(), 0755);
    for (int i = 0; i < 5000; ++i)
        close(open(at("big/name" + std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY, 0644));
}

void removeTree() { system(("rm -rf '" + gRoot + "'").c_str()); }

// ---- read and write ----
// Sequential calls through the 16 MiB file, back to its start at the end.

HFILE openData()
{
    HFILE h = 0;
    ULONG action;
    // The action flag opens an existing file and never creates one, so makeTree must have run.
    // Size and attributes are 0 because they matter only for a new file.
    DosOpen(at("data.bin").c_str(), &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
            OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr);
    return h;
}

// The direction is a template parameter, so the test of Write inside the timed loop is a constant
// and adds no branch to the calls being measured.
template <bool Write>
void platformIo(benchmark::State &state)
{
    size_t size = size_t(state.range(0));
    HFILE h = openData();
    std::vector<char> buf(size, 'w');
    size_t pos = 0;
    ULONG cb, newPos;
    for (auto _ : state) {
        // Rewinds before a call that would cross the end, so reads don't meet end of file and
        // writes don't grow it. The seek is timed too, but comes once in 256 calls for 64 KiB and
        // more rarely for 16 bytes.
        if (pos + size > kDataSize) {
            DosSetFilePtr(h, 0, FILE_BEGIN, &newPos);
            pos = 0;
        }
        if (Write)
            DosWrite(h, buf.data(), ULONG(size), &cb);
        else
            DosRead(h, buf.data(), ULONG(size), &cb);
        pos += size;
    }
    DosClose(h);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Mirrors platformIo step by step, with the same file, buffer size and rewind rule, so that the
// ratio compares the calls and not the loops. Change both together.
template <bool Write>
void hostIo(benchmark::State &state)
{
    size_t size = size_t(state.range(0));
    int fd = open(at("data.bin").c_str(), O_RDWR);
    std::vector<char> buf(size, 'w');
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + size > kDataSize) {
            lseek(fd, 0, SEEK_SET);
            pos = 0;
        }
        if (Write)
            benchmark::DoNotOptimize(write(fd, buf.data(), size));
        else
            benchmark::DoNotOptimize(read(fd, buf.data(), size));
        pos += size;
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// ---- open and close, status ----

void platformOpenClose(benchmark::State &state)
{
    std::string path = at("data.bin");
    for (auto _ : state) {
        HFILE h;
        ULONG action;
        // A failure leaves the timed loop at once with an error, so that the quick return of a
        // failing call isn't reported as a good time.
        if (DosOpen(path.c_str(), &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
            return state.SkipWithError("DosOpen");
        DosClose(h);
    }
}

void hostOpenClose(benchmark::State &state)
{
    std::string path = at("data.bin");
    for (auto _ : state)
        close(open(path.c_str(), O_RDWR));
}

void platformQueryPath(benchmark::State &state)
{
    std::string path = at("a/b/c/d/leaf.txt");
    // The buffer type has to match the level asked for: FIL_QUERYEASIZEL fills a FILESTATUS4L,
    // with 64-bit sizes and the size of the extended attributes.
    FILESTATUS4L st;
    for (auto _ : state)
        if (DosQueryPathInfo(path.c_str(), FIL_QUERYEASIZEL, &st, sizeof(st)) != NO_ERROR)
            return state.SkipWithError("DosQueryPathInfo");
}

void hostStat(benchmark::State &state)
{
    std::string path = at("a/b/c/d/leaf.txt");
    struct stat st;
    for (auto _ : state)
        benchmark::DoNotOptimize(stat(path.c_str(), &st));
}

// ---- directory walks ----

void platformFindWalk(benchmark::State &state)
{
    std::string pattern = at("thousand/*");
    static char buf[65536];
    for (auto _ : state) {
        // Both values are input and output. HDIR_CREATE asks for a new search handle, which the
        // call stores in h, so it is set again for each walk. count goes in as the most entries
        // wanted, here 65536 / 40 = 1638, and comes back as the number returned; hence the reset
        // before DosFindNext.
        HDIR h = HDIR_CREATE;
        ULONG count = sizeof(buf) / 40, total = 0;
        APIRET rc = DosFindFirst(pattern.c_str(), &h, 0x37, buf, sizeof(buf), &count, FIL_QUERYEASIZE);
        while (rc == NO_ERROR) {
            total += count;
            count = sizeof(buf) / 40;
            rc = DosFindNext(h, buf, sizeof(buf), &count);
        }
        DosFindClose(h);
        // The 1000 files plus "." and ".." make 1002. A changed number of files in makeTree needs
        // a change here as well.
        if (total != 1002)
            return state.SkipWithError("the walk missed entries");
    }
}

void hostReaddirWalk(benchmark::State &state)
{
    std::string dir = at("thousand");
    for (auto _ : state) {
        DIR *d = opendir(dir.c_str());
        int fd = dirfd(d);
        struct stat st;
        // readdir yields names, while the platform's search also returns sizes and times; the
        // fstatat per entry evens out the work. Going through the directory's descriptor saves
        // resolving the whole path each time. That descriptor belongs to d, and closedir releases
        // it.
        while (struct dirent *e = readdir(d))
            benchmark::DoNotOptimize(fstatat(fd, e->d_name, &st, 0));
        closedir(d);
    }
}

// ---- a create in a big folder ----

void platformCreateInBigFolder(benchmark::State &state)
{
    std::string path = at("big/NEWCOMER.TXT");
    for (auto _ : state) {
        HFILE h;
        ULONG action;
        // CREATE_IF_NEW fails when the file exists, so each round depends on the unlink of the one
        // before.
        if (DosOpen(path.c_str(), &h, &action, 0, 0, OPEN_ACTION_CREATE_IF_NEW,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
            return state.SkipWithError("DosOpen");
        DosClose(h);
        // The removal is only preparation for the next round and stays out of the measured time.
        // It also keeps the folder at 5000 entries when each create starts.
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
}

void hostCreateInBigFolder(benchmark::State &state)
{
    std::string path = at("big/NEWCOMER.TXT");
    for (auto _ : state) {
        // O_EXCL matches the platform's create-only action: an existing file makes the open fail
        // instead of being reused.
        close(open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666));
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
}

// One row of the report. arg reaches the functions as state.range(0); the I/O cases take it as
// their block size, the others ignore it and get 0.
struct Pair {
    const char *name;
    void (*platform)(benchmark::State &);
    void (*host)(benchmark::State &);
    long arg;
};

const Pair kPairs[] = {
    {"read/16", platformIo<false>, hostIo<false>, 16},
    {"read/65536", platformIo<false>, hostIo<false>, 65536},
    {"write/16", platformIo<true>, hostIo<true>, 16},
    {"write/65536", platformIo<true>, hostIo<true>, 65536},
    {"open+close", platformOpenClose, hostOpenClose, 0},
    {"pathinfo12-depth4", platformQueryPath, hostStat, 0},
    {"find-walk-1000", platformFindWalk, hostReaddirWalk, 0},
    {"create-in-5000", platformCreateInBigFolder, hostCreateInBigFolder, 0},
};

}  // namespace

int main(int argc, char **argv)
{
    // The files have to exist before the benchmarks run, and removeTree may come only after the
    // last of them.
    makeTree();
    for (const Pair &p : kPairs) {
        benchmark::RegisterBenchmark((std::string(p.name) + "/platform").c_str(), p.platform)
            ->Arg(p.arg)
            ->MinTime(0.2)
            ->Repetitions(3);
        benchmark::RegisterBenchmark((std::string(p.name) + "/host").c_str(), p.host)
            ->Arg(p.arg)
            ->MinTime(0.2)
            ->Repetitions(3);
    }
    initializeInterleaved(argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\nRatio platform time / host time, medians\n");
    for (const Pair &p : kPairs) {
        // The lookup names must be built exactly as in the registration above, with the same
        // "/platform" and "/host" endings. A negative result means there is no ratio, and a dash
        // is printed.
        double r = times.ratio(std::string(p.name) + "/platform", std::string(p.name) + "/host");
        if (r >= 0)
            std::printf("%-20s %6.2f\n", p.name, r);
        else
            std::printf("%-20s %6s\n", p.name, "-");
    }
    benchmark::Shutdown();
    removeTree();
    return 0;
}
