// The arenas of a process: their reservation at start, the page states and
// the private objects in them, and what host faults in them mean.
#include <errno.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include "arena.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "processstate.h"

namespace os2 {

namespace {

// Keeps the address ranges that the process hands out memory from, and translates between OS/2
// page attributes and host protection. arenaStart must run first: it reserves the ranges as
// inaccessible host memory and sets up the object table and the page states, all reached through
// gSpace. Allocation then finds a gap, maps pages over the reservation and records the object;
// freeing puts the reservation back. A host fault comes to arenaResolveFault, which uses the same
// tables to tell a guard page or an outdated shared view from a real violation. Functions that
// touch the tables without locking rely on the caller holding the space lock.
AddressSpace *gSpace;

constexpr uintptr_t kHighestTop = 0xC0000000;   // modules stay below this line

// Works only when a is a power of two: alignUp(0x12001, 0x10000) gives 0x20000.
uintptr_t alignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

// The start of the lowest host mapping at or above from, or limit.
uintptr_t firstHostMappingFrom(uintptr_t from, uintptr_t limit)
{
    FILE *f = fopen("/proc/self/maps", "re");
    if (!f)
        return limit;
    uintptr_t lowest = limit;
    unsigned long lo, hi;
    char line[512];
    while (fgets(line, sizeof(line), f)) {
        // A mapping that begins below from but reaches past it counts as starting at from, so the
        // result never lies under from.
        if (sscanf(line, "%lx-%lx", &lo, &hi) == 2 && hi > from && lo < lowest)
            lowest = lo < from ? from : lo;
        // Lines longer than the buffer continue on the next read; they
        // never start with an address range that parses.
    }
    fclose(f);
    return lowest;
}

void reserveOrDie(uintptr_t a, size_t size)
{
    // MAP_FIXED_NOREPLACE makes the call fail rather than cover an existing mapping. A kernel that
    // does not know the flag may place the range elsewhere, hence the comparison of the address.
    void *p = mmap(reinterpret_cast<void *>(a), size, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != reinterpret_cast<void *>(a))
        fatal("cannot reserve the arena at %#lx (%#lx bytes): %s", static_cast<unsigned long>(a),
              static_cast<unsigned long>(size), strerror(errno));
}

}  // namespace

// Valid only after arenaStart; code that may run earlier asks arenasReady first.
AddressSpace &space() { return *gSpace; }

bool arenasReady() { return gSpace != nullptr; }

void arenaStart()
{
    gSpace = new AddressSpace;
    AddressSpace &s = *gSpace;
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // Recursive, so a thread that already holds the lock can take it again without blocking
    // itself.
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&s.lock, &a);
    pthread_mutexattr_destroy(&a);

    // The high arenas reach up to the instance's limit, but never into what
    // the host placed above them.
    uint64_t limit = uint64_t(instance().settings.virtualLimitMB) << 20;
    // The limit is held in 64 bits because 4096 MB is 0x100000000, which does not fit in 32; that
    // value is cut to 0xC0000000. A limit at or below the end of the shared arena gives that end.
    uintptr_t top = limit <= kSharedArenaEnd ? kSharedArenaEnd : limit >= kHighestTop ? kHighestTop : uintptr_t(limit);
    // The host's map is read only when the whole range is not free.
    void *whole = mmap(reinterpret_cast<void *>(kSharedArenaBase), top - kSharedArenaBase, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    bool reserved = whole == reinterpret_cast<void *>(kSharedArenaBase);
    if (!reserved && whole != MAP_FAILED)
        munmap(whole, top - kSharedArenaBase);  // an old kernel's hint, placed elsewhere
    // Something occupies part of the range, so the top drops to the first host mapping above
    // kHighPrivateBase, rounded down to whole object steps. The low shared arena cannot shrink
    // this way: if it is taken, reserveOrDie ends the process.
    if (!reserved && top > kHighPrivateBase)
        top = firstHostMappingFrom(kHighPrivateBase, top) & ~(kObjectGranularity - 1);
    if (top < kHighPrivateBase)
        top = kHighPrivateBase;
    s.top = top;
    s.lowPrivate = {kLowArenaBase, kLowArenaEnd};
    s.shared = {kSharedArenaBase, kSharedArenaEnd};
    // The high private arena gets the space up to kHighSharedBase and the high shared one what is
    // left up to top. With a low top the shared one is empty, with base equal to end.
    s.highPrivate = {kHighPrivateBase, top < kHighSharedBase ? top : kHighSharedBase};
    s.highShared = {kHighSharedBase, top > kHighSharedBase ? top : kHighSharedBase};

    // One byte for each page from the low arena to top, gaps between arenas included: a span of 3
    // GB with 4096-byte pages takes 786432 bytes. The bytes start at zero, meaning not committed,
    // and the host supplies memory only for the parts touched.
    size_t pageCount = (top - kLowArenaBase) / kPageSize;
    void *pages = mmap(nullptr, pageCount, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED)
        fatal("cannot map the page table of the arenas: %s", strerror(errno));
    s.pages = static_cast<uint8_t *>(pages);

    // The process block is already in place at the bottom of the low arena.
    uintptr_t blockEnd = kProcessBlockAddress + gProcess.processBlockSize;
    reserveOrDie(blockEnd, kLowArenaEnd - blockEnd);
    // Skipped when the first attempt got the whole range; reserving it twice would fail on the
    // process's own mapping.
    if (!reserved)
        reserveOrDie(kSharedArenaBase, top - kSharedArenaBase);
    {
        SpaceLock lock;
        // Recorded as a System object, so DosFreeMem and DosSetMem refuse to touch it and searches
        // for free space step over it.
        addObject(kProcessBlockAddress, gProcess.processBlockSize, PAG_READ | PAG_WRITE, ObjectKind::System, true);
    }
    sharedMemoryStart();
}

// The range from kSharedArenaBase to top is tested as one piece, which takes in both high arenas.
bool inArenas(uintptr_t a)
{
    if (!gSpace)
        return false;
    const AddressSpace &s = space();
    return s.lowPrivate.contains(a) || (a >= kSharedArenaBase && a < s.top);
}

bool inSharedArenas(uintptr_t a)
{
    if (!gSpace)
        return false;
    const AddressSpace &s = space();
    return s.shared.contains(a) || s.highShared.contains(a);
}

// Finds the first object that starts above a and steps back one, which gives the last object
// starting at or below a; a beyond its end means a gap and returns null. The pointer is for use
// under the space lock, as freeing the object removes the entry.
MemoryObject *objectHolding(uintptr_t a, uintptr_t *base)
{
    auto &objects = space().objects;
    auto it = objects.upper_bound(a);
    if (it == objects.begin())
        return nullptr;
    --it;
    if (a >= it->first + it->second.size)
        return nullptr;
    if (base)
        *base = it->first;
    return &it->second;
}

// First fit: takes the lowest gap that is large enough and returns 0 when there is none. It only
// searches, so the caller must keep the space lock until the object is added.
uintptr_t findPrivateRange(const AddressRange &arena, size_t size)
{
    if (arena.empty() || size > arena.end - arena.base)
        return 0;
    auto &objects = space().objects;
    uintptr_t candidate = arena.base;
    for (auto it = objects.lower_bound(arena.base); it != objects.end() && it->first < arena.end; ++it) {
        // The first comparison keeps the unsigned subtraction from wrapping when the object starts
        // below the candidate.
        if (it->first >= candidate && it->first - candidate >= size)
            break;
        // With a granularity of 0x10000, an object at 0x20000 of size 0x3000 moves the candidate
        // to 0x30000, not 0x23000.
        candidate = alignUp(it->first + it->second.size, kObjectGranularity);
    }
    return candidate < arena.end && arena.end - candidate >= size ? candidate : 0;
}

// Guard pages are made inaccessible so that the first touch faults and arrives in
// arenaResolveFault. Write or execute access brings read access with it: a committed PAG_WRITE
// page becomes PROT_READ | PROT_WRITE.
int hostProtection(uint8_t state)
{
    if (!(state & kPageCommitted) || (state & PAG_GUARD))
        return PROT_NONE;
    int prot = 0;
    if (state & (PAG_READ | PAG_WRITE | PAG_EXECUTE))
        prot |= PROT_READ;
    if (state & PAG_WRITE)
        prot |= PROT_WRITE;
    if (state & PAG_EXECUTE)
        prot |= PROT_EXEC;
    return prot;
}

bool protectPages(uintptr_t a, size_t size, uint8_t state)
{
    int prot = hostProtection(state);
    if (mprotect(reinterpret_cast<void *>(a), size, prot) == 0)
        return true;
    // A host may forbid executable memory. The pages then get the remaining access, while the
    // state byte the caller stores still says PAG_EXECUTE.
    return (prot & PROT_EXEC) && (errno == EACCES || errno == EPERM) &&
           mprotect(reinterpret_cast<void *>(a), size, prot & ~PROT_EXEC) == 0;
}

// Maps new zero-filled pages over whatever is there, so it must be used only on a range the caller
// owns. The page states are left to the caller.
bool mapPrivatePages(uintptr_t a, size_t size, uint8_t state)
{
    int prot = hostProtection(state);
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | (prot == PROT_NONE ? MAP_NORESERVE : 0);
    return mmap(reinterpret_cast<void *>(a), size, prot, flags, -1, 0) == reinterpret_cast<void *>(a);
}

// Mapping over the range in one step, rather than unmapping it first, never leaves the addresses
// free for an unrelated host mapping to land in.
void reserveRange(uintptr_t a, size_t size)
{
    if (mmap(reinterpret_cast<void *>(a), size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1,
             0) != reinterpret_cast<void *>(a))
        fatal("cannot return %#lx bytes at %#lx to the arena: %s", static_cast<unsigned long>(size),
              static_cast<unsigned long>(a), strerror(errno));
}

// Only keeps the books; the caller maps the pages. The size must be whole pages, because the state
// bytes are filled by size / kPageSize.
void addObject(uintptr_t base, size_t size, ULONG attrs, ObjectKind kind, bool committed)
{
    uint8_t state = uint8_t((attrs & kPageAccessMask) | (committed ? kPageCommitted : 0));
    memset(&pageState(base), state, size / kPageSize);
    space().objects[base] = MemoryObject{size, attrs & kPageAccessMask, kind, 0, 0};
}

void freePrivateObjectLocked(uintptr_t base)
{
    auto &objects = space().objects;
    auto it = objects.find(base);
    // System objects pass, since arenaFreePrivate releases them this way; shared ones need
    // releaseSharedLocked and are left alone.
    if (it == objects.end() || it->second.kind == ObjectKind::Shared)
        return;
    size_t size = it->second.size;
    reserveRange(base, size);
    memset(&pageState(base), 0, size / kPageSize);
    objects.erase(it);
}

void *arenaAllocPrivateLow(size_t size, ULONG pageFlags)
{
    // The size is bounded before it is rounded, so alignUp cannot wrap.
    if (size == 0 || size > kLowArenaEnd - kLowArenaBase || (pageFlags & ~ULONG(kPageAccessMask)) ||
        !(pageFlags & (PAG_READ | PAG_WRITE | PAG_EXECUTE)))
        return nullptr;
    if (!gSpace)
        return nullptr;
    size = alignUp(size, kPageSize);
    SpaceLock lock;
    uintptr_t base = findPrivateRange(space().lowPrivate, size);
    if (!base || !mapPrivatePages(base, size, uint8_t(pageFlags | kPageCommitted)))
        return nullptr;
    // The System kind keeps the program from freeing or changing this block through the Dos calls.
    addObject(base, size, pageFlags, ObjectKind::System, true);
    return reinterpret_cast<void *>(base);
}

bool arenaBarPages(void *address, size_t size)
{
    auto a = reinterpret_cast<uintptr_t>(address);
    if (!gSpace || (a & (kPageSize - 1)) || (size & (kPageSize - 1)) || !size)
        return false;
    SpaceLock lock;
    uintptr_t base;
    MemoryObject *obj = objectHolding(a, &base);
    if (!obj || obj->kind != ObjectKind::System || a + size > base + obj->size)
        return false;
    // Committed without any access bit translates to PROT_NONE. As PAG_GUARD is not set either, a
    // touch is reported as an access violation each time, not as a one-time guard hit.
    if (!protectPages(a, size, kPageCommitted))
        return false;
    memset(&pageState(a), kPageCommitted, size / kPageSize);
    return true;
}

void arenaFreePrivate(void *base)
{
    if (!gSpace)
        return;
    SpaceLock lock;
    freePrivateObjectLocked(reinterpret_cast<uintptr_t>(base));
}

FaultKind arenaResolveFault(uintptr_t address, bool write)
{
    if (!gSpace || !inArenas(address))
        return FaultKind::AccessViolation;
    uintptr_t page = address & ~(kPageSize - 1);
    if (inSharedArenas(address)) {
        InstanceLock ilock;
        SpaceLock lock;
        // A view that was behind the instance makes the access work now; so
        // does a page another thread brought up to date meanwhile, if it
        // allows the access.
        uintptr_t base;
        MemoryObject *obj = objectHolding(page, &base);
        // Remembered before the sync, so that a change made by it shows up in the comparison
        // below.
        uint8_t before = obj ? pageState(page) : 0;
        bool mapped = false;
        if (!obj) {
            if (!mapGivenSharedLocked(page))
                return FaultKind::AccessViolation;
            mapped = true;
        } else {
            syncSharedObjectLocked(base, *obj);
        }
        uint8_t &st = pageState(page);
        if (!(st & kPageCommitted))
            return FaultKind::AccessViolation;
        if (st & PAG_GUARD) {
            // A guard works once: the bit is cleared and the page gets its normal access, so the
            // next touch goes through unless the guard is set again.
            st &= uint8_t(~PAG_GUARD);
            protectPages(page, kPageSize, st);
            return FaultKind::GuardPage;
        }
        int prot = hostProtection(st);
        // After a change, any access at all is enough to retry. If the retry still is not allowed,
        // it faults again with nothing changed, and is then judged by the kind of access: a write
        // to a read-only page ends as a violation instead of looping.
        bool works = (mapped || st != before) ? prot != PROT_NONE : (prot & (write ? PROT_WRITE : PROT_READ)) != 0;
        return works ? FaultKind::Resolved : FaultKind::AccessViolation;
    }
    SpaceLock lock;
    if (!objectHolding(page, nullptr))
        return FaultKind::AccessViolation;
    uint8_t &st = pageState(page);
    // Private pages have no instance view to catch up with, so a guard hit is the one fault here
    // that is not a violation.
    if ((st & kPageCommitted) && (st & PAG_GUARD)) {
        st &= uint8_t(~PAG_GUARD);
        protectPages(page, kPageSize, st);
        return FaultKind::GuardPage;
    }
    return FaultKind::AccessViolation;
}

}  // namespace os2
