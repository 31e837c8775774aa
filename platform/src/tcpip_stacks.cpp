// The TCP/IP stacks TCPIP32 (4.4) and SO32DLL (4.3): one implementation,
// told apart by the stack index (0 and 1), over the host's sockets. The
// host sockets never block; a call on a socket in blocking mode waits for
// it with an interruptible poll, so an event for the thread ends the call
// with SOCEINTR after the thread's handler ran.
#include <errno.h>
#include <netinet/in.h>
#include <os2/tcpip.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "async_events.h"
#include "socket_errors.h"
#include "sockets.h"

namespace os2 {

namespace {

// Serves two socket interfaces from one set of do* functions. The exported entry points, generated
// by the macro near the end, add only a stack index, which picks the layout of address records and
// the error slot a failure goes to. A call typically turns the socket number into a host
// descriptor, converts addresses or flags, makes the host call and translates errno on failure.
// Accept, connect, recv and send imitate blocking mode on top: when the host call would block and
// the socket is in blocking mode, they wait for readiness and then try again or, for connect,
// fetch the outcome.
constexpr int k44 = 0, k43 = 1;

// The flags of recv and send in the system's numbering.
constexpr int kMsgOob = 0x1, kMsgPeek = 0x2, kMsgDontRoute = 0x4, kMsgWaitAll = 0x40, kMsgDontWait = 0x80;

// The value returned here becomes the result of the failing call, and descriptor() is tested for a
// result below zero, so socketFail has to return a negative number.
int fail(int stack, int err) { return socketFail(stack, err); }
// Reads errno, so it must come straight after the failed host call; a close() or other library
// call in between could replace the error.
int failHost(int stack) { return socketFail(stack, socketErrnoFromHost(errno)); }

// Room for an address of either family. The length goes to bind and connect as it stands, so it
// must be the length of the address actually built, not the size of the storage.
struct HostAddress {
    sockaddr_storage ss;
    socklen_t length;
};

// An address record of the stack, as the host's.
bool hostAddress(int stack, const void *name, int namelen, HostAddress *out, int *err)
{
    // Both layouts need two bytes before the family can be read. A null record is EFAULT, a short
    // one EINVAL.
    if (!name || namelen < 2) {
        *err = name ? kSysEINVAL : kSysEFAULT;
        return false;
    }
    const auto *b = static_cast<const uint8_t *>(name);
    // The 4.4 record starts with a length byte and then the family; the 4.3 record has a 16-bit
    // family, low byte first. Bytes 10 02 (hex) thus give family 2 in the first layout, and 02 00
    // give family 2 in the second. The length byte is not consulted: namelen alone bounds what is
    // read.
    unsigned family = stack == k44 ? b[1] : unsigned(b[0] | b[1] << 8);
    memset(&out->ss, 0, sizeof(out->ss));
    if (family == OS2_AF_INET) {
        // Two bytes of family, two of port and four of address; the padding that follows in a full
        // record of 16 is not required.
        if (namelen < 8) {
            *err = kSysEINVAL;
            return false;
        }
        auto *in = reinterpret_cast<sockaddr_in *>(&out->ss);
        in->sin_family = AF_INET;
        // Port and address are in network order on both sides, so the bytes are copied without
        // swapping. memcpy also spares the caller's record any alignment demand.
        memcpy(&in->sin_port, b + 2, 2);
        memcpy(&in->sin_addr, b + 4, 4);
        out->length = sizeof(*in);
        return true;
    }
    if (family == OS2_AF_LOCAL) {
        const char *path = reinterpret_cast<const char *>(b + 2);
        // The name ends at the first zero byte or at the end of the record, so it needs no
        // terminator. With namelen 7 and the bytes "abc", 0, "x" after the family, room is 5 and n
        // becomes 3.
        size_t room = size_t(namelen) - 2, n = 0;
        while (n < room && path[n])
            ++n;
        unsigned len;
        if (!localHostName('S', path, n, reinterpret_cast<sockaddr_un *>(&out->ss), &len)) {
            *err = n ? 63 /* ENAMETOOLONG */ : kSysEINVAL;
            return false;
        }
        out->length = len;
        return true;
    }
    *err = kSysEAFNOSUPPORT;
    return false;
}

// A host address as the stack's record, cut to *namelen bytes; *namelen
// becomes the record's length.
void stackAddress(int stack, const sockaddr_storage &ss, socklen_t length, void *name, int *namelen)
{
    // An accept that does not want the peer's address passes null here, so this is no error;
    // nothing is written.
    if (!name || !namelen || *namelen < 0)
        return;
    // Two bytes of header, at most 107 characters of name and a zero byte.
    uint8_t rec[2 + 108] = {};
    size_t size;
    auto setFamily = [&](unsigned family, size_t recordLength) {
        if (stack == k44) {
            rec[0] = uint8_t(recordLength);
            rec[1] = uint8_t(family);
        } else {
            rec[0] = uint8_t(family);
            rec[1] = 0;
        }
    };
    if (ss.ss_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(ss);
        // The full record of 16 is reported; bytes 8 to 15 stay zero from the initialisation.
        size = 16;
        setFamily(OS2_AF_INET, size);
        memcpy(rec + 2, &in.sin_port, 2);
        memcpy(rec + 4, &in.sin_addr, 4);
    } else if (ss.ss_family == AF_UNIX) {
        size_t n = 0;
        const char *path = localNameOf('S', reinterpret_cast<const sockaddr_un *>(&ss), length, &n);
        if (!path)
            n = 0;
        // Leaves the last byte of rec for the terminating zero, which is already there.
        if (n > 107)
            n = 107;
        memcpy(rec + 2, path ? path : "", n);
        // The terminator counts: a name of 5 characters makes a record of 2 + 5 + 1 = 8 bytes, an
        // empty name one of 3.
        size = 2 + n + 1;
        setFamily(OS2_AF_LOCAL, size);
    } else {
        // For any other family the record is the header alone, carrying the host's family number
        // unconverted.
        size = 2;
        setFamily(ss.ss_family, size);
    }
    // The copy is cut to the caller's room, but *namelen then gets the uncut length, which is how
    // a caller can notice. A 16-byte record with room for 8 copies 8 bytes and reports 16.
    memcpy(name, rec, size < size_t(*namelen) ? size : size_t(*namelen));
    *namelen = int(size);
}

int hostFamily(int domain)
{
    return domain == OS2_AF_INET ? AF_INET : domain == OS2_AF_LOCAL ? AF_UNIX : -1;
}

// On failure the error is already set for the stack, so callers just return -1 and must not call
// fail() again.
int descriptor(int stack, int s, int *fd)
{
    int err = 0;
    *fd = socketDescriptor(s, &err);
    return *fd < 0 ? fail(stack, err) : 0;
}

// Waits for one descriptor: false when an event ended the wait.
bool waitFor(int fd, short events, PlatformCall &call)
{
    // The wait has no time limit. A true result promises no success: poll also returns for an
    // error or hangup, so the caller has to repeat its call or ask for the socket's error.
    pollfd p{fd, events, 0};
    return socketWait(&p, 1, -1, call) >= 0;
}

int doSocket(int stack, int domain, int type, int protocol)
{
    PlatformCall call;
    int family = hostFamily(domain);
    if (family < 0)
        return fail(stack, kSysEAFNOSUPPORT);
    // The host socket is non-blocking whatever the caller wants, since a host call that blocked
    // could not be ended by an event. The caller's own mode is kept apart and read through
    // socketNonBlocking().
    int fd = socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return failHost(stack);
    int err = 0;
    // From here on the descriptor belongs to socketAdopt; no path in this code closes it
    // afterwards, even when adoption fails.
    int s = socketAdopt(fd, &err);
    return s < 0 ? fail(stack, err) : s;
}

int doSocketPair(int stack, int domain, int type, int protocol, int *sv)
{
    PlatformCall call;
    if (!sv)
        return fail(stack, kSysEFAULT);
    // Pairs exist only in the local family. The internet family is known but cannot do this, so it
    // gets a different error from an unknown one.
    if (domain != OS2_AF_LOCAL)
        return fail(stack, domain == OS2_AF_INET ? kSysEOPNOTSUPP : kSysEAFNOSUPPORT);
    int fds[2];
    if (socketpair(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol, fds) != 0)
        return failHost(stack);
    int err = 0;
    int a = socketAdopt(fds[0], &err);
    if (a < 0) {
        // Only the second descriptor is still ours; the first was handed to socketAdopt.
        close(fds[1]);
        return fail(stack, err);
    }
    int b = socketAdopt(fds[1], &err);
    if (b < 0) {
        // The first end already has a socket number and must go through socketClose. That call may
        // overwrite err, so a fixed error is reported below.
        socketClose(a, &err);
        return fail(stack, kSysENOBUFS);
    }
    // Written only once both ends are adopted, so a failed call leaves the caller's array alone.
    sv[0] = a;
    sv[1] = b;
    return 0;
}

// The descriptor of s and an address for it: false once the failure is set.
bool addressed(int stack, int s, const void *name, int namelen, int *fd, HostAddress *a)
{
    int err = 0;
    if (descriptor(stack, s, fd) < 0)
        return false;
    // hostAddress only hands back an error number, so it is set here, whereas descriptor() has set
    // its own.
    if (!hostAddress(stack, name, namelen, a, &err)) {
        fail(stack, err);
        return false;
    }
    return true;
}

int doBind(int stack, int s, const void *name, int namelen)
{
    PlatformCall call;
    int fd;
    HostAddress a;
    if (!addressed(stack, s, name, namelen, &fd, &a))
        return -1;
    return bind(fd, reinterpret_cast<sockaddr *>(&a.ss), a.length) == 0 ? 0 : failHost(stack);
}

int doListen(int stack, int s, int backlog)
{
    PlatformCall call;
    int fd;
    if (descriptor(stack, s, &fd) < 0)
        return -1;
    return listen(fd, backlog) == 0 ? 0 : failHost(stack);
}

int doAccept(int stack, int s, void *name, int *namelen)
{
    PlatformCall call;
    int fd;
    if (descriptor(stack, s, &fd) < 0)
        return -1;
    for (;;) {
        sockaddr_storage ss;
        socklen_t len = sizeof(ss);
        // An accepted socket does not inherit the listener's non-blocking flag on Linux, so it is
        // asked for again.
        int nfd = accept4(fd, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (nfd >= 0) {
            int err = 0;
            int ns = socketAdopt(nfd, &err);
            if (ns < 0)
                return fail(stack, err);
            stackAddress(stack, ss, len, name, namelen);
            return ns;
        }
        // ECONNABORTED means that a peer gave up while queued; the next connection is tried
        // instead of failing the call.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Only "nothing queued yet" on a blocking socket leads to a wait. After it accept4 runs
        // again, because another thread may have taken the connection.
        if (errno != EAGAIN || socketNonBlocking(s))
            return failHost(stack);
        if (!waitFor(fd, POLLIN, call))
            return fail(stack, kSysEINTR);
    }
}

int doConnect(int stack, int s, const void *name, int namelen)
{
    PlatformCall call;
    int fd, err = 0;
    HostAddress a;
    if (!addressed(stack, s, name, namelen, &fd, &a))
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&a.ss), a.length) == 0)
        return 0;
    // The host reports a connection under way as EINPROGRESS. In non-blocking mode the caller gets
    // that error and the attempt goes on; in blocking mode its end is awaited below.
    if (errno != EINPROGRESS || socketNonBlocking(s))
        return failHost(stack);
    if (!waitFor(fd, POLLOUT, call))
        return fail(stack, kSysEINTR);
    socklen_t len = sizeof(err);
    // The socket becomes writable when the attempt fails as well as when it succeeds; SO_ERROR
    // tells which, and zero means connected.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return failHost(stack);
    return err ? fail(stack, socketErrnoFromHost(err)) : 0;
}

int doShutdown(int stack, int s, int how)
{
    PlatformCall call;
    int fd;
    if (descriptor(stack, s, &fd) < 0)
        return -1;
    if (how < OS2_SHUT_RD || how > OS2_SHUT_RDWR)
        return fail(stack, kSysEINVAL);
    // The value is passed on unconverted, so the OS2_SHUT_ constants must match the host's
    // numbering.
    return shutdown(fd, how) == 0 ? 0 : failHost(stack);
}

int doName(int stack, int s, void *name, int *namelen, bool peer)
{
    PlatformCall call;
    int fd;
    if (descriptor(stack, s, &fd) < 0)
        return -1;
    // Unlike in accept, the address is the whole point of the call, so null pointers are an error.
    if (!name || !namelen)
        return fail(stack, kSysEFAULT);
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if ((peer ? getpeername(fd, reinterpret_cast<sockaddr *>(&ss), &len)
              : getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len)) != 0)
        return failHost(stack);
    stackAddress(stack, ss, len, name, namelen);
    return 0;
}

// Wait-all and don't-wait are accepted but not translated, as doRecv and doSend carry them out
// themselves. Flags 0x42 (peek and wait-all) thus give just MSG_PEEK; an unknown bit refuses the
// call.
bool hostMessageFlags(int flags, int *host)
{
    if (flags & ~(kMsgOob | kMsgPeek | kMsgDontRoute | kMsgWaitAll | kMsgDontWait))
        return false;
    *host = (flags & kMsgOob ? MSG_OOB : 0) | (flags & kMsgPeek ? MSG_PEEK : 0) |
            (flags & kMsgDontRoute ? MSG_DONTROUTE : 0);
    return true;
}

int doRecv(int stack, int s, void *buf, int len, int flags)
{
    PlatformCall call;
    int fd, hostFlags;
    if (descriptor(stack, s, &fd) < 0)
        return -1;
    if (len < 0 || !hostMessageFlags(flags, &hostFlags))
        return fail(stack, kSysEINVAL);
    if (!buf && len)
        return fail(stack, kSysEFAULT);
    // Peeked bytes stay in the queue, so a second recv would deliver the same ones again; with
    // peek the first successful recv ends the call.
    bool waitAll = (flags & kMsgWaitAll) && !(flags & kMsgPeek);
    int done = 0;
    for (;;) {
        ssize_t n = recv(fd, static_cast<char *>(buf) + done, size_t(len - done), hostFlags);
        if (n > 0) {
            done += int(n);
            if (!waitAll || done == len)
                return done;
            continue;
        }
        // End of the stream, an empty datagram or a request for no bytes: the result is what was
        // gathered so far, possibly 0.
        if (n == 0)
            return done;
        if (errno == EINTR)
            continue;
        if (done)
            return done;
        if (errno != EAGAIN || (flags & kMsgDontWait) || socketNonBlocking(s))
            return failHost(stack);
        // Urgent data is announced by POLLPRI; waiting for POLLIN could sleep through it.
        if (!waitFor(fd, (flags & kMsgOob) ? POLLPRI : POLLIN, call))
            return fail(stack, kSysEINTR);
    }
}

int doSend(int stack, int s, const void *buf, int len, int flags)
{
    PlatformCall call;
    int fd, hostFlags;
    if (descriptor(stack, s, &fd) < 0)
        return -1;
    // Wait-all has no meaning for sending and is dropped rather than refused.
    if (len < 0 || !hostMessageFlags(flags & ~kMsgWaitAll, &hostFlags))
        return fail(stack, kSysEINVAL);
    if (!buf && len)
        return fail(stack, kSysEFAULT);
    // Read once, so the mode holds for the whole call even if another thread changes it meanwhile.
    bool nonBlocking = (flags & kMsgDontWait) || socketNonBlocking(s);
    int done = 0;
    for (;;) {
        // Without MSG_NOSIGNAL, sending to a stream whose peer has closed would raise SIGPIPE,
        // which by default kills the process; this way it is an ordinary error.
        ssize_t n = send(fd, static_cast<const char *>(buf) + done, size_t(len - done), hostFlags | MSG_NOSIGNAL);
        if (n >= 0) {
            done += int(n);
            // If the host takes 4 of 10 bytes, a non-blocking call returns 4, while a blocking one
            // goes on with the other 6 from offset 4.
            if (done == len || nonBlocking)
                return done;
            continue;
        }
        if (errno == EINTR)
            continue;
        // Bytes already sent cannot be taken back, so their count wins over the error; the same
        // holds for an interrupted wait below.
        if (errno != EAGAIN || nonBlocking)
            return done ? done : failHost(stack);
        if (!waitFor(fd, POLLOUT, call))
            return done ? done : fail(stack, kSysEINTR);
    }
}

int doClose(int stack, int s)
{
    PlatformCall call;
    int err = 0;
    return socketClose(s, &err) == 0 ? 0 : fail(stack, err);
}

int doIoctl(int stack, int s, ULONG request, void *data)
{
    PlatformCall call;
    int fd;
    if (descriptor(stack, s, &fd) < 0)
        return -1;
    // Either stack accepts both codes of the request.
    if (request == OS2_FIONBIO || request == OS2_FIONBIO43) {
        if (!data)
            return fail(stack, kSysEFAULT);
        // Changes the mode the calls above consult; the host descriptor's own flag is not touched
        // here.
        socketSetNonBlocking(s, *static_cast<int *>(data) != 0);
        return 0;
    }
    // The second code is compared by its low 16 bits alone, so the upper half of the request may
    // hold anything.
    if (request == OS2_FIONREAD || (request & 0xFFFF) == OS2_FIONREAD43) {
        if (!data)
            return fail(stack, kSysEFAULT);
        int n = 0;
        if (ioctl(fd, FIONREAD, &n) != 0)
            return failHost(stack);
        *static_cast<int *>(data) = n;
        return 0;
    }
    return fail(stack, kSysEINVAL);
}

// Returns 1 for success and 0 for failure, unlike the 0 and -1 of the socket calls, so the result
// of fail() is discarded. doLetGo does the same.
int doHold(int stack, int s)
{
    PlatformCall call;
    int err = 0;
    if (socketHold(s, &err))
        return 1;
    fail(stack, err);
    return 0;
}

int doLetGo(int stack, int s)
{
    PlatformCall call;
    int err = 0;
    if (socketLetGo(s, &err))
        return 1;
    fail(stack, err);
    return 0;
}

}  // namespace

}  // namespace os2

using namespace os2;

// v is pasted into the exported names and stack is the index passed on. The two errno functions
// use tSocketError[stack] directly, so setting one stack's error leaves the other's alone. The
// ioctl entries are written out by hand below because their parameter lists differ.
#define OS2_TCPIP_DEFINE(v, stack)                                                                          \
    OS2API int APIENTRY os2Tcpip##v##_socket(int domain, int type, int protocol)                            \
    {                                                                                                       \
        return doSocket(stack, domain, type, protocol);                                                     \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_socketpair(int domain, int type, int protocol, int *sv)               \
    {                                                                                                       \
        return doSocketPair(stack, domain, type, protocol, sv);                                             \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_bind(int s, const void *name, int namelen)                            \
    {                                                                                                       \
        return doBind(stack, s, name, namelen);                                                             \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_listen(int s, int backlog) { return doListen(stack, s, backlog); }    \
    OS2API int APIENTRY os2Tcpip##v##_accept(int s, void *name, int *namelen)                               \
    {                                                                                                       \
        return doAccept(stack, s, name, namelen);                                                           \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_connect(int s, const void *name, int namelen)                         \
    {                                                                                                       \
        return doConnect(stack, s, name, namelen);                                                          \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_shutdown(int s, int how) { return doShutdown(stack, s, how); }        \
    OS2API int APIENTRY os2Tcpip##v##_getsockname(int s, void *name, int *namelen)                          \
    {                                                                                                       \
        return doName(stack, s, name, namelen, false);                                                      \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_getpeername(int s, void *name, int *namelen)                          \
    {                                                                                                       \
        return doName(stack, s, name, namelen, true);                                                       \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_recv(int s, void *buf, int len, int flags)                            \
    {                                                                                                       \
        return doRecv(stack, s, buf, len, flags);                                                           \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_send(int s, const void *buf, int len, int flags)                      \
    {                                                                                                       \
        return doSend(stack, s, buf, len, flags);                                                           \
    }                                                                                                       \
    OS2API int APIENTRY os2Tcpip##v##_soclose(int s) { return doClose(stack, s); }                          \
    OS2API int APIENTRY os2Tcpip##v##_sock_errno(void) { return tSocketError[stack]; }                      \
    OS2API void APIENTRY os2Tcpip##v##_set_errno(int error) { tSocketError[stack] = error; }                \
    OS2API int APIENTRY os2Tcpip##v##_addsockettolist(int s) { return doHold(stack, s); }                   \
    OS2API int APIENTRY os2Tcpip##v##_removesocketfromlist(int s) { return doLetGo(stack, s); }

extern "C" {

// Expanded inside the extern "C" block, which gives the names C linkage; the macro does not do so
// itself.
OS2_TCPIP_DEFINE(44, k44)
OS2_TCPIP_DEFINE(43, k43)

OS2API int APIENTRY os2Tcpip44_ioctl(int s, ULONG request, void *data) { return doIoctl(k44, s, request, data); }

// The fourth argument is accepted for the caller's signature and ignored: doIoctl goes by the
// request and treats data as an int.
OS2API int APIENTRY os2Tcpip44_ioctl_len(int s, ULONG request, void *data, ULONG)
{
    return doIoctl(k44, s, request, data);
}

OS2API int APIENTRY os2Tcpip43_ioctl(int s, ULONG request, void *data, ULONG)
{
    return doIoctl(k43, s, request, data);
}

}  // extern "C"
