// Streams of corvx0 against the host's: fgets and fputs of 80-byte lines,
// fread and fwrite of 4 KiB and 64 KiB blocks, over 64 MiB of a file in
// the page cache, in binary mode and in text mode (the host has no text
// mode and moves the same bytes unchanged); getc and putc byte by byte
// over 8 MiB; and the floor of the stream lock, a flockfile and funlockfile
// pair. Every case runs in both orders and three times; after the report
// the program prints the ratio of the medians (below 1: the library is
// faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <os2.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "side_by_side.h"

extern "C" {
// Declares just the member used here, so its offset 0 is all that has to match the library. Use it
// through the pointer from __libc_FH and never create or copy one.
struct LibcFH {
    unsigned fFlags;
};
LibcFH *__libc_FH(int fh);
// The labels bind these names to the library's symbols, so they do not clash with those of
// stdio.h. Library streams are void *, which the host's functions reject; a FILE * passed to a
// corvx0_ function would still compile.
void *corvx0_fdopen(int, const char *) __asm__("_std_fdopen");
int corvx0_fseek(void *, long, int) __asm__("_std_fseek");
int corvx0_fflush(void *) __asm__("_std_fflush");
char *corvx0_fgets(char *, int, void *) __asm__("_std_fgets");
int corvx0_fputs(const char *, void *) __asm__("_std_fputs");
size_t corvx0_fread(void *, size_t, size_t, void *) __asm__("_std_fread");
size_t corvx0_fwrite(const void *, size_t, size_t, void *) __asm__("_std_fwrite");
int corvx0_getc(void *) __asm__("_std_getc");
int corvx0_putc(int, void *) __asm__("_std_putc");
void corvx0_flockfile(void *) __asm__("_std_flockfile");
void corvx0_funlockfile(void *) __asm__("_std_funlockfile");
}

namespace {

constexpr unsigned kTextFlag = 0x40000;
// 67108864 bytes: a whole number of 4 KiB and 64 KiB blocks but not of lines, as 838860 lines of
// 80 leave 64 bytes over. kcbBytes must not exceed it, or getc would meet the end of the file.
constexpr size_t kcbFile = 64 << 20;
constexpr size_t kcbBytes = 8 << 20;
constexpr size_t kcbLine = 80;

// The values also index the array in streams().
enum Mode { kBinary, kText };

// One stream of each side over the benchmark's file.
struct Streams {
    void *pLibrary;
    FILE *pHost;
};

const char *const kpszFile = "stdio_bench.dat";

// The file's contents: lines of 79 bytes and a "\n".
const std::vector<char> &data()
{
    // Built once and kept, because it is also the source buffer of the writing cases. The newlines
    // fall at 79, 159, 239 and so on; the last 64 bytes have none.
    static std::vector<char> v;
    if (v.empty()) {
        v.assign(kcbFile, 'a');
        for (size_t i = kcbLine - 1; i < v.size(); i += kcbLine)
            v[i] = '\n';
    }
    return v;
}

// Creates the file and all four streams on the first call, then hands out the pair for the mode.
// They share one file, so a case reads what earlier writing cases left. The write counts are
// chosen so that no case writes past kcbFile and the length stays constant.
Streams &streams(Mode mode)
{
    static Streams s[2];
    if (!s[0].pHost) {
        HFILE h = 0;
        ULONG ulAction = 0, cb = 0;
        DosOpen(kpszFile, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr);
        DosWrite(h, data().data(), ULONG(kcbFile), &cb);
        // The text flag is kept per handle, so text mode needs a handle of its own. Both flags are
        // set before a stream is put on the handle.
        int fhText = dup(int(h));
        __libc_FH(int(h))->fFlags &= ~kTextFlag;
        __libc_FH(fhText)->fFlags |= kTextFlag;
        // "r+" keeps the contents just written, where "w+" would truncate the file.
        s[kBinary] = {corvx0_fdopen(int(h), "r+"), fopen(kpszFile, "r+")};
        s[kText] = {corvx0_fdopen(fhText, "r+"), fopen(kpszFile, "r+")};
    }
    return s[mode];
}

// Each iteration starts at the beginning of the file; what the iteration
// wrote is flushed inside it.
template <Mode M>
void fgetsCase(benchmark::State &state, bool fLibrary)
{
    Streams &s = streams(M);
    // Holds a line's 80 bytes, the terminator and a possible CR, so one call takes a whole line.
    char ach[kcbLine + 8];
    size_t cLines = 0;
    for (auto _ : state) {
        if (fLibrary) {
            corvx0_fseek(s.pLibrary, 0, SEEK_SET);
            while (corvx0_fgets(ach, sizeof(ach), s.pLibrary))
                cLines++;
        } else {
            fseek(s.pHost, 0, SEEK_SET);
            while (fgets(ach, sizeof(ach), s.pHost))
                cLines++;
        }
    }
    benchmark::DoNotOptimize(cLines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kcbFile));
}

template <Mode M>
void fputsCase(benchmark::State &state, bool fLibrary)
{
    Streams &s = streams(M);
    char ach[kcbLine + 1];
    memcpy(ach, data().data(), kcbLine);
    ach[kcbLine] = '\0';
    size_t cLines = kcbFile / kcbLine;
    // Text mode writes a CR before each "\n": as many lines as fill the file.
    if (M == kText)
        cLines = kcbFile / (kcbLine + 1);
    for (auto _ : state) {
        if (fLibrary) {
            corvx0_fseek(s.pLibrary, 0, SEEK_SET);
            for (size_t i = 0; i < cLines; i++)
                corvx0_fputs(ach, s.pLibrary);
            corvx0_fflush(s.pLibrary);
        } else {
            // The same stream serves reading and writing cases, and C asks for a repositioning
            // when the direction changes; this seek provides it.
            fseek(s.pHost, 0, SEEK_SET);
            for (size_t i = 0; i < cLines; i++)
                fputs(ach, s.pHost);
            fflush(s.pHost);
        }
    }
    // Counts the characters handed in, not the CRs added: in text mode 828504 lines of 80, or
    // 66280320 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cLines * kcbLine));
}

template <size_t CB, Mode M>
void freadCase(benchmark::State &state, bool fLibrary)
{
    Streams &s = streams(M);
    // Shared by the library and host runs of one instantiation, so both read into the same memory.
    static std::vector<char> buf(CB);
    for (auto _ : state) {
        if (fLibrary) {
            corvx0_fseek(s.pLibrary, 0, SEEK_SET);
            // Ends at the first short count: in binary mode with 4 KiB blocks, after 16384 full
            // reads, on a read of 0.
            while (corvx0_fread(buf.data(), 1, CB, s.pLibrary) == CB) {
            }
        } else {
            fseek(s.pHost, 0, SEEK_SET);
            while (fread(buf.data(), 1, CB, s.pHost) == CB) {
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kcbFile));
}

template <size_t CB, Mode M>
void fwriteCase(benchmark::State &state, bool fLibrary)
{
    Streams &s = streams(M);
    const char *pb = data().data();
    // Text mode leaves room for one CR per line: 67108864 - 838860 = 66270004, which gives 16179
    // blocks of 4 KiB against 16384 in binary mode.
    size_t cBlocks = (M == kText ? kcbFile - kcbFile / kcbLine : kcbFile) / CB;
    for (auto _ : state) {
        if (fLibrary) {
            corvx0_fseek(s.pLibrary, 0, SEEK_SET);
            for (size_t i = 0; i < cBlocks; i++)
                corvx0_fwrite(pb + i * CB, 1, CB, s.pLibrary);
            corvx0_fflush(s.pLibrary);
        } else {
            fseek(s.pHost, 0, SEEK_SET);
            for (size_t i = 0; i < cBlocks; i++)
                fwrite(pb + i * CB, 1, CB, s.pHost);
            fflush(s.pHost);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cBlocks * CB));
}

void getcCase(benchmark::State &state, bool fLibrary)
{
    Streams &s = streams(kBinary);
    // Summing makes every result used, so the calls cannot be dropped.
    unsigned uSum = 0;
    for (auto _ : state) {
        if (fLibrary) {
            corvx0_fseek(s.pLibrary, 0, SEEK_SET);
            for (size_t i = 0; i < kcbBytes; i++)
                uSum += unsigned(corvx0_getc(s.pLibrary));
        } else {
            fseek(s.pHost, 0, SEEK_SET);
            for (size_t i = 0; i < kcbBytes; i++)
                uSum += unsigned(getc(s.pHost));
        }
    }
    benchmark::DoNotOptimize(uSum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kcbBytes));
}

void putcCase(benchmark::State &state, bool fLibrary)
{
    Streams &s = streams(kBinary);
    for (auto _ : state) {
        if (fLibrary) {
            corvx0_fseek(s.pLibrary, 0, SEEK_SET);
            for (size_t i = 0; i < kcbBytes; i++)
                corvx0_putc('a', s.pLibrary);
            corvx0_fflush(s.pLibrary);
        } else {
            fseek(s.pHost, 0, SEEK_SET);
            for (size_t i = 0; i < kcbBytes; i++)
                putc('a', s.pHost);
            fflush(s.pHost);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kcbBytes));
}

void lockCase(benchmark::State &state, bool fLibrary)
{
    // No other thread touches the stream, so this is the cost of an uncontended lock. streams()
    // still creates the file, though the loop moves no data.
    Streams &s = streams(kBinary);
    for (auto _ : state) {
        if (fLibrary) {
            corvx0_flockfile(s.pLibrary);
            corvx0_funlockfile(s.pLibrary);
        } else {
            flockfile(s.pHost);
            funlockfile(s.pHost);
        }
    }
}

constexpr SideBySideCase<bool> kCases[] = {
    {"fgets_80B_binary", fgetsCase<kBinary>, false},
    {"fputs_80B_binary", fputsCase<kBinary>, false},
    {"fread_4KiB_binary", freadCase<4096, kBinary>, false},
    {"fwrite_4KiB_binary", fwriteCase<4096, kBinary>, false},
    {"fread_64KiB_binary", freadCase<65536, kBinary>, false},
    {"fwrite_64KiB_binary", fwriteCase<65536, kBinary>, false},
    {"fgets_80B_text", fgetsCase<kText>, false},
    {"fputs_80B_text", fputsCase<kText>, false},
    {"fread_4KiB_text", freadCase<4096, kText>, false},
    {"fwrite_4KiB_text", fwriteCase<4096, kText>, false},
    {"fread_64KiB_text", freadCase<65536, kText>, false},
    {"fwrite_64KiB_text", fwriteCase<65536, kText>, false},
    {"getc_binary", getcCase, false},
    {"putc_binary", putcCase, false},
    {"flockfile_funlockfile", lockCase, false},
};

// Ties kCases to the report, as the callback given to runAndPrint receives just the times.
void print(const RunTimes &times)
{
    printSideBySideRatios(times, kCases);
}

}  // namespace

int main(int argc, char **argv)
{
    registerSideBySide(kCases, true, false);
    int rc = runAndPrint(argc, argv, print);
    // Comes after the run, hence the saved result. The streams are still open, so the name goes
    // now and the data when the process exits.
    unlink(kpszFile);
    return rc;
}
