// Named pipes over local-family host sockets in the abstract name space:
// sequenced packets for message pipes, streams for byte pipes.
//
// The instance keeps each pipe instance: its name (upper-cased, with
// backslashes), its modes, its server process and its state. The server
// process listens for the instance on a private host socket named after
// the instance key, a hash of the pipe's name and the instance's slot and
// generation; its program handle holds an unconnected socket until
// DosConnectNPipe puts the accepted connection in its place. A client
// takes a listening instance in the table (so that it is busy for any other
// client at once) and then connects to its host socket.
#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "file_handles.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "named_pipes.h"
#include "sockets.h"
#include "threadblock.h"

namespace os2 {

namespace {

// DosConnectNPipe moves an instance from disconnected to listening, a client's open from listening
// to connected, and DosDisConnectNPipe back to disconnected.
enum PipeState : uint32_t { kDisconnected = 1, kListening = 2, kConnected = 3 };

constexpr uint32_t kMaxInstances = 256;
constexpr size_t kNameRoom = 260;       // CCHMAXPATH
constexpr ULONG kOpenModeBits = 0x0003 | NP_NOINHERIT | NP_NOWRITEBEHIND;
constexpr ULONG kPipeModeBits = NP_ICOUNT | NP_READMODE_MESSAGE | NP_TYPE_MESSAGE | NP_NOWAIT;
constexpr uint32_t kDefaultTimeoutMs = 50;      // a pipe made with time-out 0
constexpr uint32_t kLivenessSliceMs = 500;      // waits look again for servers that died

// One table entry, shared by the instance's processes and changed under InstanceLock. An entry
// whose server process has died counts as free, although its used field is still set.
struct PipeInstance {
    uint32_t used;          // written last when the instance is made
    uint32_t state;
    // Goes up when the entry is reused, so that a handle made for the earlier pipe no longer
    // matches it.
    uint32_t gen;
    uint32_t pipeMode;      // as made
    uint32_t timeoutMs;     // DosWaitNPipe with NP_DEFAULT_WAIT
    int32_t  serverPid;
    // Told apart by start as well as pid, since the host reuses process numbers.
    uint64_t serverStart;
    char     name[kNameRoom];
};

struct PipeSection {
    uint32_t     ready;
    uint32_t     listenSeq;  // bumped whenever an instance starts listening or ends
    PipeInstance inst[kMaxInstances];
};

// This process's knowledge of a program handle.
enum : uint8_t { kUnknown = 0, kOther, kEnd };

// State private to the process. A zeroed record has kind kUnknown, which makes namedPipeHandle
// examine the descriptor. The fields listenFd, slot and gen have a use in server ends alone.
struct PipeEnd {
    uint8_t  kind;
    uint8_t  message;       // a message pipe
    uint8_t  readMessage;   // message read mode
    uint8_t  noWait;
    uint8_t  access;        // 0 read, 1 write, 2 both
    uint8_t  server;        // the handle DosCreateNPipe gave
    uint8_t  connected;     // a server end with its client's connection in place
    uint8_t  noInherit;
    int32_t  listenFd;
    uint32_t slot;
    uint32_t gen;
    char    *rest;          // the unread part of a message read in byte mode or into a short buffer
    uint32_t restOffset, restLength;
};

// Indexed by the handle itself, which is also the number of the host descriptor.
PipeEnd gEnds[kPlatformFdBase];

PipeSection *section()
{
    static PipeSection *s;
    if (!s)
        s = static_cast<PipeSection *>(instanceSection("named pipes", sizeof(PipeSection)));
    return s;
}

bool separator(char c) { return c == '\\' || c == '/'; }

// The name as the instance keeps it: false when it does not fit.
bool canonicalName(const char *name, char *out)
{
    size_t n = strlen(name);
    // The terminator needs a place too, so 259 characters are the most that fit.
    if (n >= kNameRoom)
        return false;
    // Runs to n inclusive to copy the terminator. "/pipe/Foo" becomes "\PIPE\FOO", so that strcmp
    // is enough to compare names afterwards.
    for (size_t i = 0; i <= n; ++i)
        out[i] = separator(name[i]) ? '\\' : upperAscii(name[i]);
    return true;
}

bool instanceLive(const PipeInstance &p) { return p.used && hostProcessLive(p.serverPid, p.serverStart); }

bool sameName(const PipeInstance &p, const char *canonical) { return strcmp(p.name, canonical) == 0; }

int socketType(ULONG pipeMode) { return (pipeMode & NP_TYPE_MESSAGE) ? SOCK_SEQPACKET : SOCK_STREAM; }

// Server and client both work the address out from the table entry, so it need not be stored. Slot
// and generation keep apart instances that share a name, and a reused entry from its predecessor.
// The text takes at most 16 + 1 + 10 + 1 + 10 = 38 characters of the 48.
bool instanceAddress(const PipeInstance &p, uint32_t slot, sockaddr_un *addr, unsigned *len)
{
    uint64_t h = 1469598103934665603ull;
    for (const char *c = p.name; *c; ++c)
        h = (h ^ uint8_t(*c)) * 1099511628211ull;
    char text[48];
    int n = snprintf(text, sizeof(text), "%016llx#%u.%u", static_cast<unsigned long long>(h), slot, p.gen);
    return localHostName('P', text, size_t(n), addr, len);
}

void wakeWaiters(PipeSection &sec)
{
    // The count changes before the wake-up: a waiter that read the old value and is not asleep yet
    // then finds it changed and looks again.
    __atomic_fetch_add(&sec.listenSeq, 1, __ATOMIC_ACQ_REL);
    wakeWord(&sec.listenSeq, 0x7FFFFFFF, true);
}

// An unconnected socket of the pipe's type at h's place (or a new one).
int placeholder(const PipeEnd &e)
{
    return socket(AF_UNIX, (e.message ? SOCK_SEQPACKET : SOCK_STREAM) | (e.noInherit ? SOCK_CLOEXEC : 0), 0);
}

bool putAt(int fd, HFILE h, const PipeEnd &e)
{
    // dup3 replaces what the handle stands for in one step, so the program keeps its handle number
    // while the socket behind it changes. The close afterwards drops the spare descriptor, whether
    // or not dup3 worked.
    int r = dup3(fd, int(h), e.noInherit ? O_CLOEXEC : 0);
    close(fd);
    if (r >= 0 && e.noWait)
        fcntl(int(h), F_SETFL, fcntl(int(h), F_GETFL) | O_NONBLOCK);
    return r >= 0;
}

// A read or write that would wait first waits in the host call itself, for
// at most the first millisecond (the socket's time-outs), and only then in
// the interruptible wait: most answers come within it. An event that lands
// just before such a call ends the wait when the millisecond is over.
void limitHostWaits(int fd)
{
    struct timeval slice = {0, 1000};
    // When the time runs out the call fails with EAGAIN, just as a non-blocking call does, so the
    // read and write loops need one path for both.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof(slice));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof(slice));
}

// Whether the first host call may wait its millisecond: not in no-wait
// mode, nor when an event already waits to end the call.
int firstCallFlags(const PipeEnd &e)
{
    bool interrupted = __atomic_load_n(&currentThreadBlock()->events.interrupted, __ATOMIC_ACQUIRE) != 0;
    return e.noWait || interrupted ? MSG_DONTWAIT : 0;
}

// Waits until an end is ready: false when an event for the thread ended
// the wait.
bool waitForEnd(HFILE h, short events, PlatformCall &call)
{
    pollfd p{int(h), events, 0};
    return socketWait(&p, 1, -1, call) >= 0;
}

void dropRest(PipeEnd &e)
{
    free(e.rest);
    e.rest = nullptr;
    e.restOffset = e.restLength = 0;
}

// An end found among the handles this process got from elsewhere.
bool classify(HFILE h)
{
    struct stat st;
    // A closed descriptor leaves the record at kUnknown, so the number is examined afresh once it
    // is in use again.
    if (fstat(int(h), &st) != 0)
        return false;
    PipeEnd &e = gEnds[h];
    e = PipeEnd{};
    // Noted before the tests, so that a handle that fails them is not examined again.
    e.kind = kOther;
    if (!S_ISSOCK(st.st_mode))
        return false;
    sockaddr_un addr;
    socklen_t len = sizeof(addr);
    size_t n;
    // A client's end has the pipe's address as its peer, an accepted server end has it as its own
    // name, so both are tried. len is set again because the first call may have changed it.
    bool ours = (getpeername(int(h), reinterpret_cast<sockaddr *>(&addr), &len) == 0 &&
                 localNameOf('P', &addr, len, &n)) ||
                ((len = sizeof(addr)), getsockname(int(h), reinterpret_cast<sockaddr *>(&addr), &len) == 0 &&
                                           localNameOf('P', &addr, len, &n));
    if (!ours)
        return false;
    int type = 0;
    socklen_t tl = sizeof(type);
    getsockopt(int(h), SOL_SOCKET, SO_TYPE, &type, &tl);
    int fl = fcntl(int(h), F_GETFL);
    // The record starts zeroed, so such an end reads in byte mode and does not count as a server
    // end: DosConnectNPipe refuses it with ERROR_BAD_PIPE.
    e.kind = kEnd;
    e.message = type == SOCK_SEQPACKET;
    e.access = (fl & O_ACCMODE) == O_RDONLY ? 0 : (fl & O_ACCMODE) == O_WRONLY ? 1 : 2;
    e.noInherit = (fcntl(int(h), F_GETFD) & FD_CLOEXEC) != 0;
    e.noWait = (fl & O_NONBLOCK) != 0;
    e.listenFd = -1;
    return true;
}

PipeEnd *serverEnd(HFILE h, APIRET *rc)
{
    if (!programHandle(h) || !handleOpen(h)) {
        *rc = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // namedPipeHandle must come first, as it checks the range before gEnds is indexed.
    if (!namedPipeHandle(h) || !gEnds[h].server) {
        *rc = ERROR_BAD_PIPE;
        return nullptr;
    }
    return &gEnds[h];
}

// Whether an instance of the name exists and whether one listens.
struct Lookup {
    bool exists = false;
    bool listening = false;
    uint32_t timeoutMs = kDefaultTimeoutMs;
};

// The caller holds InstanceLock. The time-out comes from the first live instance in table order,
// with 0 read as 50 ms; listening is true if at least one live instance of the name listens.
Lookup lookUp(PipeSection &sec, const char *canonical)
{
    Lookup l;
    for (const PipeInstance &p : sec.inst) {
        if (!instanceLive(p) || !sameName(p, canonical))
            continue;
        if (!l.exists)
            l.timeoutMs = p.timeoutMs ? p.timeoutMs : kDefaultTimeoutMs;
        l.exists = true;
        l.listening |= p.state == kListening;
    }
    return l;
}

}  // namespace

bool namedPipeName(const char *name)
{
    // The tests run left to right and stop at the first mismatch, so a short name is not read past
    // its end. "\PIPE\" alone fails, because name[6] is its terminator.
    return separator(name[0]) && strncasecmp(name + 1, "PIPE", 4) == 0 && separator(name[5]) && name[6];
}

bool namedPipeHandle(HFILE h)
{
    if (h >= HFILE(kPlatformFdBase))
        return false;
    uint8_t kind = gEnds[h].kind;
    return kind == kEnd || (kind == kUnknown && classify(h));
}

// Clears what is known of a handle, so that its number can later stand for something else. For a
// server end it also gives the instance back and closes the listening socket.
void namedPipeForget(HFILE h)
{
    if (h >= HFILE(kPlatformFdBase) || gEnds[h].kind == kUnknown)
        return;
    PipeEnd &e = gEnds[h];
    if (e.server) {
        PlatformCall call;
        PipeSection *sec = section();
        HostProcess self = thisHostProcess();
        if (sec) {
            InstanceLock lock;
            PipeInstance &p = sec->inst[e.slot];
            // A forked child has a copy of the record, but its pid differs, so its closing the
            // handle does not end the parent's instance. The generation guards an entry that was
            // reused meanwhile.
            if (p.used && p.gen == e.gen && p.serverPid == self.pid)
                __atomic_store_n(&p.used, 0, __ATOMIC_RELEASE);
            // Sleepers in DosWaitNPipe look again and can then report that the name is gone.
            wakeWaiters(*sec);
        }
        close(e.listenFd);
    }
    dropRest(e);
    e = PipeEnd{};
}

// Takes a listening instance under the lock and connects after releasing it. The connect does not
// need the server to have accepted yet: the listening socket queues it.
APIRET namedPipeOpen(const char *name, PHFILE phf, PULONG pulAction, ULONG openMode)
{
    char canonical[kNameRoom];
    PipeSection *sec = section();
    if (!canonicalName(name, canonical))
        return ERROR_FILENAME_EXCED_RANGE;
    if (!sec)
        return ERROR_FILE_NOT_FOUND;
    sockaddr_un addr;
    unsigned addrLength = 0;
    ULONG pipeMode = 0;
    {
        InstanceLock lock;
        PipeInstance *chosen = nullptr;
        bool exists = false;
        for (uint32_t i = 0; i < kMaxInstances && !chosen; ++i) {
            PipeInstance &p = sec->inst[i];
            if (!instanceLive(p) || !sameName(p, canonical))
                continue;
            exists = true;
            // The address is made while the lock is held, since the entry could otherwise be
            // reused between choosing and reading it.
            if (p.state == kListening && instanceAddress(p, i, &addr, &addrLength))
                chosen = &p;
        }
        if (!chosen)
            return exists ? ERROR_PIPE_BUSY : ERROR_FILE_NOT_FOUND;
        // Marked before the lock is released, so two clients cannot choose the same instance.
        chosen->state = kConnected;
        pipeMode = chosen->pipeMode;
    }
    bool noInherit = openMode & OPEN_FLAGS_NOINHERIT;
    int fd = socket(AF_UNIX, socketType(pipeMode) | (noInherit ? SOCK_CLOEXEC : 0), 0);
    if (fd < 0)
        return apiretFromErrno(errno);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), addrLength) != 0) {
        close(fd);
        return ERROR_PIPE_BUSY;  // the server went in the meantime
    }
    limitHostWaits(fd);
    APIRET rc = adoptHandle(fd, openMode);
    if (rc != NO_ERROR)
        return rc;
    PipeEnd &e = gEnds[fd];
    e = PipeEnd{};
    e.kind = kEnd;
    e.message = (pipeMode & NP_TYPE_MESSAGE) != 0;
    e.access = uint8_t(openMode & 3);
    e.noInherit = noInherit;
    e.listenFd = -1;
    *phf = HFILE(fd);
    *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

// Hands out the rest of an earlier message before it touches the socket. Byte pipes are read
// directly; on message pipes the length is peeked first, so that a long message can be kept and
// given out in parts.
APIRET namedPipeRead(HFILE h, void *buf, ULONG cb, PULONG pcbActual)
{
    PlatformCall call;
    PipeEnd &e = gEnds[h];
    if (e.access == 1)
        return ERROR_ACCESS_DENIED;
    if (e.server && !e.connected)
        return ERROR_PIPE_NOT_CONNECTED;
    if (e.restLength) {
        // With a 10-byte message and cb = 4, three reads give 4, 4 and 2 bytes. In message read
        // mode the first two return ERROR_MORE_DATA, in byte mode all three return NO_ERROR.
        ULONG n = e.restLength - e.restOffset < cb ? e.restLength - e.restOffset : cb;
        memcpy(buf, e.rest + e.restOffset, n);
        e.restOffset += n;
        *pcbActual = n;
        bool more = e.restOffset < e.restLength;
        if (!more)
            dropRest(e);
        return more && e.readMessage ? ERROR_MORE_DATA : NO_ERROR;
    }
    // The brief blocking call is for the first pass alone; later passes do not block in the host
    // and leave the waiting to waitForEnd.
    for (int first = firstCallFlags(e);; first = MSG_DONTWAIT) {
        ssize_t n;
        if (!e.message) {
            n = recv(int(h), buf, cb, first);
        } else {
            // The whole message's length first: one that does not fit is
            // read whole and handed out in parts.
            n = recv(int(h), nullptr, 0, MSG_PEEK | MSG_TRUNC | first);
            // MSG_TRUNC reports the full length although no buffer was given, and MSG_PEEK leaves
            // the message queued for the real read.
            if (n > ssize_t(cb)) {
                char *whole = static_cast<char *>(malloc(size_t(n)));
                if (!whole)
                    return ERROR_NOT_ENOUGH_MEMORY;
                n = recv(int(h), whole, size_t(n), MSG_DONTWAIT);
                if (n > ssize_t(cb)) {
                    memcpy(buf, whole, cb);
                    // The buffer now belongs to the end and is released by dropRest, so it is not
                    // freed here.
                    e.rest = whole;
                    e.restOffset = cb;
                    e.restLength = ULONG(n);
                    *pcbActual = cb;
                    return e.readMessage ? ERROR_MORE_DATA : NO_ERROR;
                }
                if (n > 0)
                    memcpy(buf, whole, size_t(n));
                free(whole);
            } else if (n >= 0) {
                n = recv(int(h), buf, cb, MSG_DONTWAIT);
            }
        }
        // A count of 0 with NO_ERROR is also how the end of the stream shows once the other side
        // has closed.
        if (n >= 0) {
            *pcbActual = ULONG(n);
            return NO_ERROR;
        }
        switch (errno) {
        case EINTR:
            continue;
        case EAGAIN:
            if (e.noWait)
                return ERROR_NO_DATA;
            if (!waitForEnd(h, POLLIN, call))
                return ERROR_INTERRUPT;
            continue;
        case ENOTCONN:   return ERROR_PIPE_NOT_CONNECTED;
        case ECONNRESET: return NO_ERROR;  // the other end went: end of file
        default:         return apiretFromErrno(errno);
        }
    }
}

// A message goes out in one send, while a byte pipe is fed until all is written. If an error stops
// it after some bytes went out, the call returns NO_ERROR with the shorter count.
APIRET namedPipeWrite(HFILE h, const void *buf, ULONG cb, PULONG pcbActual)
{
    PlatformCall call;
    PipeEnd &e = gEnds[h];
    if (e.access == 0)
        return ERROR_ACCESS_DENIED;
    if (e.server && !e.connected)
        return ERROR_PIPE_NOT_CONNECTED;
    const char *p = static_cast<const char *>(buf);
    ULONG done = 0;
    for (int first = firstCallFlags(e);; first = MSG_DONTWAIT) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE, which by default would
        // end the process.
        ssize_t n = send(int(h), p + done, cb - done, MSG_NOSIGNAL | first);
        if (n >= 0) {
            done += ULONG(n);
            // On a byte pipe, 60 of 100 bytes sent leave done at 60, and the next pass sends the
            // other 40.
            if (done == cb || e.message)
                break;
            continue;
        }
        *pcbActual = done;
        switch (errno) {
        case EINTR:
            continue;
        case EAGAIN:
            // In no-wait mode a full pipe is no error: the count, possibly 0, tells the caller
            // what was taken.
            if (e.noWait)
                return NO_ERROR;
            if (!waitForEnd(h, POLLOUT, call))
                return done ? NO_ERROR : ERROR_INTERRUPT;
            continue;
        case ENOTCONN:   return done ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
        case EPIPE:
        case ECONNRESET: return done ? NO_ERROR : ERROR_BROKEN_PIPE;
        default:         return done ? NO_ERROR : apiretFromErrno(errno);
        }
    }
    *pcbActual = done;
    return NO_ERROR;
}

}  // namespace os2

using namespace os2;

extern "C" {

// Reserves a table entry, opens its listening socket and puts an unconnected socket in the
// handle's place. The instance starts disconnected, so clients get ERROR_PIPE_BUSY until
// DosConnectNPipe is called.
OS2API APIRET APIENTRY DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openmode, ULONG pipemode, ULONG cbOutbuf,
                                      ULONG cbInbuf, ULONG msec)
{
    PlatformCall call;
    if (!pszName || !pHpipe)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszName); rc != NO_ERROR)
        return rc;
    if (APIRET rc = checkLowBuffer(pHpipe, sizeof(*pHpipe)); rc != NO_ERROR)
        return rc;
    if (!namedPipeName(pszName))
        return ERROR_INVALID_NAME;
    char canonical[kNameRoom];
    if (!canonicalName(pszName, canonical))
        return ERROR_FILENAME_EXCED_RANGE;
    // An instance count of 0 is refused, and so is message read mode on a byte pipe.
    if ((openmode & ~kOpenModeBits) || (openmode & 3) > NP_ACCESS_DUPLEX || (pipemode & ~kPipeModeBits) ||
        !(pipemode & NP_ICOUNT) || ((pipemode & NP_READMODE_MESSAGE) && !(pipemode & NP_TYPE_MESSAGE)))
        return ERROR_INVALID_PARAMETER;
    PipeSection *sec = section();
    if (!sec)
        return ERROR_OUT_OF_STRUCTURES;
    PipeEnd e{};
    e.kind = kEnd;
    e.message = (pipemode & NP_TYPE_MESSAGE) != 0;
    e.readMessage = (pipemode & NP_READMODE_MESSAGE) != 0;
    e.noWait = (pipemode & NP_NOWAIT) != 0;
    e.access = uint8_t(openmode & 3);
    e.server = 1;
    e.noInherit = (openmode & NP_NOINHERIT) != 0;
    HostProcess self = thisHostProcess();
    int listenFd = -1;
    {
        InstanceLock lock;
        uint32_t count = 0, limit = NP_UNLIMITED_INSTANCES;
        PipeInstance *free = nullptr;
        for (PipeInstance &p : sec->inst) {
            // Entries of dead servers are taken over like unused ones; nothing else has to clean
            // them up.
            if (!instanceLive(p)) {
                if (!free)
                    free = &p;
                continue;
            }
            if (sameName(p, canonical)) {
                // The first live instance found sets the limit for the name, whatever count the
                // new call asks for. If it was made with 2, a third creation gets ERROR_PIPE_BUSY.
                if (!count++)
                    limit = p.pipeMode & NP_ICOUNT;
            }
        }
        if (limit != NP_UNLIMITED_INSTANCES && count >= limit)
            return ERROR_PIPE_BUSY;
        if (!free)
            return ERROR_OUT_OF_STRUCTURES;
        // Stays 0 while the entry is filled and the socket opened, so the early returns below
        // leave the entry free.
        __atomic_store_n(&free->used, 0, __ATOMIC_RELEASE);
        free->gen += 1;
        free->state = kDisconnected;
        free->pipeMode = pipemode & kPipeModeBits;
        free->timeoutMs = msec;
        free->serverPid = self.pid;
        free->serverStart = self.start;
        memcpy(free->name, canonical, sizeof(canonical));
        e.slot = uint32_t(free - sec->inst);
        e.gen = free->gen;
        sockaddr_un addr;
        unsigned len;
        // Non-blocking, so that accept4 fails with EAGAIN when no client is there; the loops in
        // DosConnectNPipe and DosDisConnectNPipe depend on that.
        int fd = socket(AF_UNIX, socketType(pipemode) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return apiretFromErrno(errno);
        if (!instanceAddress(*free, e.slot, &addr, &len) || bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
            listen(fd, 4) != 0) {
            close(fd);
            return ERROR_OUT_OF_STRUCTURES;
        }
        listenFd = privateSocketDescriptor(fd);
        if (listenFd < 0)
            return ERROR_TOO_MANY_OPEN_FILES;
        __atomic_store_n(&free->used, 1, __ATOMIC_RELEASE);
    }
    e.listenFd = listenFd;
    int fd = placeholder(e);
    APIRET rc = fd < 0 ? apiretFromErrno(errno) : adoptHandle(fd, e.access | OPEN_SHARE_DENYNONE);
    // The entry was already published, so it has to be withdrawn under the lock and its listening
    // socket closed.
    if (rc != NO_ERROR) {
        InstanceLock lock;
        __atomic_store_n(&sec->inst[e.slot].used, 0, __ATOMIC_RELEASE);
        close(listenFd);
        return rc;
    }
    if (e.noWait)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Stored last, so a failed creation leaves no record for the descriptor.
    gEnds[fd] = e;
    *pHpipe = HPIPE(fd);
    (void)cbOutbuf;
    (void)cbInbuf;
    return NO_ERROR;
}

// Starts listening, then accepts a client and puts the connection behind the same handle. In
// no-wait mode it returns ERROR_PIPE_NOT_CONNECTED and the program calls again until a client has
// come.
OS2API APIRET APIENTRY DosConnectNPipe(HPIPE hpipe)
{
    PlatformCall call;
    APIRET rc;
    PipeEnd *e = serverEnd(hpipe, &rc);
    if (!e)
        return rc;
    if (e->connected)
        return NO_ERROR;
    PipeSection *sec = section();
    {
        InstanceLock lock;
        PipeInstance &p = sec->inst[e->slot];
        if (p.gen != e->gen || !p.used)
            return ERROR_BAD_PIPE;
        // Only a disconnected instance is set to listening. On a repeated call a client may
        // already have set kConnected, and changing that back would offer the instance to a second
        // one.
        if (p.state == kDisconnected) {
            p.state = kListening;
            wakeWaiters(*sec);
        }
    }
    for (;;) {
        int fd = accept4(e->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            limitHostWaits(fd);
            // putAt also closes fd, so the connection lives on under the handle's number alone.
            if (!putAt(fd, hpipe, *e))
                return apiretFromErrno(errno);
            e->connected = 1;
            return NO_ERROR;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN)
            return apiretFromErrno(errno);
        if (e->noWait)
            return ERROR_PIPE_NOT_CONNECTED;
        pollfd p{e->listenFd, POLLIN, 0};
        if (socketWait(&p, 1, -1, call) < 0)
            return ERROR_INTERRUPT;
    }
}

// Swaps the connection for a fresh unconnected socket, which closes this handle's side of it. The
// listening socket stays open, so DosConnectNPipe can serve the next client with the same
// instance.
OS2API APIRET APIENTRY DosDisConnectNPipe(HPIPE hpipe)
{
    PlatformCall call;
    APIRET rc;
    PipeEnd *e = serverEnd(hpipe, &rc);
    if (!e)
        return rc;
    int fd = placeholder(*e);
    if (fd < 0 || !putAt(fd, hpipe, *e))
        return apiretFromErrno(errno);
    // A client that took the instance but was not accepted yet goes too.
    while ((fd = accept4(e->listenFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0)
        close(fd);
    // Unread bytes of the old client's message must not reach the next one.
    dropRest(*e);
    e->connected = 0;
    PipeSection *sec = section();
    InstanceLock lock;
    PipeInstance &p = sec->inst[e->slot];
    if (p.gen == e->gen)
        p.state = kDisconnected;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSetNPHState(HPIPE hpipe, ULONG state)
{
    PlatformCall call;
    if (!handleOpen(hpipe))
        return ERROR_INVALID_HANDLE;
    if (!namedPipeHandle(hpipe))
        return ERROR_BAD_PIPE;
    PipeEnd &e = gEnds[hpipe];
    if ((state & ~ULONG(NP_NOWAIT | NP_READMODE_MESSAGE)) || ((state & NP_READMODE_MESSAGE) && !e.message))
        return ERROR_INVALID_PARAMETER;
    e.readMessage = (state & NP_READMODE_MESSAGE) != 0;
    e.noWait = (state & NP_NOWAIT) != 0;
    int fl = fcntl(int(hpipe), F_GETFL);
    // The mode is kept in the record and on the socket: the record decides which result EAGAIN
    // gives, the host flag keeps the call itself from blocking.
    fcntl(int(hpipe), F_SETFL, e.noWait ? fl | O_NONBLOCK : fl & ~O_NONBLOCK);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryNPHState(HPIPE hpipe, PULONG pState)
{
    PlatformCall call;
    if (!pState)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(pState, sizeof(*pState)); rc != NO_ERROR)
        return rc;
    if (!handleOpen(hpipe))
        return ERROR_INVALID_HANDLE;
    if (!namedPipeHandle(hpipe))
        return ERROR_BAD_PIPE;
    const PipeEnd &e = gEnds[hpipe];
    // A client end reports 1; a server end reports the instance count it was created with, which
    // is kept in the table.
    ULONG count = 1;
    if (e.server) {
        PipeSection *sec = section();
        InstanceLock lock;
        count = sec->inst[e.slot].pipeMode & NP_ICOUNT;
    }
    *pState = (e.server ? NP_END_SERVER : NP_END_CLIENT) | (e.noWait ? NP_NOWAIT : 0) |
              (e.message ? NP_TYPE_MESSAGE : 0) | (e.readMessage ? NP_READMODE_MESSAGE : 0) | count;
    return NO_ERROR;
}

// Looks the name up, sleeps until listenSeq changes, and looks again. Success reserves nothing:
// another client may take the instance before the caller opens it, and that open then returns
// ERROR_PIPE_BUSY.
OS2API APIRET APIENTRY DosWaitNPipe(PCSZ pszName, ULONG msec)
{
    PlatformCall call;
    if (!pszName)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszName); rc != NO_ERROR)
        return rc;
    if (!namedPipeName(pszName))
        return ERROR_BAD_PIPE;
    char canonical[kNameRoom];
    if (!canonicalName(pszName, canonical))
        return ERROR_FILENAME_EXCED_RANGE;
    PipeSection *sec = section();
    if (!sec)
        return ERROR_FILE_NOT_FOUND;
    uint64_t deadline = 0;
    for (bool first = true;; first = false) {
        // Read before the look-up. If a server starts listening right after it, the value no
        // longer matches and waitOnWord does not sleep through the change.
        uint32_t seq = __atomic_load_n(&sec->listenSeq, __ATOMIC_ACQUIRE);
        Lookup l;
        {
            InstanceLock lock;
            l = lookUp(*sec, canonical);
        }
        if (!l.exists)
            return ERROR_FILE_NOT_FOUND;
        if (l.listening)
            return NO_ERROR;
        // Set once, so that repeated wake-ups do not extend the time. It has to follow the
        // look-up, which supplies the pipe's own time-out.
        if (first)
            deadline = deadlineAfter(msec == NP_DEFAULT_WAIT ? l.timeoutMs : msec);
        uint64_t now = monotonicMs();
        if (deadline != kWaitForever && now >= deadline)
            return ERROR_PIPE_BUSY;
        // In slices, so that a server that died unseen is noticed.
        uint64_t slice = now + kLivenessSliceMs;
        // With 1200 ms to wait, the sleeps end by 500, 1000 and 1200 ms at the latest, and each is
        // followed by a new look-up.
        WaitEnd end = waitOnWord(&sec->listenSeq, seq, true, deadline < slice ? deadline : slice);
        if (end == WaitEnd::Interrupted) {
            call.markInterrupted();
            return ERROR_INTERRUPT;
        }
    }
}

}  // extern "C"
