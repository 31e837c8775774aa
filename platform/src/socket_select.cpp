// select of the TCP/IP stacks: the counted socket lists of TCPIP32 and the
// bit masks of SO32DLL, both over one interruptible host poll.
#include <limits.h>
#include <os2/tcpip.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>

#include "async_events.h"
#include "socket_errors.h"
#include "sockets.h"

namespace os2 {

namespace {

// The stack number that each select passes to socketFail with its error.
constexpr int k44 = 0, k43 = 1;

// What makes a socket count as ready in the read, write and exception sets.
constexpr short kPollEvents[3] = {POLLIN, POLLOUT, POLLPRI};
// poll reports POLLHUP and POLLERR even when not asked for, so they appear here but not in
// kPollEvents. A broken connection thus ends a wait to read or write.
constexpr short kReady[3] = {POLLIN | POLLHUP | POLLERR | POLLRDHUP, POLLOUT | POLLHUP | POLLERR, POLLPRI};

// The host descriptors to poll, on the stack for the usual few.
class PollList {
public:
    // Up to 64 entries, including none, use the inline array. A larger count goes to the heap,
    // where a failed malloc leaves get() null, so callers test it before filling.
    explicit PollList(size_t count)
        : fds_(count <= kInline ? inline_ : static_cast<pollfd *>(malloc(count * sizeof(pollfd))))
    {
    }
    ~PollList()
    {
        if (fds_ != inline_)
            free(fds_);
    }
    // A copy would point into the other object's inline array or free the same heap block twice.
    PollList(const PollList &) = delete;
    PollList &operator=(const PollList &) = delete;
    pollfd *get() { return fds_; }

private:
    static constexpr size_t kInline = 64;
    pollfd inline_[kInline];
    pollfd *fds_;
};

// The time-out in milliseconds (-1: none), rounded up; false when invalid.
bool timeoutMs(const os2_timeval *tv, int *ms)
{
    if (!tv) {
        *ms = -1;
        return true;
    }
    if (tv->tv_sec < 0 || tv->tv_usec < 0 || tv->tv_usec >= 1000000)
        return false;
    // Rounding up keeps a short wait from becoming a mere look: 1 microsecond gives 1 ms, while a
    // zero time-out stays 0. The sum is done in long long and then capped at INT_MAX.
    long long v = static_cast<long long>(tv->tv_sec) * 1000 + (tv->tv_usec + 999) / 1000;
    *ms = v > INT_MAX ? INT_MAX : int(v);
    return true;
}

// Fills one poll entry for socket s of set `which`: false with *err.
bool pollEntry(int s, int which, pollfd *p, int *err)
{
    // poll skips entries with a negative descriptor, so a bad socket has to fail here.
    int fd = socketDescriptor(s, err);
    if (fd < 0)
        return false;
    *p = pollfd{fd, kPollEvents[which], 0};
    return true;
}

// Socket 37 is bit 5 of word 1.
bool isSet(const ULONG *set, int s) { return set[s / 32] & (1UL << (s % 32)); }

}  // namespace

}  // namespace os2

using namespace os2;

extern "C" {

OS2API int APIENTRY os2Tcpip44_select(int cFDs, os2_socket_list *read, os2_socket_list *write,
                                      os2_socket_list *except, os2_timeval *timeout)
{
    PlatformCall call;
    os2_socket_list *sets[3] = {read, write, except};
    int ms;
    if (cFDs < 0 || !timeoutMs(timeout, &ms))
        return socketFail(k44, kSysEINVAL);
    size_t count = 0;
    for (os2_socket_list *set : sets)
        if (set)
            count += set->count;
    PollList fds(count);
    if (!fds.get())
        return socketFail(k44, kSysENOBUFS);
    // n runs on through all three lists. The scan after the wait walks them in the same order to
    // match entries to sockets.
    size_t n = 0;
    for (int which = 0; which < 3; ++which) {
        if (!sets[which])
            continue;
        for (unsigned i = 0; i < sets[which]->count; ++i) {
            int err = 0;
            if (!pollEntry(int(sets[which]->socket[i]), which, &fds.get()[n++], &err))
                return socketFail(k44, err);
        }
    }
    int r = socketWait(fds.get(), unsigned(n), ms, call);
    if (r < 0)
        return socketFail(k44, kSysEINTR);
    // Each list keeps its ready sockets, in their order.
    int ready = 0;
    // Ready sockets move to the front: of 5, 8, 9 with 8 and 9 ready, the list becomes 8, 9 with
    // count 2. kept never passes i, so no unread entry is overwritten. On a time-out r is 0 and
    // every list given ends empty.
    n = 0;
    for (int which = 0; which < 3; ++which) {
        os2_socket_list *set = sets[which];
        if (!set)
            continue;
        unsigned kept = 0;
        for (unsigned i = 0; i < set->count; ++i)
            if (r > 0 && (fds.get()[n++].revents & kReady[which]))
                set->socket[kept++] = set->socket[i];
        set->count = USHORT(kept);
        ready += int(kept);
    }
    return ready;
}

OS2API int APIENTRY os2Tcpip43_select(int cFDs, ULONG *read, ULONG *write, ULONG *except, os2_timeval *timeout)
{
    PlatformCall call;
    ULONG *sets[3] = {read, write, except};
    int ms;
    if (cFDs < 0 || cFDs > kMaxSocket + 1 || !timeoutMs(timeout, &ms))
        return socketFail(k43, kSysEINVAL);
    size_t count = 0;
    for (ULONG *set : sets)
        if (set)
            for (int w = 0; w < (cFDs + 31) / 32; ++w) {
                ULONG bits = set[w];
                // Bits at or above cFDs must not count. With cFDs 40 the second word keeps its low
                // 8 bits, sockets 32 to 39; with a multiple of 32 the loop ends before this word.
                if (w == cFDs / 32)
                    bits &= (1UL << (cFDs % 32)) - 1;
                count += size_t(__builtin_popcountl(bits));
            }
    PollList fds(count);
    if (!fds.get())
        return socketFail(k43, kSysENOBUFS);
    size_t n = 0;
    for (int which = 0; which < 3; ++which) {
        if (!sets[which])
            continue;
        for (int s = 0; s < cFDs; ++s) {
            int err = 0;
            // The bit is tested first, so n advances only for sockets in the mask and stays within
            // count.
            if (isSet(sets[which], s) && !pollEntry(s, which, &fds.get()[n++], &err))
                return socketFail(k43, err);
        }
    }
    int r = socketWait(fds.get(), unsigned(n), ms, call);
    if (r < 0)
        return socketFail(k43, kSysEINTR);
    int ready = 0;
    n = 0;
    for (int which = 0; which < 3; ++which) {
        ULONG *set = sets[which];
        if (!set)
            continue;
        for (int s = 0; s < cFDs; ++s) {
            if (!isSet(set, s))
                continue;
            // Only the bit of the socket just examined is cleared, so later tests in this mask
            // still see the caller's bits and n stays in step. A time-out clears all bits below
            // cFDs.
            if (r > 0 && (fds.get()[n++].revents & kReady[which]))
                ++ready;
            else
                set[s / 32] &= ~(1UL << (s % 32));
        }
    }
    // A socket ready in two masks counts twice.
    return ready;
}

}  // extern "C"
