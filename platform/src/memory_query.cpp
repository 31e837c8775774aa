// DosQueryMem: the run of pages with equal attributes from an address, for
// the objects of the arenas and for what the host placed outside them (the
// modules' images, the heap of the host and the stacks).
#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>

#include "arena.h"
#include "async_events.h"
#include "instance.h"
#include "layout.h"

namespace os2 {

namespace {

constexpr uint64_t kAddressSpaceEnd = 0x100000000ull;

struct Run {
    uint64_t end;
    ULONG    flags;
};

ULONG pageFlags(uint8_t st)
{
    return (st & kPageAccessMask) | ((st & kPageCommitted) ? PAG_COMMIT : 0);
}

// A run inside the arenas, from this process's objects (space lock held).
Run arenaRun(uintptr_t a, uint64_t limit)
{
    AddressSpace &s = space();
    const AddressRange arenas[] = {s.lowPrivate, s.shared, s.highPrivate, s.highShared};
    uint64_t arenaEnd = a;
    for (const auto &r : arenas)
        if (r.contains(a))
            arenaEnd = r.end;
    uintptr_t base;
    if (MemoryObject *obj = objectHolding(a, &base)) {
        if (obj->kind == ObjectKind::Shared)
            syncSharedObjectLocked(base, *obj);
        uint8_t st = pageState(a);
        uint64_t objEnd = uint64_t(base) + obj->size, end = a + kPageSize;
        while (end < objEnd && end < limit && pageState(uintptr_t(end)) == st)
            end += kPageSize;
        ULONG flags = pageFlags(st) | (a == base ? PAG_BASE : 0) | (obj->kind == ObjectKind::Shared ? PAG_SHARED : 0);
        return {end, flags};
    }
    auto next = s.objects.lower_bound(a);
    uint64_t end = next != s.objects.end() && next->first < arenaEnd ? next->first : arenaEnd;
    return {end, PAG_FREE};
}

// The host's view: /proc/self/maps, read whole.
struct HostMaps {
    char  *text = nullptr;
    size_t size = 0;
    ~HostMaps() { free(text); }
    bool read()
    {
        int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        size_t cap = 0;
        for (;;) {
            if (size + 4096 > cap) {
                cap = cap ? cap * 2 : 65536;
                char *grown = static_cast<char *>(realloc(text, cap + 1));
                if (!grown)
                    break;
                text = grown;
            }
            ssize_t n = ::read(fd, text + size, cap - size);
            if (n <= 0)
                break;
            size += size_t(n);
        }
        close(fd);
        if (text)
            text[size] = 0;
        return text != nullptr;
    }
};

struct HostMapping {
    uint64_t lo, hi;
    ULONG    flags;
};

// The next mapping line from *p on.
bool nextMapping(const char **p, HostMapping *m)
{
    const char *s = *p;
    if (!*s)
        return false;
    char *end;
    m->lo = strtoull(s, &end, 16);
    m->hi = *end == '-' ? strtoull(end + 1, &end, 16) : m->lo;
    while (*end == ' ')
        ++end;
    ULONG flags = 0;
    if (end[0] == 'r')
        flags |= PAG_READ;
    if (end[0] && end[1] == 'w')
        flags |= PAG_WRITE;
    if (end[0] && end[1] && end[2] == 'x')
        flags |= PAG_EXECUTE;
    m->flags = flags ? flags | PAG_COMMIT : 0;  // an inaccessible host mapping is reserved space
    const char *nl = strchr(end, '\n');
    *p = nl ? nl + 1 : end + strlen(end);
    return true;
}

// The next arena at or above a, so that a free host run stops there.
uint64_t nextArenaFrom(uintptr_t a)
{
    if (!arenasReady())
        return kAddressSpaceEnd;
    const AddressSpace &s = space();
    const AddressRange arenas[] = {s.lowPrivate, s.shared, s.highPrivate, s.highShared};
    uint64_t next = kAddressSpaceEnd;
    for (const auto &r : arenas)
        if (!r.empty() && r.base > a && r.base < next)
            next = r.base;
    return next;
}

// The maps file's query request: the mapping that holds an address or the
// next one above it, without the kernel writing out the whole map.
struct MapsQuery {
    uint64_t size, queryFlags, queryAddress;
    uint64_t start, end, flags, pageSize, offset, inode;
    uint32_t devMajor, devMinor, nameSize, buildIdSize;
    uint64_t nameAddress, buildIdAddress;
};
constexpr unsigned long kMapsQuery = _IOWR('f', 17, MapsQuery);
constexpr uint64_t kQueryCoveringOrNext = 0x10;
constexpr uint64_t kQueryReadable = 1, kQueryWritable = 2, kQueryExecutable = 4;

int queryMapping(int fd, uint64_t a, HostMapping *m)
{
    return queryHostMapping(fd, a, &m->lo, &m->hi, &m->flags);
}

// The run from a by queries; false when the kernel has none to answer.
bool queriedRun(int fd, uintptr_t a, uint64_t limit, Run *run)
{
    HostMapping m;
    int found = queryMapping(fd, a, &m);
    if (found < 0)
        return false;
    if (!found || m.lo > a) {
        uint64_t nextStart = nextArenaFrom(a);
        *run = {found && m.lo < nextStart ? m.lo : nextStart, PAG_FREE};
        return true;
    }
    // Adjacent mappings with the same access form one run.
    *run = {m.hi, m.flags};
    HostMapping more;
    while (run->end < limit && queryMapping(fd, run->end, &more) == 1 && more.lo == run->end && more.flags == run->flags)
        run->end = more.hi;
    return true;
}

// The run from a in the map's text.
Run textRun(uintptr_t a, uint64_t limit)
{
    HostMaps maps;
    if (!maps.read())
        return {a + kPageSize, PAG_FREE};
    const char *p = maps.text;
    HostMapping m;
    uint64_t nextStart = nextArenaFrom(a);
    while (nextMapping(&p, &m)) {
        if (m.hi <= a)
            continue;
        if (m.lo > a) {
            if (m.lo < nextStart)
                nextStart = m.lo;
            break;
        }
        // Adjacent mappings with the same access form one run.
        Run run{m.hi, m.flags};
        HostMapping more;
        while (run.end < limit && nextMapping(&p, &more) && more.lo == run.end && more.flags == run.flags)
            run.end = more.hi;
        return run;
    }
    return {nextStart, PAG_FREE};
}

// The maps file a process keeps open for its queries, in the platform's
// descriptor range. The kernel answers for the process that opened it, so
// a host fork's child opens its own; one query at a time uses it, and a
// caller that finds it busy opens one for itself.
struct KeptMaps {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    int             fd = -1;
    pid_t           pid = 0;
};
KeptMaps gKeptMaps;

int openMaps()
{
    return open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
}

// The kept file, locked, or -1 (nothing locked).
int takeKeptMaps()
{
    if (pthread_mutex_trylock(&gKeptMaps.lock) != 0)
        return -1;
    pid_t self = getpid();
    if (gKeptMaps.fd >= 0 && gKeptMaps.pid != self) {
        close(gKeptMaps.fd);
        gKeptMaps.fd = -1;
    }
    if (gKeptMaps.fd < 0) {
        int fd = openMaps();
        int kept = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, kPrivateFdFirst) : -1;
        if (fd >= 0)
            close(fd);
        gKeptMaps.fd = kept;
        gKeptMaps.pid = self;
    }
    if (gKeptMaps.fd < 0) {
        pthread_mutex_unlock(&gKeptMaps.lock);
        return -1;
    }
    return gKeptMaps.fd;
}

Run hostRun(uintptr_t a, uint64_t limit)
{
    int fd = takeKeptMaps();
    bool kept = fd >= 0;
    if (!kept)
        fd = openMaps();
    if (fd < 0)
        return {a + kPageSize, PAG_FREE};
    Run run;
    bool queried = queriedRun(fd, a, limit, &run);
    if (kept)
        pthread_mutex_unlock(&gKeptMaps.lock);
    else
        close(fd);
    return queried ? run : textRun(a, limit);
}

}  // namespace

int queryHostMapping(int mapsFd, uint64_t a, uint64_t *lo, uint64_t *hi, ULONG *flags)
{
    MapsQuery q = {};
    q.size = sizeof(q);
    q.queryFlags = kQueryCoveringOrNext;
    q.queryAddress = a;
    if (ioctl(mapsFd, kMapsQuery, &q) != 0)
        return errno == ENOENT ? 0 : -1;
    *lo = q.start;
    *hi = q.end;
    ULONG f = 0;
    if (q.flags & kQueryReadable)
        f |= PAG_READ;
    if (q.flags & kQueryWritable)
        f |= PAG_WRITE;
    if (q.flags & kQueryExecutable)
        f |= PAG_EXECUTE;
    *flags = f ? f | PAG_COMMIT : 0;  // an inaccessible host mapping is reserved space
    return 1;
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag)
{
    os2::PlatformCall call;
    if (!pcb || !pFlag || *pcb == 0)
        return ERROR_INVALID_PARAMETER;
    uintptr_t first = reinterpret_cast<uintptr_t>(pb);
    uintptr_t a = first & ~(kPageSize - 1);
    if (a < kLowArenaBase)
        return ERROR_INVALID_ADDRESS;
    uint64_t limit = uint64_t(first) + *pcb;
    if (limit > kAddressSpaceEnd)
        limit = kAddressSpaceEnd;
    Run run;
    if (inArenas(a)) {
        std::optional<InstanceLock> ilock;
        if (inSharedArenas(a))
            ilock.emplace();
        SpaceLock lock;
        if (ilock && !objectHolding(a, nullptr))
            mapGivenSharedLocked(a);
        run = arenaRun(a, limit);
    } else {
        run = hostRun(a, limit);
        uint64_t arena = nextArenaFrom(a);
        if (run.end > arena)
            run.end = arena;
    }
    if (run.end > limit)
        run.end = limit;
    *pcb = ULONG(run.end - first);
    *pFlag = run.flags;
    return NO_ERROR;
}

}  // extern "C"
