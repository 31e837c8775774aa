// select with a zero time-out on 1 and on 64 ready sockets, writev and
// readv of 8 vectors of 512 bytes, and pread of 4 KiB, of corvx0 against
// the host's. The library selects on socket descriptors of the 4.4 stack,
// the host on its own socket pairs; the transfers work on one file, both
// sides seeking back before each call. Every case runs in both orders and
// three times; after the report the program prints the ratio of the
// medians (below 1: the library is faster).
#include <benchmark/benchmark.h>
#include <os2.h>
#include <os2/tcpip.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "side_by_side.h"

extern "C" {
struct LibcFH {
    unsigned fFlags;
};
LibcFH *__libc_FH(int fh);
void *__libc_TcpipAllocFH44(int iSocket, int *pfh);
int corvx0_select(int, fd_set *, fd_set *, fd_set *, struct timeval *) __asm__("_std_select");
ssize_t corvx0_readv(int, const struct iovec *, int) __asm__("_std_readv");
ssize_t corvx0_writev(int, const struct iovec *, int) __asm__("_std_writev");
ssize_t corvx0_pread(int, void *, size_t, long long) __asm__("_std_pread");   // the library's off_t is 64 bits
long long corvx0_lseek(int, long long, int) __asm__("_std_lseek");
}

namespace {

constexpr int kMostSockets = 64;
constexpr int kVectors = 8;
constexpr size_t kVectorBytes = 512;
constexpr size_t kPreadBytes = 4096;
constexpr unsigned kTextFlag = 0x40000;

// Ready sockets of each side: the reading ends of pairs with a byte in them.
struct Ready {
    std::vector<int> afd;
    int nfds = 0;
};

const Ready &readySockets(bool fLibrary)
{
    static Ready aSides[2];
    Ready &r = aSides[fLibrary];
    if (r.afd.empty()) {
        for (int i = 0; i < kMostSockets; i++) {
            int sv[2];
            int fdRead;
            if (fLibrary) {
                os2Tcpip44_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv);
                int fdWrite;
                __libc_TcpipAllocFH44(sv[0], &fdRead);
                __libc_TcpipAllocFH44(sv[1], &fdWrite);
                os2Tcpip44_send(sv[1], "x", 1, 0);
            } else {
                socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
                fdRead = sv[0];
                ::write(sv[1], "x", 1);
            }
            r.afd.push_back(fdRead);
            if (fdRead >= r.nfds)
                r.nfds = fdRead + 1;
        }
    }
    return r;
}

template <int C>
void selectCase(benchmark::State &state, bool fLibrary)
{
    const Ready &r = readySockets(fLibrary);
    fd_set set;
    for (auto _ : state) {
        FD_ZERO(&set);
        for (int i = 0; i < C; i++)
            FD_SET(r.afd[i], &set);
        struct timeval tv = {0, 0};
        int n = fLibrary ? corvx0_select(r.nfds, &set, nullptr, nullptr, &tv)
                         : ::select(r.nfds, &set, nullptr, nullptr, &tv);
        if (n != C)
            state.SkipWithError("not every socket was ready");
        benchmark::DoNotOptimize(n);
    }
}

// The file of the vector and positional cases, or -1.
int file()
{
    static int fh = -1;
    if (fh < 0) {
        HFILE h = 0;
        ULONG ulAction = 0;
        if (DosOpen("select_vector_bench.dat", &h, &ulAction, 0, FILE_NORMAL,
                    OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                    OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr) != NO_ERROR)
            return -1;
        fh = int(h);
        __libc_FH(fh)->fFlags &= ~kTextFlag;    // both sides move bytes unchanged
        std::vector<char> ach(kPreadBytes * 2, 'v');
        ::write(fh, ach.data(), ach.size());
    }
    return fh;
}

struct Vectors {
    char aach[kVectors][kVectorBytes];
    struct iovec aiov[kVectors];
    Vectors()
    {
        for (int i = 0; i < kVectors; i++) {
            std::memset(aach[i], 'a' + i, kVectorBytes);
            aiov[i] = {aach[i], kVectorBytes};
        }
    }
};

void writevCase(benchmark::State &state, bool fLibrary)
{
    const int fh = file();
    static Vectors v;
    for (auto _ : state) {
        ::lseek(fh, 0, SEEK_SET);
        ssize_t cb = fLibrary ? corvx0_writev(fh, v.aiov, kVectors) : ::writev(fh, v.aiov, kVectors);
        if (cb != ssize_t(kVectors * kVectorBytes))
            state.SkipWithError("writev failed");
        benchmark::DoNotOptimize(cb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVectors * kVectorBytes);
}

void readvCase(benchmark::State &state, bool fLibrary)
{
    const int fh = file();
    static Vectors v;
    for (auto _ : state) {
        ::lseek(fh, 0, SEEK_SET);
        ssize_t cb = fLibrary ? corvx0_readv(fh, v.aiov, kVectors) : ::readv(fh, v.aiov, kVectors);
        if (cb != ssize_t(kVectors * kVectorBytes))
            state.SkipWithError("readv failed");
        benchmark::DoNotOptimize(cb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVectors * kVectorBytes);
}

void preadCase(benchmark::State &state, bool fLibrary)
{
    const int fh = file();
    static char ach[kPreadBytes];
    for (auto _ : state) {
        ssize_t cb = fLibrary ? corvx0_pread(fh, ach, sizeof(ach), 1024) : ::pread(fh, ach, sizeof(ach), 1024);
        if (cb != ssize_t(sizeof(ach)))
            state.SkipWithError("pread failed");
        benchmark::DoNotOptimize(cb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPreadBytes);
}

constexpr SideBySideCase<bool> kCases[] = {
    {"select_1_ready", selectCase<1>, false},   {"select_64_ready", selectCase<kMostSockets>, false},
    {"writev_8x512B", writevCase, false},       {"readv_8x512B", readvCase, false},
    {"pread_4KiB", preadCase, false},
};

}  // namespace

int main(int argc, char **argv)
{
    // The file first: the sockets of the select cases take well over a
    // hundred handles, past the process's handle limit.
    if (file() < 0) {
        fprintf(stderr, "select_vector_bench: cannot open its file\n");
        return 1;
    }
    int rc = runSideBySide(argc, argv, kCases);
    unlink("select_vector_bench.dat");
    return rc;
}
