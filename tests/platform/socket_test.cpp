// The TCP/IP stacks: their ordinals, socket numbers shared between
// processes, the socket errors, and select.
#include <os2.h>
#include <os2/hostbridge.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "killed_in_call.h"
#include "os2test.h"

using namespace os2test;

namespace {

// One stack's calls, so that a test runs over both.
struct Stack {
    const char *module;
    int (*socket)(int, int, int);
    int (*socketpair)(int, int, int, int *);
    int (*bind)(int, const void *, int);
    int (*listen)(int, int);
    int (*accept)(int, void *, int *);
    int (*connect)(int, const void *, int);
    int (*shutdown)(int, int);
    int (*getsockname)(int, void *, int *);
    int (*getpeername)(int, void *, int *);
    int (*recv)(int, void *, int, int);
    int (*send)(int, const void *, int, int);
    int (*soclose)(int);
    int (*sock_errno)();
    void (*set_errno)(int);
    int (*removesocketfromlist)(int);
    int (*ioctl)(int, ULONG, void *);
    // Picks the address layout and the FIONREAD request code. A 4.4 record starts with a length
    // byte followed by the family; a 4.3 record has the family in byte 0.
    bool is44;
};

// The 4.3 ioctl also takes the length of the data. Fixing it at 4 gives both stacks one signature,
// so data passed through Stack::ioctl must be a 4-byte value such as an int.
int ioctl43(int s, ULONG request, void *data) { return os2Tcpip43_ioctl(s, request, data, 4); }

// Pastes the stack number into each function name. The order must follow the fields of Stack,
// because the initialisation is positional: bind and connect, or getsockname and getpeername, have
// the same type, so swapping them would still compile.
#define STACK_CALLS(v)                                                                                      \
    os2Tcpip##v##_socket, os2Tcpip##v##_socketpair, os2Tcpip##v##_bind, os2Tcpip##v##_listen,               \
        os2Tcpip##v##_accept, os2Tcpip##v##_connect, os2Tcpip##v##_shutdown, os2Tcpip##v##_getsockname,     \
        os2Tcpip##v##_getpeername, os2Tcpip##v##_recv, os2Tcpip##v##_send, os2Tcpip##v##_soclose,           \
        os2Tcpip##v##_sock_errno, os2Tcpip##v##_set_errno, os2Tcpip##v##_removesocketfromlist
const Stack k44 = {"TCPIP32", STACK_CALLS(44), os2Tcpip44_ioctl, true};
const Stack k43 = {"SO32DLL", STACK_CALLS(43), ioctl43, false};
#undef STACK_CALLS
const Stack *const kStacks[] = {&k44, &k43};

struct Pair {
    int a = -1, b = -1;
};

// Uses EXPECT because an ASSERT needs a function that returns void; a failed pair therefore shows
// up in the test without ending it. The caller closes both sockets.
Pair localPair(const Stack &st = k44)
{
    Pair p;
    int sv[2];
    EXPECT_EQ(st.socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv), 0) << st.sock_errno();
    p.a = sv[0];
    p.b = sv[1];
    return p;
}

// An IPv4 loopback address record of the stack.
std::string inetAddress(const Stack &st, USHORT portNetOrder)
{
    // The bytes after the address stay zero, as padding up to the 16 bytes that bind and connect
    // are given.
    unsigned char rec[16] = {};
    if (st.is44) {
        rec[0] = 16;
        rec[1] = OS2_AF_INET;
    } else {
        rec[0] = OS2_AF_INET;
    }
    // The port is copied as it stands, so the caller must pass it in network order. Zero is the
    // same in either order and asks bind for a free port.
    memcpy(rec + 2, &portNetOrder, 2);
    const unsigned char loopback[4] = {127, 0, 0, 1};
    memcpy(rec + 4, loopback, 4);
    return std::string(reinterpret_cast<char *>(rec), 16);
}

// Joins the two port bytes low byte first, so the value keeps network order: bytes 1F 90 give
// 0x901F, not 8080. The uint8_t casts stop a byte above 0x7F from being sign-extended.
USHORT portOf(const std::string &rec) { return USHORT(uint8_t(rec[2]) | uint8_t(rec[3]) << 8); }

// A listening socket on a free loopback port; its address in *addr.
int listener(const Stack &st, std::string *addr)
{
    int s = st.socket(OS2_AF_INET, OS2_SOCK_STREAM, 0);
    EXPECT_GT(s, 0) << st.sock_errno();
    // Port 0 lets the system choose, which is why getsockname has to follow bind: it is the way to
    // learn the port that clients must connect to.
    std::string any = inetAddress(st, 0);
    EXPECT_EQ(st.bind(s, any.data(), 16), 0) << st.sock_errno();
    EXPECT_EQ(st.listen(s, 8), 0) << st.sock_errno();
    char rec[16];
    int len = sizeof(rec);
    EXPECT_EQ(st.getsockname(s, rec, &len), 0);
    EXPECT_EQ(len, 16);
    *addr = std::string(rec, 16);
    return s;
}

// The first word of the tail tells the child what to do (hold, make, read, send or churn); a
// socket number or a count follows it. The child's answers are read through cap.
PID startChild(const char *tail, StdoutCapture &cap) { return startProgram("sock_child", tail, cap); }

void killChild(PID pid)
{
    // The process is known here by its OS/2 number, which kill does not understand, hence the
    // translation. SIGKILL cannot be caught, so the child gets no chance to close its sockets. The
    // wait makes sure it has ended before the test goes on.
    ASSERT_EQ(kill(os2QueryHostPid(pid), SIGKILL), 0);
    EXPECT_EQ(waitFor(pid).codeTerminate, ULONG(TC_KILLPROCESS));
}

// A socket pair whose second socket a child holds too, until it is killed.
struct HeldByChild {
    // Members are initialised in the order they are declared. The pair, the stdin hold and the
    // capture must come before pid, whose initialiser starts the child with p.b and cap.
    Pair p = localPair();
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startChild(("hold " + std::to_string(p.b)).c_str(), cap);
    // Wait for this before relying on the child: until it has reported, it may not have taken the
    // socket yet.
    bool held() { return cap.readUntil("held").find("held") != std::string::npos; }
};

}  // namespace

// ---- the modules ------------------------------------------------------------

TEST(Sockets, EveryOrdinalOfBothStacksResolvesToItsEntry)
{
    struct Entry {
        const char *module;
        ULONG ordinal;
        PFN fn;
    };
// The two ordinal lists apply this macro to each of their entries, which turns them into rows of
// the table. #module makes the module name a string for DosLoadModule; bits is not needed here.
#define SOCKET_ENTRY(module, ordinal, name, bits) {#module, ordinal, reinterpret_cast<PFN>(&name)},
    const Entry entries[] = {OS2_TCPIP32_ORDINALS(SOCKET_ENTRY) OS2_SO32DLL_ORDINALS(SOCKET_ENTRY)};
#undef SOCKET_ENTRY
    for (const Entry &e : entries) {
        SCOPED_TRACE(std::string(e.module) + " " + std::to_string(e.ordinal));
        HMODULE h = 0;
        char err[16] = "";
        ASSERT_EQ(DosLoadModule(err, sizeof(err), e.module, &h), NO_ERROR);
        PFN fn = nullptr;
        EXPECT_EQ(DosQueryProcAddr(h, e.ordinal, nullptr, &fn), NO_ERROR);
        // Comparing addresses catches an ordinal that resolves, but to the wrong function.
        EXPECT_EQ(fn, e.fn);
    }
    HMODULE so32 = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "SO32DLL", &so32), NO_ERROR);
    PFN fn;
    EXPECT_EQ(DosQueryProcAddr(so32, 200, nullptr, &fn), ERROR_PROC_NOT_FOUND) << "ioctl with length is 4.4's";
    EXPECT_EQ(DosQueryProcAddr(so32, 7, nullptr, &fn), ERROR_PROC_NOT_FOUND);
}

// The body hides nothing itself: the instance must already hide TCPIP32 when the test runs. The
// ordinal test above needs that module to load, so the two cannot both pass in one instance.
TEST(Sockets, AStackTheInstanceHidesDoesNotLoad)
{
    HMODULE h = 0;
    char err[16] = "";
    EXPECT_NE(DosLoadModule(err, sizeof(err), "TCPIP32", &h), NO_ERROR);
    // On failure the error buffer receives the name of the module that could not be loaded.
    EXPECT_STREQ(err, "TCPIP32");
    EXPECT_NE(DosQueryModuleHandle("TCPIP32", &h), NO_ERROR);
    EXPECT_EQ(DosLoadModule(err, sizeof(err), "SO32DLL", &h), NO_ERROR) << "only the one named";
}

TEST(Sockets, BothStacksHiddenWhenTheInstanceSaysSo)
{
    HMODULE h = 0;
    EXPECT_NE(DosLoadModule(nullptr, 0, "TCPIP32", &h), NO_ERROR);
    // A lower-case name with its extension must be recognised as the same hidden module.
    EXPECT_NE(DosLoadModule(nullptr, 0, "so32dll.dll", &h), NO_ERROR);
    // Shows that hiding the stacks does not stop other modules from loading.
    EXPECT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &h), NO_ERROR);
}

// ---- socket errors ----------------------------------------------------------

TEST(Sockets, FailuresLeaveTheSystemsErrnoPlusTenThousand)
{
    for (const Stack *st : kStacks) {
        SCOPED_TRACE(st->module);
        // quiet stays open with no data in it; gone loses its second socket, so that gone.a has no
        // peer and gone.b is a number that was once valid.
        Pair quiet = localPair(*st), gone = localPair(*st);
        ASSERT_EQ(st->soclose(gone.b), 0);
        int nonBlocking = 1;
        // Without this the read from the empty quiet.a would block the test instead of failing.
        ASSERT_EQ(st->ioctl(quiet.a, OS2_FIONBIO, &nonBlocking), 0);
        // A port that nobody listens on: bound once, then closed.
        std::string addr;
        int l = listener(*st, &addr);
        ASSERT_EQ(st->soclose(l), 0);
        std::string busyAddr;
        // Stays open until the cases are done, so that its port is taken when a case binds to it.
        int busy = listener(*st, &busyAddr);
        char buf[8];
        int sv[2];
        // Each call must return -1 and leave the given error. The cases share the sockets made
        // above, and the ones that open a socket of their own close it again.
        struct Case {
            const char *what;
            std::function<int()> call;
            int error;
        } cases[] = {
            {"no socket 0", [&] { return st->recv(0, buf, 8, 0); }, SOCENOTSOCK},
            {"beyond the numbers", [&] { return st->send(32768, "x", 1, 0); }, SOCENOTSOCK},
            {"a closed number", [&] { return st->recv(gone.b, buf, 8, 0); }, SOCENOTSOCK},
            {"closed twice", [&] { return st->soclose(gone.b); }, SOCENOTSOCK},
            {"unknown family", [&] { return st->socket(99, OS2_SOCK_STREAM, 0); }, SOCEAFNOSUPPORT},
            {"pair of internet sockets", [&] { return st->socketpair(OS2_AF_INET, OS2_SOCK_STREAM, 0, sv); },
             SOCEOPNOTSUPP},
            {"nothing to read without blocking", [&] { return st->recv(quiet.a, buf, 8, 0); }, SOCEWOULDBLOCK},
            {"unknown control request", [&] { return st->ioctl(quiet.a, 0x12345678, &nonBlocking); }, SOCEINVAL},
            {"peer gone", [&] { return st->send(gone.a, "x", 1, 0); }, SOCEPIPE},
            {"nobody listens",
             [&] {
                 int c = st->socket(OS2_AF_INET, OS2_SOCK_STREAM, 0);
                 int r = st->connect(c, addr.data(), 16);
                 // The error is saved before the clean-up and put back after it, so that soclose
                 // cannot change what the loop below checks. The "address in use" case does the
                 // same.
                 int e = st->sock_errno();
                 st->soclose(c);
                 st->set_errno(e);
                 return r;
             },
             SOCECONNREFUSED},
            {"address in use",
             [&] {
                 int c = st->socket(OS2_AF_INET, OS2_SOCK_STREAM, 0);
                 int r = st->bind(c, busyAddr.data(), 16);
                 int e = st->sock_errno();
                 st->soclose(c);
                 st->set_errno(e);
                 return r;
             },
             SOCEADDRINUSE},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // Clears what the case before left. The first four cases all expect SOCENOTSOCK, so a
            // call that set no error could otherwise pass on an old value.
            st->set_errno(0);
            EXPECT_EQ(c.call(), -1);
            EXPECT_EQ(st->sock_errno(), c.error);
        }
        st->soclose(busy);
        st->soclose(quiet.a);
        st->soclose(quiet.b);
        st->soclose(gone.a);
    }
}

TEST(Sockets, SocketErrorsArePerThreadAndPerStack)
{
    // Gives the two stacks different values in this thread, so that a shared variable would show
    // up in the checks below.
    os2Tcpip44_set_errno(SOCEINTR);
    os2Tcpip43_set_errno(0);
    // Starts at -1 so that the 0 expected later can have come only from the new thread.
    std::atomic<int> seen{-1};
    std::thread([&] { seen = os2Tcpip44_sock_errno(); }).join();
    EXPECT_EQ(seen.load(), 0);
    EXPECT_EQ(os2Tcpip44_sock_errno(), SOCEINTR);
    EXPECT_EQ(os2Tcpip43_sock_errno(), 0);
}

TEST(Sockets, SendToAPeerThatIsGoneFailsAndTheProcessLivesOn)
{
    Pair p = localPair();
    ASSERT_EQ(os2Tcpip44_soclose(p.b), 0);
    // On a POSIX host, writing to a closed peer raises SIGPIPE, which by default ends the process.
    // Reaching the later rounds shows that the signal does not get that far and that the error is
    // reported on each call.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(os2Tcpip44_send(p.a, "data", 4, 0), -1);
        EXPECT_EQ(os2Tcpip44_sock_errno(), SOCEPIPE);
    }
    os2Tcpip44_soclose(p.a);
}

// ---- the calls --------------------------------------------------------------

TEST(Sockets, LoopbackConnectionInBothAddressFormats)
{
    for (const Stack *st : kStacks) {
        SCOPED_TRACE(st->module);
        std::string addr;
        int l = listener(*st, &addr);
        EXPECT_NE(portOf(addr), 0);
        // The length is given explicitly because the address contains zero bytes, at which a plain
        // C string would end.
        EXPECT_EQ(addr.substr(4, 4), std::string("\x7f\0\0\x01", 4));
        EXPECT_EQ(uint8_t(addr[st->is44 ? 1 : 0]), OS2_AF_INET);
        int c = st->socket(OS2_AF_INET, OS2_SOCK_STREAM, 0);
        // One thread can connect before it accepts, because the system completes the connection in
        // the listener's queue.
        ASSERT_EQ(st->connect(c, addr.data(), 16), 0) << st->sock_errno();
        char peer[16];
        int len = sizeof(peer);
        int a = st->accept(l, peer, &len);
        ASSERT_GT(a, 0) << st->sock_errno();
        EXPECT_EQ(len, 16);
        char mine[16];
        int mineLen = sizeof(mine);
        ASSERT_EQ(st->getsockname(c, mine, &mineLen), 0);
        // Compares whole records, so family, port, address and padding must all agree between
        // accept and getsockname.
        EXPECT_EQ(std::string(peer, 16), std::string(mine, 16)) << "accept names the client";
        char theirs[16];
        int theirsLen = sizeof(theirs);
        ASSERT_EQ(st->getpeername(c, theirs, &theirsLen), 0);
        EXPECT_EQ(std::string(theirs, 16), addr);

        EXPECT_EQ(st->send(c, "ping", 4, 0), 4);
        char buf[8] = {};
        EXPECT_EQ(st->recv(a, buf, sizeof(buf), 0), 4);
        EXPECT_STREQ(buf, "ping");
        int ready = -1;
        EXPECT_EQ(st->send(a, "pong!", 5, 0), 5);
        // TCP may deliver the bytes late or in pieces, so the count is polled until all five are
        // there. Only then is the single recv below certain to get 5. Each stack has its own
        // request code for this.
        while (ready < 5)
            ASSERT_EQ(st->ioctl(c, st->is44 ? OS2_FIONREAD : OS2_FIONREAD43, &ready), 0);
        EXPECT_EQ(st->recv(c, buf, sizeof(buf), 0), 5);
        // Closes the sending direction alone: the other end reads 0 for end of stream while both
        // sockets are still open.
        EXPECT_EQ(st->shutdown(c, OS2_SHUT_WR), 0);
        EXPECT_EQ(st->recv(a, buf, sizeof(buf), 0), 0) << "end of stream";
        for (int s : {a, c, l})
            EXPECT_EQ(st->soclose(s), 0);
    }
}

TEST(Sockets, LocalFamilyNamesIgnoreCaseAndSlashes)
{
    for (const Stack *st : kStacks) {
        SCOPED_TRACE(st->module);
        // Builds a two-byte header followed by the path and its terminating zero. The 4.4 length
        // byte counts all of it: "\socket\Test" has 12 characters, so the byte is 2 + 12 + 1 = 15.
        auto record = [&](const char *path) {
            std::string rec(2, '\0');
            if (st->is44) {
                rec[0] = char(2 + strlen(path) + 1);
                rec[1] = OS2_AF_LOCAL;
            } else {
                rec[0] = OS2_AF_LOCAL;
            }
            return rec + path + '\0';
        };
        int l = st->socket(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0);
        std::string name = record("\\socket\\Test");
        ASSERT_EQ(st->bind(l, name.data(), int(name.size())), 0) << st->sock_errno();
        ASSERT_EQ(st->listen(l, 1), 0);
        int c = st->socket(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0);
        std::string other = record("/SOCKET/test");
        ASSERT_EQ(st->connect(c, other.data(), int(other.size())), 0) << st->sock_errno();
        char got[112];
        int len = sizeof(got);
        ASSERT_EQ(st->getpeername(c, got, &len), 0);
        // The name comes back in one normal form, upper case with backslashes, whichever spelling
        // was bound or connected. The +2 skips the header.
        EXPECT_EQ(std::string(got + 2), "\\SOCKET\\TEST");
        // Null pointers tell accept that the caller does not want the client's address.
        int a = st->accept(l, nullptr, nullptr);
        EXPECT_GT(a, 0);
        for (int s : {a, c, l})
            EXPECT_EQ(st->soclose(s), 0);
    }
}

TEST(Sockets, NonBlockingModeBelongsToTheSocket)
{
    Pair p = localPair();
    int on = 1, off = 0;
    // Set through the 4.4 stack and cleared below through the 4.3 one with its own request code,
    // which shows that the mode is kept with the socket and not with the stack.
    ASSERT_EQ(os2Tcpip44_ioctl_len(p.a, OS2_FIONBIO, &on, 4), 0);
    char c;
    EXPECT_EQ(os2Tcpip43_recv(p.a, &c, 1, 0), -1) << "the other stack sees the same socket";
    EXPECT_EQ(os2Tcpip43_sock_errno(), SOCEWOULDBLOCK);
    ASSERT_EQ(os2Tcpip43_ioctl(p.a, OS2_FIONBIO43, &off, 4), 0);
    // Sent before the read, because p.a blocks again by now and would otherwise wait for data.
    EXPECT_EQ(os2Tcpip44_send(p.b, "z", 1, 0), 1);
    EXPECT_EQ(os2Tcpip44_recv(p.a, &c, 1, 0), 1);
    os2Tcpip44_soclose(p.a);
    os2Tcpip44_soclose(p.b);
}

// ---- numbers and holders across processes -------------------------------------

TEST(Sockets, NumbersAreUniqueAcrossProcessesAndNotSoonReused)
{
    std::set<int> mine;
    for (int i = 0; i < 4; ++i) {
        // These pairs stay open while the child makes its own, so all eight numbers are in use and
        // must not turn up in the child.
        Pair p = localPair();
        mine.insert(p.a);
        mine.insert(p.b);
    }
    StdinHold hold;
    StdoutCapture cap;
    PID pid = startChild("make 4", cap);
    std::string text = cap.readUntil("made");
    std::vector<int> made;  // in pairs, as made
    // Each number is printed as "n=" with up to eight hex digits: "n=0000002a" gives 42. The
    // search goes on one character after the last match.
    for (size_t at = text.find("n="); at != std::string::npos; at = text.find("n=", at + 1))
        made.push_back(int(std::stoul(text.substr(at + 2, 8), nullptr, 16)));
    std::set<int> theirs(made.begin(), made.end());
    // An ASSERT, because made[0] to made[2] are used below. The set check after it finds
    // duplicates, which would make the set smaller than eight.
    ASSERT_EQ(made.size(), 8u);
    EXPECT_EQ(theirs.size(), 8u) << text;
    for (int s : theirs) {
        EXPECT_GT(s, 0);
        EXPECT_LE(s, OS2_MAX_SOCKET);
        EXPECT_EQ(mine.count(s), 0u) << s;
    }
    // A socket the child made: this process takes it from the child by its
    // number, and keeps it when the child is gone.
    int a = made[0], b = made[1];
    // Sending on a number from another process is enough to take the socket over; b is taken
    // explicitly with addsockettolist instead. Both must happen before the child is killed, while
    // it still holds them.
    ASSERT_EQ(os2Tcpip44_send(a, "to", 2, 0), 2) << os2Tcpip44_sock_errno();
    ASSERT_EQ(os2Tcpip44_addsockettolist(b), 1);
    killChild(pid);
    // made[2] belongs to the child's second pair, which this process has not touched, so it ended
    // with the child.
    EXPECT_EQ(os2Tcpip44_send(made[2], "x", 1, 0), -1) << "only the child held it";
    EXPECT_EQ(os2Tcpip44_sock_errno(), SOCENOTSOCK);
    char buf[4];
    // The two bytes were queued before the kill and must survive it.
    EXPECT_EQ(os2Tcpip44_recv(b, buf, sizeof(buf), 0), 2) << os2Tcpip44_sock_errno();
    EXPECT_EQ(os2Tcpip44_soclose(a), 0);
    EXPECT_EQ(os2Tcpip44_soclose(b), 0);
    // A number just freed is not the next one handed out.
    int freed = *mine.begin();
    ASSERT_EQ(os2Tcpip44_soclose(freed), 0);
    Pair next = localPair();
    EXPECT_NE(next.a, freed);
    EXPECT_NE(next.b, freed);
}

TEST(Sockets, AChildReadsASocketItGotByNumberAndItsCloseEndsIt)
{
    Pair p = localPair();
    StdoutCapture cap;
    PID pid = startChild(("read " + std::to_string(p.b)).c_str(), cap);
    // Let go before the child has taken it: this process's descriptor stays
    // until the child holds the socket.
    EXPECT_EQ(os2Tcpip44_removesocketfromlist(p.b), 1);
    // Goes through even though the child may not have taken p.b yet: the data waits in the socket
    // until the child reads it.
    ASSERT_EQ(os2Tcpip44_send(p.a, "hello", 5, 0), 5);
    std::string text = cap.readUntil("closed=");
    EXPECT_EQ(hexField(text, "added"), 1u) << text;
    // The child prints the data as hex digits, which unhex turns back into "hello".
    EXPECT_EQ(unhex(field(text, "data")), "hello") << text;
    EXPECT_EQ(hexField(text, "closed"), 0u);
    char c;
    EXPECT_EQ(os2Tcpip44_recv(p.a, &c, 1, 0), 0) << "the child's soclose ends the socket";
    EXPECT_EQ(waitFor(pid).codeResult, 0u);
    // The number is dead in this process as well: sending on it and removing it both fail with
    // SOCENOTSOCK.
    EXPECT_EQ(os2Tcpip44_send(p.b, "x", 1, 0), -1);
    EXPECT_EQ(os2Tcpip44_sock_errno(), SOCENOTSOCK);
    EXPECT_EQ(os2Tcpip44_removesocketfromlist(p.b), 0);
    EXPECT_EQ(os2Tcpip44_sock_errno(), SOCENOTSOCK);
    os2Tcpip44_soclose(p.a);
}

TEST(Sockets, ACloseByOneHolderEndsTheSocketForTheOthers)
{
    HeldByChild child;
    ASSERT_TRUE(child.held());
    Pair &p = child.p;
    // soclose ends the connection for all holders, unlike removesocketfromlist, which gives up
    // this process's hold alone.
    EXPECT_EQ(os2Tcpip44_soclose(p.b), 0);
    char c;
    EXPECT_EQ(os2Tcpip44_recv(p.a, &c, 1, 0), 0) << "shut down although the child holds it";
    // Killed only after the read, so that the end of stream seen there cannot come from the
    // child's death.
    killChild(child.pid);
    os2Tcpip44_soclose(p.a);
}

TEST(Sockets, AHolderKilledLeavesTheSocketToTheOther)
{
    HeldByChild child;
    ASSERT_TRUE(child.held());
    Pair &p = child.p;
    killChild(child.pid);
    // p.b still works here: a killed holder drops its own hold and, unlike soclose, does not shut
    // the socket down.
    ASSERT_EQ(os2Tcpip44_send(p.b, "after", 5, 0), 5) << os2Tcpip44_sock_errno();
    char buf[8] = {};
    EXPECT_EQ(os2Tcpip44_recv(p.a, buf, sizeof(buf), 0), 5);
    os2Tcpip44_soclose(p.a);
    os2Tcpip44_soclose(p.b);
}

TEST(Sockets, ANumberIsFreeOnceNoLiveProcessHoldsIt)
{
    HeldByChild child;
    ASSERT_TRUE(child.held());
    Pair &p = child.p;
    // The child holds it: this process's descriptor goes at once.
    EXPECT_EQ(os2Tcpip44_removesocketfromlist(p.b), 1);
    // With this process's hold already given up, the child is the last holder, so its death closes
    // the socket and frees the number.
    killChild(child.pid);
    char c;
    EXPECT_EQ(os2Tcpip44_recv(p.a, &c, 1, 0), 0) << "the last descriptor died with the child";
    EXPECT_EQ(os2Tcpip44_addsockettolist(p.b), 0);
    EXPECT_EQ(os2Tcpip44_sock_errno(), SOCENOTSOCK);
    os2Tcpip44_soclose(p.a);
}

TEST(Sockets, AChildThatSendsAndExitsLeavesTheSocketToItsParent)
{
    Pair p = localPair();
    StdoutCapture cap;
    PID pid = startChild(("send " + std::to_string(p.b)).c_str(), cap);
    // readAll collects the whole output, so the child has already sent its bytes when the parent
    // reads them below.
    EXPECT_EQ(hexField(cap.readAll(), "sent"), 4u);
    EXPECT_EQ(waitFor(pid).codeResult, 0u);
    char buf[8] = {};
    EXPECT_EQ(os2Tcpip44_recv(p.a, buf, sizeof(buf), 0), 4);
    EXPECT_STREQ(buf, "pong");
    EXPECT_EQ(os2Tcpip44_send(p.b, "again", 5, 0), 5) << "still this process's";
    os2Tcpip44_soclose(p.a);
    os2Tcpip44_soclose(p.b);
}

TEST(Sockets, ProcessesKilledWhileTheyMakeSocketsLeaveASoundTable)
{
    // Each kill lands at some arbitrary point of the child's work, so several rounds give more
    // chances to interrupt a change to the table.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        StdinHold hold;
        StdoutCapture cap;
        PID pid = startChild("churn 0", cap);
        // Makes sure the child has started making sockets; a kill during its start-up would test
        // nothing.
        ASSERT_NE(cap.readUntil("churning").find("churning"), std::string::npos);
        killChild(pid);
    }
    // The check itself: after the kills, this process must still be able to make, use and close a
    // pair.
    Pair p = localPair();
    ASSERT_GT(p.a, 0);
    EXPECT_EQ(os2Tcpip44_send(p.a, "ok", 2, 0), 2);
    char buf[4];
    EXPECT_EQ(os2Tcpip44_recv(p.b, buf, sizeof(buf), 0), 2);
    EXPECT_EQ(os2Tcpip44_soclose(p.a), 0);
    EXPECT_EQ(os2Tcpip44_soclose(p.b), 0);
}

namespace {

// The pair that a round has open, kept outside the thread so that the clean-up can find it after a
// kill. Zero means none, since socket numbers start above zero.
struct KillSubject {
    int held[2];
};

APIRET pairRound(void *subject)
{
    auto *k = static_cast<KillSubject *>(subject);
    // Noted by the call itself: a kill lands before or after it.
    if (os2Tcpip44_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, k->held) != 0)
        return ERROR_GEN_FAILURE;
    int sv[2] = {k->held[0], k->held[1]};
    char c = 0;
    bool ok = os2Tcpip44_send(sv[0], "k", 1, 0) == 1 && os2Tcpip44_recv(sv[1], &c, 1, 0) == 1 && c == 'k';
    // The call stands before && ok so that it runs even when an earlier step failed; the other way
    // round, a failure would leave the socket open.
    ok = os2Tcpip44_soclose(sv[0]) == 0 && ok;
    ok = os2Tcpip44_soclose(sv[1]) == 0 && ok;
    // Cleared only after both closes. A kill between them leaves the numbers noted, so the
    // clean-up may try a socket that is already closed; it ignores the result.
    k->held[0] = k->held[1] = 0;
    return ok ? NO_ERROR : ERROR_GEN_FAILURE;
}

void closeLeftSockets(void *subject)
{
    auto *k = static_cast<KillSubject *>(subject);
    for (int &s : k->held)
        if (s) {
            os2Tcpip44_soclose(s);
            // Stops a later clean-up from closing a number that may by then belong to another
            // socket.
            s = 0;
        }
}

}  // namespace

TEST(Sockets, CallsWorkAfterAThreadIsKilledInOne)
{
    // Starts with both entries zero, so a kill before the first pair exists leaves nothing to
    // close.
    KillSubject subject{};
    expectCallsWorkAfterKills(pairRound, &subject, closeLeftSockets);
}

// ---- select -------------------------------------------------------------------

namespace {

// The form 4.4 select uses: a count, a reserved word and then the socket numbers. The members must
// keep this layout because get() casts the object. It takes at most eight sockets. select rewrites
// it in place, leaving the ready ones.
struct List {
    USHORT count = 0;
    USHORT reserved = 0;
    LONG socket[8] = {};
    List(std::initializer_list<int> s)
    {
        for (int v : s)
            socket[count++] = v;
    }
    std::vector<int> sockets() const { return std::vector<int>(socket, socket + count); }
    os2_socket_list *get() { return reinterpret_cast<os2_socket_list *>(this); }
};

// The form 4.3 select uses: one bit for each socket number, in 32-bit words. Socket 70 is bit 6 of
// word 2, as 70 = 2 * 32 + 6.
struct Mask {
    ULONG bits[OS2_SOCKET_SET_WORDS] = {};
    Mask(std::initializer_list<int> s)
    {
        for (int v : s)
            bits[v / 32] |= 1UL << (v % 32);
    }
    std::vector<int> sockets() const
    {
        std::vector<int> out;
        // Scans from 0 upwards, so the numbers come out in ascending order whatever order they
        // were put in.
        for (int s = 0; s <= OS2_MAX_SOCKET; ++s)
            if (bits[s / 32] & (1UL << (s % 32)))
                out.push_back(s);
        return out;
    }
};

}  // namespace

TEST(SocketSelect, ReadinessInBothFormats)
{
    Pair full = localPair(), empty = localPair();
    ASSERT_EQ(os2Tcpip44_send(full.b, "x", 1, 0), 1);
    // The 4.3 call needs the highest socket number plus one, whereas the 4.4 calls here pass one
    // more than the number of sockets in the list.
    int top = std::max({full.a, full.b, empty.a, empty.b});
    // A zero timeout makes select report the present state and return at once.
    os2_timeval now{0, 0};
    {
        List r{full.a, empty.a}, w{full.a, empty.a}, e{full.a, empty.a};
        // The result counts each socket once per set: full.a is readable, and both are writable,
        // which makes 3.
        EXPECT_EQ(os2Tcpip44_select(3, r.get(), w.get(), e.get(), &now), 3);
        EXPECT_EQ(r.sockets(), std::vector<int>{full.a});
        EXPECT_EQ(w.sockets(), (std::vector<int>{full.a, empty.a}));
        EXPECT_EQ(e.sockets(), std::vector<int>{});
    }
    {
        Mask r{full.a, empty.a}, w{full.a, empty.a}, e{full.a, empty.a};
        EXPECT_EQ(os2Tcpip43_select(top + 1, r.bits, w.bits, e.bits, &now), 3);
        EXPECT_EQ(r.sockets(), std::vector<int>{full.a});
        EXPECT_EQ(w.sockets(), (std::vector<int>{full.a, empty.a}));
        EXPECT_EQ(e.sockets(), std::vector<int>{});
    }
    {
        // A peer that is gone makes its socket readable: the read says so.
        ASSERT_EQ(os2Tcpip44_soclose(empty.b), 0);
        List r{empty.a};
        // No timeout means waiting without limit, so this returns only because the closed peer
        // counts as readable.
        EXPECT_EQ(os2Tcpip44_select(2, r.get(), nullptr, nullptr, nullptr), 1);
        Mask m{empty.a};
        EXPECT_EQ(os2Tcpip43_select(empty.a + 1, m.bits, nullptr, nullptr, nullptr), 1);
    }
    {
        // empty.b was closed above. One bad socket fails the whole call, even though full.a has
        // data waiting.
        List bad{full.a, empty.b};
        EXPECT_EQ(os2Tcpip44_select(3, bad.get(), nullptr, nullptr, &now), -1);
        EXPECT_EQ(os2Tcpip44_sock_errno(), SOCENOTSOCK);
        Mask badMask{empty.b};
        EXPECT_EQ(os2Tcpip43_select(empty.b + 1, badMask.bits, nullptr, nullptr, &now), -1);
        EXPECT_EQ(os2Tcpip43_sock_errno(), SOCENOTSOCK);
        // Microseconds must stay below one million; a full second belongs in the seconds field.
        os2_timeval wrong{0, 1000000};
        List r{full.a};
        EXPECT_EQ(os2Tcpip44_select(2, r.get(), nullptr, nullptr, &wrong), -1);
        EXPECT_EQ(os2Tcpip44_sock_errno(), SOCEINVAL);
    }
    for (int s : {full.a, full.b, empty.a})
        os2Tcpip44_soclose(s);
}

TEST(SocketSelect, TimesOutAndEmptiesTheSets)
{
    Pair p = localPair();
    // 60000 microseconds are 60 ms, so the two calls together wait about 120 ms, and the check for
    // 110 leaves some room for the clock. If the first call overwrote tv with the time left, the
    // second would return early and the check would fail.
    os2_timeval tv{0, 60000};
    ULONG start = 0, end = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &start, sizeof(start));
    List r{p.a};
    EXPECT_EQ(os2Tcpip44_select(2, r.get(), nullptr, nullptr, &tv), 0);
    // After a timeout the set must be empty and not still hold what was passed in.
    EXPECT_EQ(r.count, 0);
    Mask m{p.a};
    EXPECT_EQ(os2Tcpip43_select(p.a + 1, m.bits, nullptr, nullptr, &tv), 0);
    EXPECT_TRUE(m.sockets().empty());
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &end, sizeof(end));
    EXPECT_GE(end - start, 110u);
    os2Tcpip44_soclose(p.a);
    os2Tcpip44_soclose(p.b);
}

namespace {

// The sockets a blocked call may wait on.
enum Subject { kQuiet, kListening, kFull, kToBusyListener };

struct BlockedCall {
    const char *what;
    Subject subject;
    // A plain function pointer, so the lambdas below cannot capture anything; the address of the
    // busy listener reaches them through a global.
    int (*call)(int s);
    int (*sock_errno)();
};

std::string gBusyListener;  // a listener whose queue of connections is full

// Shared by the test and the thread it kills, hence the atomics. The test reads the results after
// the thread has ended. -1 in handlerRanAtReturn means the call has not returned.
struct Blocked {
    const BlockedCall *call;
    int socket;
    std::atomic<int> ready{0};
    std::atomic<int> handlerRan{0};
    std::atomic<int> handlerRanAtReturn{-1};
    std::atomic<int> result{0};
    std::atomic<int> error{0};
};
// The exception handler has no argument for data of its own, so it finds the current case here.
// This allows one blocked thread at a time, and it must be set before the thread starts.
Blocked *gBlocked;

ULONG APIENTRY continueAfterKill(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    // Other exceptions are passed on, so a real crash is not hidden.
    if (rep->ExceptionNum != XCPT_ASYNC_PROCESS_TERMINATE)
        return XCPT_CONTINUE_SEARCH;
    ++gBlocked->handlerRan;
    // Lets the thread live on after the kill. Otherwise it would end here, and the call could not
    // return its error.
    return XCPT_CONTINUE_EXECUTION;
}

void APIENTRY blockInCall(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, continueAfterKill};
    // Must come before ready is set: the test may kill the thread as soon as it sees the flag.
    DosSetExceptionHandler(&reg);
    gBlocked->ready = 1;
    gBlocked->result = gBlocked->call->call(gBlocked->socket);
    // Copied as soon as the call returns, to tell a handler that ran during the call from one that
    // runs later.
    gBlocked->handlerRanAtReturn = gBlocked->handlerRan.load();
    // Has to be read in this thread, since each thread has its own socket error.
    gBlocked->error = gBlocked->call->sock_errno();
    // The registration record is on this thread's stack, so it must be taken off the chain before
    // the function returns.
    DosUnsetExceptionHandler(&reg);
}

}  // namespace

TEST(SocketSelect, DosKillThreadEndsABlockingCallWithTheInterruptError)
{
    const BlockedCall calls[] = {
        {"select 4.4", kQuiet,
         [](int s) {
             List r{s};
             return os2Tcpip44_select(2, r.get(), nullptr, nullptr, nullptr);
         },
         os2Tcpip44_sock_errno},
        {"select 4.3", kQuiet,
         [](int s) {
             Mask m{s};
             return os2Tcpip43_select(s + 1, m.bits, nullptr, nullptr, nullptr);
         },
         os2Tcpip43_sock_errno},
        {"recv", kQuiet,
         [](int s) {
             char c;
             return os2Tcpip44_recv(s, &c, 1, 0);
         },
         os2Tcpip44_sock_errno},
        {"send", kFull, [](int s) { return os2Tcpip44_send(s, "more", 4, 0); }, os2Tcpip44_sock_errno},
        {"accept", kListening, [](int s) { return os2Tcpip43_accept(s, nullptr, nullptr); }, os2Tcpip43_sock_errno},
        {"connect", kToBusyListener, [](int s) { return os2Tcpip44_connect(s, gBusyListener.data(), 16); },
         os2Tcpip44_sock_errno},
    };
    std::string addr;
    int l = listener(k43, &addr);
    Pair p = localPair(), full = localPair();
    // Full: send without blocking until nothing more fits, then block again.
    int on = 1, off = 0;
    ASSERT_EQ(os2Tcpip44_ioctl(full.a, OS2_FIONBIO, &on), 0);
    static const char chunk[4096] = {};
    while (os2Tcpip44_send(full.a, chunk, sizeof(chunk), 0) > 0)
        ;
    // Confirms that the loop ended because the socket was full and not through some other error.
    ASSERT_EQ(os2Tcpip44_sock_errno(), SOCEWOULDBLOCK);
    ASSERT_EQ(os2Tcpip44_ioctl(full.a, OS2_FIONBIO, &off), 0);
    // A listener that takes no more connections: the next connect waits.
    int busy = os2Tcpip44_socket(OS2_AF_INET, OS2_SOCK_STREAM, 0);
    std::string any = inetAddress(k44, 0);
    ASSERT_EQ(os2Tcpip44_bind(busy, any.data(), 16), 0);
    ASSERT_EQ(os2Tcpip44_listen(busy, 0), 0);
    char rec[16];
    int len = sizeof(rec);
    ASSERT_EQ(os2Tcpip44_getsockname(busy, rec, &len), 0);
    gBusyListener.assign(rec, 16);
    std::vector<int> queued;
    for (int i = 0; i < 2; ++i) {
        queued.push_back(os2Tcpip44_socket(OS2_AF_INET, OS2_SOCK_STREAM, 0));
        ASSERT_EQ(os2Tcpip44_ioctl(queued.back(), OS2_FIONBIO, &on), 0);
        // The result is not checked: a non-blocking connect normally returns before the connection
        // is complete and reports that as an error.
        os2Tcpip44_connect(queued.back(), rec, 16);
        if (i == 0) {
            // Once the first is connected, the listener's queue is full.
            List w{queued[0]};
            os2_timeval limit{20, 0};
            // A socket becomes writable once its connection is complete. The 20-second limit turns
            // a hang into a failure.
            ASSERT_EQ(os2Tcpip44_select(2, nullptr, w.get(), nullptr, &limit), 1);
        }
    }
    for (const BlockedCall &c : calls) {
        SCOPED_TRACE(c.what);
        Blocked b;
        b.call = &c;
        // Each connect needs a socket that is not connected yet, so this case gets a new one. The
        // others use the shared sockets, and -1 marks that there is nothing to close.
        int fresh = c.subject == kToBusyListener ? os2Tcpip44_socket(OS2_AF_INET, OS2_SOCK_STREAM, 0) : -1;
        // The order must match enum Subject, whose values are the indexes: kQuiet is 0 and picks
        // p.a, kToBusyListener is 3 and picks fresh.
        const int sockets[] = {p.a, l, full.a, fresh};
        b.socket = sockets[c.subject];
        gBlocked = &b;
        TID t;
        ASSERT_EQ(DosCreateThread(&t, blockInCall, 0, 0, 0x10000), NO_ERROR);
        // Waits until the handler is in place. The thread may not have entered the call yet, which
        // the kill below has to cope with too.
        while (!b.ready)
            DosSleep(1);
        // Before the wait or during it: either way the wait ends.
        ASSERT_EQ(DosKillThread(t), NO_ERROR);
        // The thread uses b, a local of this loop, so it must have ended before the results are
        // read and b goes away.
        DosWaitThread(&t, DCWW_WAIT);
        EXPECT_EQ(b.result.load(), -1);
        EXPECT_EQ(b.error.load(), SOCEINTR);
        EXPECT_EQ(b.handlerRanAtReturn.load(), 1) << "the handler runs before the call returns";
        if (fresh >= 0)
            os2Tcpip44_soclose(fresh);
    }
    for (int s : queued)
        os2Tcpip44_soclose(s);
    for (int s : {l, p.a, p.b, full.a, full.b, busy})
        os2Tcpip44_soclose(s);
}
