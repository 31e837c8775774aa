// A folder of 1000 entries (half with Unix attributes) read through a
// directory descriptor, beside the host's readdir of the same folder, and
// beside readdir with the status of each entry (fstatat), which is what a
// record of the descriptor holds besides the name: type, attributes, size,
// time and the number stat reports; and rename over an existing file,
// beside the host's rename. Every case runs
// in both orders and three times; after the report the program prints the
// ratio of the medians.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <os2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_folder.h"
#include "side_by_side.h"

extern "C" {
int corvx0_open(const char *, int, ...) __asm__("_std_open");
int corvx0_read(int, void *, size_t) __asm__("_std_read");
int corvx0_close(int) __asm__("_std_close");
int corvx0_rename(const char *, const char *) __asm__("_std_rename");
}

namespace {

std::string gHost;      // the folder U: stands for

void setUp()
{
    static bool fDone = false;
    if (fDone)
        return;
    fDone = true;
    gHost = attachBenchFolder("dir_bench.d");
    mkdir((gHost + "/dir").c_str(), 0777);
    for (int i = 0; i < 1000; i++) {
        std::string name = "entry" + std::to_string(i);
        std::ofstream(gHost + "/dir/" + name) << name;
        if (i % 2)
            eadrive::setAttribute("U:/dir/" + name, "MODE", EAT_BINARY, std::string("\xa4\x81\0\0", 4));
    }
    std::ofstream(gHost + "/target") << "t";
}

void listFolder(benchmark::State &state, bool fLibrary, bool fHostStatus)
{
    setUp();
    std::string host = gHost + "/dir";
    static char ab[280 * 64];
    for (auto _ : state) {
        unsigned c = 0;
        if (fLibrary) {
            int fd = corvx0_open("U:/dir", 0);
            for (int cb; (cb = corvx0_read(fd, ab, sizeof(ab))) > 0;)
                c += unsigned(cb) / 280;
            corvx0_close(fd);
        } else {
            DIR *d = opendir(host.c_str());
            struct stat st;
            while (struct dirent *e = readdir(d))
                c += !fHostStatus || fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            closedir(d);
        }
        benchmark::DoNotOptimize(c);
    }
}

void readFolder(benchmark::State &state, bool fLibrary) { listFolder(state, fLibrary, false); }
void readFolderWithStatus(benchmark::State &state, bool fLibrary) { listFolder(state, fLibrary, true); }

void renameOver(benchmark::State &state, bool fLibrary)
{
    setUp();
    std::string from = gHost + "/from", to = gHost + "/target";
    for (auto _ : state) {
        state.PauseTiming();
        close(creat(from.c_str(), 0644));
        state.ResumeTiming();
        int rc = fLibrary ? corvx0_rename("U:/from", "U:/target") : std::rename(from.c_str(), to.c_str());
        benchmark::DoNotOptimize(rc);
    }
}

constexpr SideBySideCase<bool> kCases[] = {
    {"read_folder_1000", readFolder, false},
    {"read_folder_1000_status", readFolderWithStatus, false},
    {"rename_over_existing", renameOver, false},
};

}  // namespace

int main(int argc, char **argv)
{
    int rc = runSideBySide(argc, argv, kCases);
    if (!gHost.empty())
        std::system(("rm -rf '" + gHost + "'").c_str());
    return rc;
}
