// _ea_get and _ea_put of 16 bytes, 4000 bytes and 64 KiB against the
// host's getxattr and setxattr, and chmod against the host's chmod, on one
// file of the current folder. The host keeps no attribute of 64 KiB on
// its usual file systems: that case then reports the host side as an
// error and prints no ratio. Every case runs in both orders and three
// times; after the report the program prints the ratio of the medians
// (below 1: the library is faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

#include "side_by_side.h"

extern "C" {
struct LibcEa {
    int flags;
    int size;
    void *value;
};
int _ea_get(LibcEa *dst, const char *path, int handle, const char *name);
int _ea_put(LibcEa *src, const char *path, int handle, const char *name);
void _ea_free(LibcEa *ptr);
int corvx0_chmod(const char *, unsigned) __asm__("_std_chmod");
}

namespace {

// Each case has a file of its own, so no case pays for another's
// attributes (a file holds 64 KiB of them at most).
const char *makeFile(const char *pszName)
{
    close(open(pszName, O_RDWR | O_CREAT | O_TRUNC, 0644));
    return pszName;
}

template <int CB>
void putCase(benchmark::State &state, bool fLibrary)
{
    const char *kFile = makeFile(fLibrary ? "ea_bench_put.dat" : "ea_bench_put_host.dat");
    std::vector<char> value(CB, 'e');
    LibcEa ea = {0, CB, value.data()};
    for (auto _ : state) {
        int rc = fLibrary ? _ea_put(&ea, kFile, 0, "BENCH") : setxattr(kFile, "user.BENCH", value.data(), CB, 0);
        if (rc != 0) {
            state.SkipWithError("the attribute was refused");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CB);
}

template <int CB>
void getCase(benchmark::State &state, bool fLibrary)
{
    const char *kFile = makeFile(fLibrary ? "ea_bench_get.dat" : "ea_bench_get_host.dat");
    std::vector<char> value(CB, 'g');
    LibcEa ea = {0, CB, value.data()};
    if (fLibrary ? _ea_put(&ea, kFile, 0, "BENCHGET") != 0
                 : setxattr(kFile, "user.BENCHGET", value.data(), CB, 0) != 0) {
        state.SkipWithError("the attribute was refused");
        return;
    }
    for (auto _ : state) {
        if (fLibrary) {
            LibcEa got;
            _ea_get(&got, kFile, 0, "BENCHGET");
            _ea_free(&got);
        } else {
            benchmark::DoNotOptimize(getxattr(kFile, "user.BENCHGET", value.data(), CB));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CB);
}

void chmodCase(benchmark::State &state, bool fLibrary)
{
    const char *kFile = makeFile(fLibrary ? "ea_bench_chmod.dat" : "ea_bench_chmod_host.dat");
    unsigned uMode = 0644;
    for (auto _ : state) {
        uMode ^= 0020;
        benchmark::DoNotOptimize(fLibrary ? corvx0_chmod(kFile, uMode) : chmod(kFile, uMode));
    }
}

constexpr SideBySideCase<bool> kCases[] = {
    {"ea_put_16B", putCase<16>, false},      {"ea_get_16B", getCase<16>, false},
    {"ea_put_4000B", putCase<4000>, false},  {"ea_get_4000B", getCase<4000>, false},
    {"ea_put_64KiB", putCase<65535>, false}, {"ea_get_64KiB", getCase<65535>, false},
    {"chmod", chmodCase, false},
};

}  // namespace

int main(int argc, char **argv)
{
    int rc = runSideBySide(argc, argv, kCases);
    static const char *const apszFiles[] = {"ea_bench_put.dat", "ea_bench_put_host.dat", "ea_bench_get.dat",
                                            "ea_bench_get_host.dat", "ea_bench_chmod.dat", "ea_bench_chmod_host.dat"};
    for (const char *psz : apszFiles)
        unlink(psz);
    return rc;
}
