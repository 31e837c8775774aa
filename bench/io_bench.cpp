// read and write of corvx0 against the host's: 16 B, 4 KiB, 64 KiB and
// 1 MiB at offset 0 of a file, in binary mode, and in text mode over data
// without LF and with one LF in every 64 bytes (the host has no text mode
// and moves the same bytes unchanged). Every case runs in both orders and
// three times; after the report the program prints the ratio of the
// medians (below 1: the library is faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <os2.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "side_by_side.h"

extern "C" {
struct LibcFH {
    unsigned fFlags;
};
LibcFH *__libc_FH(int fh);
int corvx0_read(int, void *, size_t) __asm__("_std_read");
int corvx0_write(int, const void *, size_t) __asm__("_std_write");
}

namespace {

constexpr unsigned kTextFlag = 0x40000;
constexpr size_t kLargest = 1 << 20;

enum Mode { kBinary, kTextPlain, kTextLines };

int gfhBinary, gfhText;

// The file the cases work on, once per program: as many bytes as the
// largest case, with an LF in every 64 when asked.
std::vector<char> &data(Mode mode)
{
    static std::vector<char> plain(kLargest, 'a'), lines;
    if (lines.empty()) {
        lines = plain;
        for (size_t i = 63; i < lines.size(); i += 64)
            lines[i] = '\n';
    }
    return mode == kTextLines ? lines : plain;
}

int handle(Mode mode)
{
    if (!gfhBinary) {
        HFILE h = 0;
        ULONG ulAction = 0;
        DosOpen("io_bench.dat", &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr);
        gfhBinary = int(h);
        gfhText = dup(gfhBinary);
        __libc_FH(gfhBinary)->fFlags &= ~kTextFlag;
        __libc_FH(gfhText)->fFlags |= kTextFlag;
    }
    return mode == kBinary ? gfhBinary : gfhText;
}

template <size_t CB, Mode M>
void readCase(benchmark::State &state, bool fLibrary)
{
    int fh = handle(M);
    std::vector<char> &src = data(M);
    lseek(fh, 0, SEEK_SET);
    ftruncate(fh, 0);
    ::write(fh, src.data(), CB);
    std::vector<char> buf(CB);
    for (auto _ : state) {
        lseek(fh, 0, SEEK_SET);
        int cb = fLibrary ? corvx0_read(fh, buf.data(), CB) : int(::read(fh, buf.data(), CB));
        benchmark::DoNotOptimize(cb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CB));
}

template <size_t CB, Mode M>
void writeCase(benchmark::State &state, bool fLibrary)
{
    int fh = handle(M);
    const std::vector<char> &src = data(M);
    for (auto _ : state) {
        lseek(fh, 0, SEEK_SET);
        int cb = fLibrary ? corvx0_write(fh, src.data(), CB) : int(::write(fh, src.data(), CB));
        benchmark::DoNotOptimize(cb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CB));
}

#define IO_CASES(name, cb)                                                              \
    {"read_" name "_binary", readCase<cb, kBinary>, false},                              \
    {"read_" name "_text", readCase<cb, kTextPlain>, false},                             \
    {"read_" name "_text_lf64", readCase<cb, kTextLines>, false},                        \
    {"write_" name "_binary", writeCase<cb, kBinary>, false},                            \
    {"write_" name "_text", writeCase<cb, kTextPlain>, false},                           \
    {"write_" name "_text_lf64", writeCase<cb, kTextLines>, false}

constexpr SideBySideCase<bool> kCases[] = {
    IO_CASES("16B", 16), IO_CASES("4KiB", 4096), IO_CASES("64KiB", 65536), IO_CASES("1MiB", kLargest),
};

void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
}

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, true, false);
    int rc = runAndPrint(argc, argv, print);
    unlink("io_bench.dat");
    return rc;
}
