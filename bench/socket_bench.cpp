// The TCP/IP stacks and named pipes beside the host's sockets in one run:
// send and receive over loopback TCP through the stack's ordinals, select
// over 16 sockets beside poll, and a 268-byte request and answer over a
// message pipe beside a host socket pair. Prints, per case, the ratio of
// the platform's time to the host's (below 1: the platform is faster).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <os2.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "run_times.h"

namespace {

// The stack's calls as a program binds them: by ordinal.
struct Stack {
    int (*socket)(int, int, int);
    int (*bind)(int, const void *, int);
    int (*listen)(int, int);
    int (*accept)(int, void *, int *);
    int (*connect)(int, const void *, int);
    int (*getsockname)(int, void *, int *);
    int (*recv)(int, void *, int, int);
    int (*send)(int, const void *, int, int);
    int (*soclose)(int);
    int (*ioctl)(int, ULONG, void *, ULONG);
    int (*select)(int, os2_socket_list *, os2_socket_list *, os2_socket_list *, os2_timeval *);
    int (*socketpair)(int, int, int, int *);
};

// F is deduced as the pointer type of the field passed in, so the signature comes from Stack and
// nothing checks it against the real function. The name is null because the lookup goes by the
// non-zero ordinal. A missing ordinal is reported and leaves the field null.
template <typename F>
void bind(HMODULE h, ULONG ordinal, F *fn)
{
    PFN p = nullptr;
    if (DosQueryProcAddr(h, ordinal, nullptr, &p) != NO_ERROR)
        std::fprintf(stderr, "ordinal %lu is missing\n", ordinal);
    *fn = reinterpret_cast<F>(p);
}

// Fills the table on the first call and returns the same object afterwards. The flag is a plain
// bool, so the first call must not run on two threads at once.
const Stack &stack()
{
    static Stack s;
    static bool bound;
    if (!bound) {
        HMODULE h = 0;
        DosLoadModule(nullptr, 0, "TCPIP32", &h);
        bind(h, 16, &s.socket);
        bind(h, 2, &s.bind);
        bind(h, 9, &s.listen);
        bind(h, 1, &s.accept);
        bind(h, 3, &s.connect);
        bind(h, 6, &s.getsockname);
        bind(h, 10, &s.recv);
        bind(h, 13, &s.send);
        bind(h, 17, &s.soclose);
        bind(h, 200, &s.ioctl);
        bind(h, 32, &s.select);
        bind(h, 204, &s.socketpair);
        bound = true;
    }
    return s;
}

// A connected loopback TCP pair, both ends non-blocking.
struct StackPair {
    int a = -1, c = -1;
    StackPair()
    {
        const Stack &st = stack();
        // A socket address as raw bytes: length, family, port in bytes 2 and 3, IPv4 address in
        // bytes 4 to 7. The port stays zero, so bind picks a free one, and getsockname below
        // writes it back into rec for the connect.
        unsigned char rec[16] = {16, OS2_AF_INET};
        const unsigned char loopback[4] = {127, 0, 0, 1};
        memcpy(rec + 4, loopback, 4);
        int l = st.socket(OS2_AF_INET, OS2_SOCK_STREAM, 0);
        st.bind(l, rec, 16);
        st.listen(l, 1);
        int len = 16;
        st.getsockname(l, rec, &len);
        c = st.socket(OS2_AF_INET, OS2_SOCK_STREAM, 0);
        // One thread can connect before it accepts because the listen queue holds the finished
        // connection. This relies on a blocking connect, so the ends become non-blocking only
        // after accept.
        st.connect(c, rec, 16);
        a = st.accept(l, nullptr, nullptr);
        st.soclose(l);
        int on = 1;
        st.ioctl(a, OS2_FIONBIO, &on, 4);
        st.ioctl(c, OS2_FIONBIO, &on, 4);
    }
    ~StackPair()
    {
        stack().soclose(a);
        stack().soclose(c);
    }
};

struct HostPair {
    int a = -1, c = -1;
    HostPair()
    {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int l = ::socket(AF_INET, SOCK_STREAM, 0);
        ::bind(l, reinterpret_cast<sockaddr *>(&in), sizeof(in));
        ::listen(l, 1);
        socklen_t len = sizeof(in);
        ::getsockname(l, reinterpret_cast<sockaddr *>(&in), &len);
        c = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(c, reinterpret_cast<sockaddr *>(&in), sizeof(in));
        a = ::accept(l, nullptr, nullptr);
        ::close(l);
        fcntl(a, F_SETFL, O_NONBLOCK);
        fcntl(c, F_SETFL, O_NONBLOCK);
    }
    ~HostPair()
    {
        ::close(a);
        ::close(c);
    }
};

// Moves size bytes from c to a, both non-blocking: send what fits, take
// what arrived, until all is through. The same loop on both sides.
template <typename Send, typename Recv>
void transfer(size_t size, std::vector<char> &out, std::vector<char> &in, Send send, Recv recv)
{
    // One thread drives both ends, so a blocking send larger than the buffers would wait for a
    // reader that never runs. With size 65536, if send takes 40000 bytes, the next call offers the
    // other 25536. A result of zero or less counts as no progress and is tried again, so both ends
    // must stay open. When got reaches size, sent has too, and the connection is empty for the
    // next iteration.
    size_t sent = 0, got = 0;
    while (got < size) {
        if (sent < size) {
            int n = send(out.data() + sent, int(size - sent));
            if (n > 0)
                sent += size_t(n);
        }
        int n = recv(in.data() + got, int(size - got));
        if (n > 0)
            got += size_t(n);
    }
}

void BM_transfer_stack(benchmark::State &state)
{
    size_t size = size_t(state.range(0));
    std::vector<char> out(size, 'x'), in(size);
    StackPair p;
    const Stack &st = stack();
    for (auto _ : state)
        transfer(size, out, in, [&](const char *b, int n) { return st.send(p.c, b, n, 0); },
                 [&](char *b, int n) { return st.recv(p.a, b, n, 0); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_transfer_host(benchmark::State &state)
{
    size_t size = size_t(state.range(0));
    std::vector<char> out(size, 'x'), in(size);
    HostPair p;
    for (auto _ : state)
        transfer(size, out, in, [&](const char *b, int n) { return int(::send(p.c, b, size_t(n), MSG_NOSIGNAL)); },
                 [&](char *b, int n) { return int(::recv(p.a, b, size_t(n), 0)); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Must be even, as both sides create the sockets in pairs.
constexpr int kSelectSockets = 16;

// select for writing over 16 sockets, all ready, without waiting.
void BM_select_stack(benchmark::State &state)
{
    const Stack &st = stack();
    std::vector<int> socks;
    for (int i = 0; i < kSelectSockets / 2; ++i) {
        int sv[2];
        st.socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv);
        socks.push_back(sv[0]);
        socks.push_back(sv[1]);
    }
    struct {
        USHORT count, reserved;
        LONG socket[kSelectSockets];
    } set;
    os2_timeval now{0, 0};
    for (auto _ : state) {
        // The list is rebuilt in each round so that select gets the same input whatever it left
        // there. The host loop refills its pollfd array too, so both sides carry this cost.
        set.count = kSelectSockets;
        set.reserved = 0;
        for (int i = 0; i < kSelectSockets; ++i)
            set.socket[i] = socks[size_t(i)];
        int n = st.select(kSelectSockets + 1, nullptr, reinterpret_cast<os2_socket_list *>(&set), nullptr, &now);
        benchmark::DoNotOptimize(n);
    }
    for (int s : socks)
        st.soclose(s);
}


void BM_select_host(benchmark::State &state)
{
    std::vector<int> fds;
    for (int i = 0; i < kSelectSockets / 2; ++i) {
        int sv[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        fds.push_back(sv[0]);
        fds.push_back(sv[1]);
    }
    pollfd set[kSelectSockets];
    for (auto _ : state) {
        for (int i = 0; i < kSelectSockets; ++i)
            set[i] = pollfd{fds[size_t(i)], POLLOUT, 0};
        int n = ::poll(set, kSelectSockets, 0);
        benchmark::DoNotOptimize(n);
    }
    for (int fd : fds)
        ::close(fd);
}


constexpr ULONG kRecord = 268;

// Blocks until the client opens the pipe, then echoes one record per read. Once the client has
// closed, the read fails or returns fewer than 268 bytes, which ends the thread. The handle stays
// open for the creator to close.
void APIENTRY answerRequests(ULONG server)
{
    DosConnectNPipe(server);
    char buf[kRecord];
    ULONG n;
    while (DosRead(server, buf, kRecord, &n) == NO_ERROR && n == kRecord)
        DosWrite(server, buf, kRecord, &n);
}

// A request and its answer over a message pipe whose server answers on a
// thread of its own.
void BM_pipe_request_named(benchmark::State &state)
{
    const char *name = "\\PIPE\\CORVX0\\BENCH";
    HPIPE server;
    DosCreateNPipe(name, &server, NP_ACCESS_DUPLEX, NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1, 4096, 4096, 0);
    TID answer;
    DosCreateThread(&answer, answerRequests, server, 0, 0x10000);
    // The new thread may not have reached DosConnectNPipe yet; waiting for the pipe keeps the open
    // from finding it busy.
    DosWaitNPipe(name, NP_INDEFINITE_WAIT);
    HFILE client;
    ULONG action;
    DosOpen(name, &client, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0x92, nullptr);
    // A client handle starts in byte read mode; message mode makes each DosRead take one whole
    // answer.
    DosSetNPHState(client, NP_READMODE_MESSAGE);
    char buf[kRecord] = {};
    ULONG n;
    for (auto _ : state) {
        DosWrite(client, buf, kRecord, &n);
        DosRead(client, buf, kRecord, &n);
    }
    // The order matters: closing the client ends the server's loop, the wait lets the thread
    // finish with its handle, and then the server end is closed. Waiting first would never return.
    DosClose(client);
    DosWaitThread(&answer, DCWW_WAIT);
    DosClose(server);
}


void BM_pipe_request_host(benchmark::State &state)
{
    // A sequenced-packet pair keeps record boundaries as the message pipe does, so one recv yields
    // one whole record.
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
    std::thread answer([fd = sv[1]] {
        char buf[kRecord];
        while (::recv(fd, buf, kRecord, 0) == ssize_t(kRecord))
            ::send(fd, buf, kRecord, MSG_NOSIGNAL);
    });
    char buf[kRecord] = {};
    for (auto _ : state) {
        ::send(sv[0], buf, kRecord, MSG_NOSIGNAL);
        ::recv(sv[0], buf, kRecord, 0);
    }
    ::shutdown(sv[0], SHUT_RDWR);
    // The shutdown makes the thread's recv return 0 instead of 268, so its loop ends and join
    // returns. The descriptors are closed after that, when no thread uses them.
    answer.join();
    ::close(sv[0]);
    ::close(sv[1]);
}


// Pairs the two functions whose times are divided. registerCases and printRatios both walk kCases,
// so a new row is registered and reported without further code.
struct Case {
    const char *name;
    void (*platform)(benchmark::State &);
    void (*host)(benchmark::State &);
    int64_t size;   // of a transfer; 0 for the others
};
const Case kCases[] = {
    {"send_recv_64", BM_transfer_stack, BM_transfer_host, 64},
    {"send_recv_65536", BM_transfer_stack, BM_transfer_host, 65536},
    {"select_16", BM_select_stack, BM_select_host, 0},
    {"pipe_268", BM_pipe_request_named, BM_pipe_request_host, 0},
};

// Builds the name that ties registration to the report: "select_16" and "host" give
// "select_16_host". Both callers must agree on it.
std::string caseName(const char *name, const char *side) { return std::string(name) + "_" + side; }

void registerCases()
{
    for (const Case &c : kCases) {
        for (int side = 0; side < 2; ++side) {
            auto *b = benchmark::RegisterBenchmark(caseName(c.name, side ? "host" : "platform").c_str(),
                                                   side ? c.host : c.platform);
            // The transfer functions read state.range(0), so their rows need a non-zero size; the
            // others take no argument.
            if (c.size)
                b->Arg(c.size);
            // Wall time, since in the pipe cases part of the work happens on the answering thread,
            // which the main thread's CPU time would leave out.
            b->UseRealTime();
        }
    }
}

void printRatios(const RunTimes &times)
{
    std::printf("\nRatio platform time / host time (below 1: the platform is faster)\n");
    for (const Case &c : kCases) {
        double r = times.ratio(caseName(c.name, "platform"), caseName(c.name, "host"));
        if (r >= 0)
            std::printf("%-18s %6.2f\n", c.name, r);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    registerCases();
    benchmark::Initialize(&argc, argv);
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printRatios(times);
    benchmark::Shutdown();
    return 0;
}
