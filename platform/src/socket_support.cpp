// What the TCP/IP stacks and the named pipes share on the host side: the
// interruptible wait for sockets and the names of local-family sockets.
#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "sockets.h"

namespace os2 {

__thread int tSocketError[2];

// The first millisecond of a wait goes through the host's fast system-call
// gate: most waits for a peer end within it. An event that lands between
// the look at the thread's interrupted flag and that poll ends the wait at
// the end of the millisecond at the latest; the rest of the wait goes
// through the interruptible form, which is the kernel's slow gate.
constexpr int kFastSliceMs = 1;

int socketWait(struct pollfd *fds, unsigned count, int timeoutMs, PlatformCall &call)
{
    uint64_t deadline = timeoutMs < 0 ? kWaitForever : monotonicMs() + uint64_t(timeoutMs);
    if (takeInterrupt()) {
        call.markInterrupted();
        return -1;
    }
    int ready = poll(fds, count, timeoutMs >= 0 && timeoutMs < kFastSliceMs ? timeoutMs : kFastSliceMs);
    if (ready > 0)
        return ready;
    if (ready < 0 && errno == EINTR && takeInterrupt()) {
        call.markInterrupted();
        return -1;
    }
    for (;;) {
        int left = -1;
        if (deadline != kWaitForever) {
            uint64_t now = monotonicMs();
            if (now >= deadline)
                return 0;
            left = int(deadline - now);
        }
        long r = interruptibleSyscall(SYS_poll, reinterpret_cast<long>(fds), long(count), left, 0);
        if (r >= 0)
            return int(r);
        if (r == -EINTR && takeInterrupt()) {
            call.markInterrupted();
            return -1;
        }
        if (r != -EINTR)
            return 0;
    }
}

namespace {

// "corvx0-<hash of the instance key>-<kind>:", so that instances never
// meet and a long key still fits.
size_t localPrefix(char kind, char *out)
{
    uint64_t h = 1469598103934665603ull;
    for (const char *p = instanceKey(); *p; ++p)
        h = (h ^ uint8_t(*p)) * 1099511628211ull;
    return size_t(snprintf(out, 40, "corvx0-%016llx-%c:", static_cast<unsigned long long>(h), kind));
}

}  // namespace

bool localHostName(char kind, const char *name, size_t length, struct sockaddr_un *out, unsigned *outLength)
{
    char prefix[40];
    size_t n = localPrefix(kind, prefix);
    if (1 + n + length > sizeof(out->sun_path) || length == 0)
        return false;
    memset(out, 0, sizeof(*out));
    out->sun_family = AF_UNIX;
    memcpy(out->sun_path + 1, prefix, n);
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        out->sun_path[1 + n + i] = c == '/' ? '\\' : upperAscii(c);
    }
    *outLength = unsigned(offsetof(struct sockaddr_un, sun_path) + 1 + n + length);
    return true;
}

const char *localNameOf(char kind, const struct sockaddr_un *addr, unsigned addrLength, size_t *length)
{
    char prefix[40];
    size_t n = localPrefix(kind, prefix);
    size_t base = offsetof(struct sockaddr_un, sun_path);
    if (addr->sun_family != AF_UNIX || addrLength < base + 1 + n || addr->sun_path[0] != '\0' ||
        memcmp(addr->sun_path + 1, prefix, n) != 0)
        return nullptr;
    *length = addrLength - base - 1 - n;
    return addr->sun_path + 1 + n;
}

}  // namespace os2
