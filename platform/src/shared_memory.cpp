// Shared memory objects: DosAllocSharedMem, DosGetNamedSharedMem,
// DosGetSharedMem and DosGiveSharedMem, and the shared side of DosFreeMem.
//
// An object has the same address in every process of the instance. The
// instance holds the directory: the object table (name, base, size,
// attributes), the references each process holds, and which pages are
// committed. Each object is backed by a host shared-memory file that every
// process with access maps at the object's address. A process's references
// end with it: at its exit, or when some other process sweeps it after its
// death.
//
// Every change of the directory runs under the instance lock, and its steps
// are ordered so that a process killed between any two leaves a state the
// next holder of the lock can finish or undo (repairDirectoryLocked): a
// record is marked as being created before its backing file exists and
// becomes live only once the file, its reference and its mapping are in
// place; an object loses its references before its file and record go; an
// object nobody holds is destroyed.
#include <dirent.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "arena.h"
#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "processstate.h"

namespace os2 {

namespace {

constexpr uint32_t kMaxSharedObjects = 1024;
constexpr uint32_t kMaxHolders = 4096;
constexpr uint32_t kMaxNameLength = 259;        // CCHMAXPATH less the terminator
constexpr uintptr_t kSharedSpaceEnd = 0xC0000000;
constexpr uint32_t kCommitBits = uint32_t((kSharedSpaceEnd - kSharedArenaBase) / kPageSize);
constexpr ULONG kAllocFlags = fALLOCSHR;

enum : uint32_t { kRecordFree = 0, kRecordLive = 1, kRecordCreating = 2 };

struct SharedObjectRecord {
    uint32_t state;             // kRecord*
    uint32_t generation;        // which use of this record (names the backing file)
    uint32_t base;
    uint32_t size;              // whole pages
    uint32_t flags;             // access, OBJ_GETTABLE, OBJ_GIVEABLE
    char     name[kMaxNameLength + 1];  // upper case; empty when anonymous
};

// The references one process holds to one object.
struct SharedHolder {
    uint32_t object;            // index + 1; 0 for a free record
    uint32_t refs;
    uint32_t access;            // what the process was given or got
    uint16_t pid;
    uint16_t slot;              // the process's record in the process table
    pid_t    hostPid;
    uint64_t hostStart;
};

struct SharedDirectory {
    uint32_t           started;     // the first process of the instance cleared what an earlier life left
    uint32_t           nextGeneration;
    uint32_t           holdersHigh; // no holder record at or above it is in use
    uint32_t           objectsHigh; // no object record at or above it is in use
    SharedObjectRecord objects[kMaxSharedObjects];
    SharedHolder       holders[kMaxHolders];
    uint8_t            committed[kCommitBits / 8];
};

SharedDirectory *gDirectory;
uint64_t gHostStart;

SharedDirectory &directory() { return *gDirectory; }

// The holder records that may be in use, so that a process that holds few
// references does not read the whole table.
struct HolderRange {
    SharedHolder *first, *last;
    SharedHolder *begin() const { return first; }
    SharedHolder *end() const { return last; }
};
// The object records that may be in use: lookups read no more of the table.
uint32_t objectsHigh()
{
    uint32_t high = directory().objectsHigh;
    return high < kMaxSharedObjects ? high : kMaxSharedObjects;
}

HolderRange usedHolders()
{
    uint32_t high = directory().holdersHigh < kMaxHolders ? directory().holdersHigh : kMaxHolders;
    return {directory().holders, directory().holders + high};
}

uint32_t pageBit(uintptr_t a) { return uint32_t((a - kSharedArenaBase) / kPageSize); }

void setCommitted(uintptr_t a, size_t size, bool on)
{
    for (uintptr_t p = a; p < a + size; p += kPageSize) {
        uint32_t bit = pageBit(p);
        if (on)
            directory().committed[bit >> 3] |= uint8_t(1u << (bit & 7));
        else
            directory().committed[bit >> 3] &= uint8_t(~(1u << (bit & 7)));
    }
}

void backingName(uint32_t index, const SharedObjectRecord &r, char *out, size_t n)
{
    char suffix[48];
    snprintf(suffix, sizeof(suffix), "-mem%u.%u", unsigned(index), unsigned(r.generation));
    instanceFilePath(suffix, out, n);
}

// The instance counts the files before one is made and after one is gone,
// under the instance lock: a kill between leaves the count too high, never
// too low, so a count of 0 means there is no file.
void countBackingFiles(int delta)
{
    uint32_t &n = instance().backingFiles;
    if (n != kBackingFilesUnknown)
        __atomic_store_n(&n, n + uint32_t(delta), __ATOMIC_RELEASE);
}

int openBacking(uint32_t index, int flags)
{
    char name[4096];
    backingName(index, directory().objects[index], name, sizeof(name));
    if (flags & O_CREAT)
        countBackingFiles(1);
    int fd = open(name, flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && (flags & O_CREAT))
        countBackingFiles(-1);
    return fd;
}

void removeBacking(uint32_t index)
{
    char name[4096];
    backingName(index, directory().objects[index], name, sizeof(name));
    if (unlink(name) == 0)
        countBackingFiles(-1);
}

bool isMine(const SharedHolder &h)
{
    return h.pid == gProcess.pid && h.hostPid == getpid() && h.hostStart == gHostStart;
}

bool holderAlive(const SharedHolder &h)
{
    return isMine(h) || processAlive(h.slot, h.pid, h.hostPid, h.hostStart);
}

SharedHolder *findHolder(uint32_t index, uint16_t pid, pid_t hostPid, uint64_t hostStart)
{
    for (auto &h : usedHolders())
        if (h.object == index + 1 && h.pid == pid && h.hostPid == hostPid && h.hostStart == hostStart)
            return &h;
    return nullptr;
}

SharedHolder *myHolder(uint32_t index) { return findHolder(index, uint16_t(gProcess.pid), getpid(), gHostStart); }

bool hasHolders(uint32_t index)
{
    for (auto &h : usedHolders())
        if (h.object == index + 1)
            return true;
    return false;
}

// Clears a holder record; its object word goes first, so that a kill
// halfway leaves a free record.
void clearHolder(SharedHolder &h)
{
    __atomic_store_n(&h.object, 0u, __ATOMIC_RELEASE);
    h = SharedHolder{};
    SharedDirectory &d = directory();
    while (d.holdersHigh > 0 && d.holdersHigh <= kMaxHolders && d.holders[d.holdersHigh - 1].object == 0)
        --d.holdersHigh;
}

// Destroys an object: its references, then its file and pages, then its
// record. Each step may run again after a kill in the middle.
void destroyObject(uint32_t index)
{
    SharedObjectRecord &r = directory().objects[index];
    for (auto &h : usedHolders())
        if (h.object == index + 1)
            clearHolder(h);
    removeBacking(index);
    setCommitted(r.base, r.size, false);
    __atomic_store_n(&r.state, kRecordFree, __ATOMIC_RELEASE);
    r.base = r.size = r.flags = 0;
    r.name[0] = 0;
    SharedDirectory &d = directory();
    while (d.objectsHigh > 0 && d.objectsHigh <= kMaxSharedObjects && d.objects[d.objectsHigh - 1].state == kRecordFree)
        --d.objectsHigh;
}

// Finishes what a process killed inside a call left half done: a record
// still being created is undone, an object nobody holds is destroyed, a
// reference to no object is forgotten.
void repairDirectoryLocked()
{
    if (!gDirectory)
        return;
    SharedDirectory &d = directory();
    static uint8_t held[kMaxSharedObjects];
    memset(held, 0, sizeof(held));
    for (auto &h : usedHolders()) {
        if (h.object == 0)
            continue;
        if (h.object > kMaxSharedObjects || d.objects[h.object - 1].state == kRecordFree)
            clearHolder(h);
        else
            held[h.object - 1] = 1;
    }
    for (uint32_t i = 0; i < objectsHigh(); ++i) {
        uint32_t state = d.objects[i].state;
        if (state == kRecordCreating || (state == kRecordLive && !held[i]))
            destroyObject(i);
    }
}

// An instance that starts afresh forgets the objects of its earlier life;
// their backing files go too. A life that says it left none is spared the
// look through the folder, which other instances' files may fill.
void removeStaleBackingFiles()
{
    if (instance().backingFiles == 0)
        return;
    char prefix[256];
    int n = snprintf(prefix, sizeof(prefix), "os2-%u-%s-mem", unsigned(getuid()), instanceKey());
    DIR *dir = opendir(instanceFolder());
    if (!dir || n <= 0)
        return;
    while (dirent *e = readdir(dir)) {
        unsigned index, generation;
        char end;
        if (strncmp(e->d_name, prefix, size_t(n)) == 0 &&
            sscanf(e->d_name + n, "%u.%u%c", &index, &generation, &end) == 2) {
            unlinkat(dirfd(dir), e->d_name, 0);
        }
    }
    closedir(dir);
    __atomic_store_n(&instance().backingFiles, 0u, __ATOMIC_RELEASE);
}

// Adds one reference of a process; false when the holder table is full.
bool addReference(uint32_t index, uint16_t slot, uint16_t pid, pid_t hostPid, uint64_t hostStart, ULONG access)
{
    if (SharedHolder *h = findHolder(index, pid, hostPid, hostStart)) {
        ++h->refs;
        h->access |= access;
        return true;
    }
    for (auto &h : directory().holders) {
        if (h.object == 0) {
            // The range first and the object word last: a half-written
            // record stays free, and is always looked at.
            uint32_t high = uint32_t(&h - directory().holders) + 1;
            if (directory().holdersHigh < high)
                directory().holdersHigh = high;
            h = SharedHolder{0, 1, access, pid, slot, hostPid, hostStart};
            __atomic_store_n(&h.object, index + 1, __ATOMIC_RELEASE);
            return true;
        }
    }
    return false;
}

bool addMyReference(uint32_t index, ULONG access)
{
    return addReference(index, slotIndex(*gProcess.slot), uint16_t(gProcess.pid), getpid(), gHostStart, access);
}

// Drops the holder records that pick chooses, and destroys the objects
// nobody holds any more.
template <class Pick>
void dropHolders(Pick pick)
{
    for (auto &h : usedHolders()) {
        if (h.object == 0 || !pick(h))
            continue;
        uint32_t obj = h.object - 1;
        clearHolder(h);
        if (!hasHolders(obj))
            destroyObject(obj);
    }
}

constexpr uint32_t kAllObjects = kMaxSharedObjects;

// Forgets the references of dead holders, of one object or of all.
void sweepDeadHolders(uint32_t index)
{
    dropHolders([&](const SharedHolder &h) { return (index == kAllObjects || h.object == index + 1) && !holderAlive(h); });
}

// The clean-up in this process when it noticed that another one died.
void sweepDeadProcess(uint16_t deadPid)
{
    if (!gDirectory)
        return;
    dropHolders([&](const SharedHolder &h) { return h.pid == deadPid && !holderAlive(h); });
    repairDirectoryLocked();
}

// At the process's end its references go, and those of the dead it finds.
void releaseAllAtExit()
{
    if (!gDirectory || !gProcess.slot)
        return;
    InstanceLock lock;
    dropHolders(isMine);
    sweepDeadHolders(kAllObjects);
}

// Maps an object into this process at its address with the given access.
bool mapObjectLocked(uint32_t index, ULONG access)
{
    SharedObjectRecord &r = directory().objects[index];
    int fd = openBacking(index, 0);
    if (fd < 0)
        return false;
    void *p = mmap(reinterpret_cast<void *>(uintptr_t(r.base)), r.size, PROT_NONE, MAP_SHARED | MAP_FIXED, fd, 0);
    close(fd);
    if (p != reinterpret_cast<void *>(uintptr_t(r.base))) {
        reserveRange(r.base, r.size);
        return false;
    }
    space().objects[r.base] = MemoryObject{r.size, access & kPageAccessMask, ObjectKind::Shared, index, r.generation};
    uint8_t reserved = uint8_t(access & kPageAccessMask);
    memset(&pageState(r.base), reserved, r.size / kPageSize);
    syncSharedObjectLocked(r.base, space().objects[r.base]);
    return true;
}

void unmapObjectLocked(uintptr_t base)
{
    auto it = space().objects.find(base);
    if (it == space().objects.end())
        return;
    reserveRange(base, it->second.size);
    memset(&pageState(base), 0, it->second.size / kPageSize);
    space().objects.erase(it);
}

// The lowest 64 KiB-aligned range of the shared arena that no object of
// the instance uses.
uintptr_t findSharedRange(const AddressRange &arena, size_t size)
{
    if (arena.empty() || size > arena.end - arena.base)
        return 0;
    uint32_t used[kMaxSharedObjects];
    uint32_t n = 0;
    for (uint32_t i = 0; i < objectsHigh(); ++i)
        if (directory().objects[i].state != kRecordFree && arena.contains(directory().objects[i].base))
            used[n++] = i;
    std::sort(used, used + n, [](uint32_t x, uint32_t y) { return directory().objects[x].base < directory().objects[y].base; });
    uintptr_t candidate = arena.base;
    for (uint32_t k = 0; k < n; ++k) {
        const SharedObjectRecord &r = directory().objects[used[k]];
        if (r.base >= candidate && r.base - candidate >= size)
            break;
        candidate = (uintptr_t(r.base) + r.size + kObjectGranularity - 1) & ~(kObjectGranularity - 1);
    }
    return candidate < arena.end && arena.end - candidate >= size ? candidate : 0;
}

// A name as the directory keeps it: "\SHAREMEM\..." in upper case.
APIRET normaliseName(PCSZ name, char *out)
{
    static const char kPrefix[] = OS2_SHAREMEM_PREFIX;
    size_t n = strnlen(name, kMaxNameLength + 1);
    if (n > kMaxNameLength)
        return ERROR_FILENAME_EXCED_RANGE;
    if (n <= sizeof(kPrefix) - 1)
        return ERROR_INVALID_NAME;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i] == '/' ? '\\' : upperAscii(name[i]);
        if (i < sizeof(kPrefix) - 1 && c != kPrefix[i])
            return ERROR_INVALID_NAME;
        out[i] = c;
    }
    out[n] = 0;
    return NO_ERROR;
}

uint32_t findByName(const char *name)
{
    for (uint32_t i = 0; i < objectsHigh(); ++i)
        if (directory().objects[i].state == kRecordLive && strcmp(directory().objects[i].name, name) == 0)
            return i;
    return kMaxSharedObjects;
}

uint32_t freeRecord()
{
    for (uint32_t i = 0; i < kMaxSharedObjects; ++i)
        if (directory().objects[i].state == kRecordFree)
            return i;
    return kMaxSharedObjects;
}

uint32_t findByBase(uintptr_t base)
{
    for (uint32_t i = 0; i < objectsHigh(); ++i)
        if (directory().objects[i].state == kRecordLive && directory().objects[i].base == base)
            return i;
    return kMaxSharedObjects;
}

// Gives this process one more reference and maps the object when needed.
APIRET getLocked(uint32_t index, ULONG access)
{
    SharedObjectRecord &r = directory().objects[index];
    SharedHolder *mine = myHolder(index);
    if (!addMyReference(index, access))
        return ERROR_NOT_ENOUGH_MEMORY;
    auto it = space().objects.find(r.base);
    if (it != space().objects.end() && it->second.kind == ObjectKind::Shared) {
        // Access only grows; the pages follow the wider access.
        ULONG wider = it->second.attrs | (access & kPageAccessMask);
        if (wider != it->second.attrs) {
            it->second.attrs = wider;
            for (uintptr_t p = r.base; p < uintptr_t(r.base) + r.size; p += kPageSize) {
                pageState(p) |= uint8_t(wider);
                protectPages(p, kPageSize, pageState(p));
            }
        }
        syncSharedObjectLocked(r.base, it->second);
        return NO_ERROR;
    }
    if (!mapObjectLocked(index, mine ? mine->access | access : access)) {
        SharedHolder *h = myHolder(index);
        if (h && --h->refs == 0)
            clearHolder(*h);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return NO_ERROR;
}

bool validAccess(ULONG flag) { return !(flag & ~ULONG(fPERM | PAG_GUARD)) && (flag & fPERM); }

}  // namespace

void sharedMemoryStart()
{
    gDirectory = static_cast<SharedDirectory *>(instanceSection("shared-memory", sizeof(SharedDirectory)));
    if (!gDirectory)
        fatal("the machine instance %s has no room for the shared-memory directory", instanceKey());
    gHostStart = gProcess.slot ? gProcess.slot->hostStart : ownHostStartTime();
    {
        InstanceLock lock;
        if (!directory().started) {
            removeStaleBackingFiles();
            directory().started = 1;
        }
    }
    registerProcessSweeper(sweepDeadProcess);
    registerInstanceRepair(repairDirectoryLocked);
    registerProcessEndRoutine(releaseAllAtExit);
}

bool sharedPageCommitted(uintptr_t a)
{
    uint32_t bit = pageBit(a);
    return directory().committed[bit >> 3] & (1u << (bit & 7));
}

void setSharedPagesCommitted(uintptr_t a, size_t size, bool committed) { setCommitted(a, size, committed); }

void syncSharedObjectLocked(uintptr_t base, MemoryObject &obj)
{
    // Runs of pages whose commitment changed elsewhere get their new
    // protection with one call each.
    uintptr_t end = base + obj.size, runStart = 0;
    int runState = -1;  // the new state of the pages of the run, -1 for none
    for (uintptr_t p = base; p <= end; p += kPageSize) {
        int state = -1;
        if (p < end) {
            uint8_t &st = pageState(p);
            bool global = sharedPageCommitted(p);
            if (bool(st & kPageCommitted) != global) {
                st = global ? uint8_t(st | kPageCommitted) : uint8_t((st & ~kPageCommitted & ~PAG_GUARD) | (obj.attrs & PAG_GUARD));
                state = st;
            }
        }
        if (state != runState || state == -1) {
            if (runState != -1)
                protectPages(runStart, p - runStart, uint8_t(runState));
            runStart = p;
            runState = state;
        }
    }
}

bool mapGivenSharedLocked(uintptr_t a)
{
    for (uint32_t i = 0; i < objectsHigh(); ++i) {
        const SharedObjectRecord &r = directory().objects[i];
        if (r.state != kRecordLive || a < r.base || a >= uintptr_t(r.base) + r.size)
            continue;
        SharedHolder *mine = myHolder(i);
        return mine && !space().objects.count(r.base) && mapObjectLocked(i, mine->access);
    }
    return false;
}

APIRET releaseSharedLocked(uintptr_t base)
{
    auto it = space().objects.find(base);
    if (it == space().objects.end() || it->second.kind != ObjectKind::Shared)
        return ERROR_INVALID_ADDRESS;
    uint32_t index = it->second.shared;
    SharedHolder *mine = myHolder(index);
    if (mine && --mine->refs > 0)
        return NO_ERROR;
    if (mine)
        clearHolder(*mine);
    unmapObjectLocked(base);
    if (!hasHolders(index))
        destroyObject(index);
    return NO_ERROR;
}

void discardSharedPages(const MemoryObject &obj, uintptr_t a, size_t size)
{
    const SharedObjectRecord &r = directory().objects[obj.shared];
    int fd = openBacking(obj.shared, 0);
    if (fd < 0)
        return;
    fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(a - r.base), off_t(size));
    close(fd);
}

bool reserveSharedPages(const MemoryObject &obj, uintptr_t a, size_t size)
{
    const SharedObjectRecord &r = directory().objects[obj.shared];
    int fd = openBacking(obj.shared, 0);
    if (fd < 0)
        return false;
    bool ok = reserveFileSpace(fd, off_t(a - r.base), off_t(size)) == 0;
    if (!ok)  // the pages were all reserved only: what was got goes back
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(a - r.base), off_t(size));
    close(fd);
    return ok;
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag)
{
    os2::PlatformCall call;
    if (!ppb || (flag & ~kAllocFlags) || !(flag & fPERM) || cb == 0)
        return ERROR_INVALID_PARAMETER;
    char name[kMaxNameLength + 1] = "";
    if (pszName) {
        if (APIRET rc = normaliseName(pszName, name))
            return rc;
    } else if (!(flag & fSHARE)) {
        return ERROR_INVALID_PARAMETER;  // an unnamed object must be gettable or giveable
    }
    if (cb > 0xFFFFFFFFul - (kPageSize - 1) || !gDirectory || !arenasReady())
        return ERROR_NOT_ENOUGH_MEMORY;
    size_t size = (size_t(cb) + kPageSize - 1) & ~size_t(kPageSize - 1);
    uintptr_t base = 0;
    {
        InstanceLock ilock;
        SpaceLock lock;
        SharedDirectory &d = directory();
        if (name[0]) {
            uint32_t existing = findByName(name);
            if (existing != kMaxSharedObjects) {
                sweepDeadHolders(existing);
                if (d.objects[existing].state == kRecordLive)
                    return ERROR_ALREADY_EXISTS;
            }
        }
        const AddressSpace &s = space();
        auto place = [&]() -> uintptr_t {
            uintptr_t at = 0;
            if ((flag & OBJ_ANY) && !(flag & OBJ_TILE))
                at = findSharedRange(s.highShared, size);
            return at ? at : findSharedRange(s.shared, size);
        };
        uint32_t index = freeRecord();
        base = place();
        if (!base || index == kMaxSharedObjects) {
            sweepDeadHolders(kAllObjects);  // the dead may hold what is missing
            base = place();
            index = freeRecord();
        }
        if (!base || index == kMaxSharedObjects)
            return ERROR_NOT_ENOUGH_MEMORY;

        // The record says what is being made before anything exists on the
        // host; it is live once the file, the reference and the mapping are.
        SharedObjectRecord &r = d.objects[index];
        r.generation = ++d.nextGeneration;
        r.base = uint32_t(base);
        r.size = uint32_t(size);
        r.flags = flag & (kPageAccessMask | fSHARE);
        strcpy(r.name, name);
        if (d.objectsHigh < index + 1)
            d.objectsHigh = index + 1;  // before the record is in use
        __atomic_store_n(&r.state, kRecordCreating, __ATOMIC_RELEASE);
        setCommitted(base, size, flag & PAG_COMMIT);
        removeBacking(index);  // left behind by an earlier life of the instance
        int fd = openBacking(index, O_CREAT | O_EXCL);
        APIRET rc = fd < 0 ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
        if (rc == NO_ERROR) {
            // Committed pages get their host space now: a full host folder
            // fails the call instead of the first touch.
            if (ftruncate(fd, off_t(size)) != 0 || ((flag & PAG_COMMIT) && reserveFileSpace(fd, 0, off_t(size)) != 0))
                rc = ERROR_NOT_ENOUGH_MEMORY;
            close(fd);
        }
        if (rc == NO_ERROR && (!addMyReference(index, flag & kPageAccessMask) || !mapObjectLocked(index, flag & kPageAccessMask)))
            rc = ERROR_NOT_ENOUGH_MEMORY;
        if (rc != NO_ERROR) {
            destroyObject(index);
            return rc;
        }
        __atomic_store_n(&r.state, kRecordLive, __ATOMIC_RELEASE);
    }
    *ppb = reinterpret_cast<PVOID>(base);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosGetNamedSharedMem(PPVOID ppb, PCSZ pszName, ULONG flag)
{
    os2::PlatformCall call;
    if (!ppb || !pszName || !validAccess(flag))
        return ERROR_INVALID_PARAMETER;
    char name[kMaxNameLength + 1];
    if (APIRET rc = normaliseName(pszName, name))
        return rc;
    if (!gDirectory || !arenasReady())
        return ERROR_FILE_NOT_FOUND;
    uintptr_t base;
    {
        InstanceLock ilock;
        SpaceLock lock;
        uint32_t index = findByName(name);
        if (index != kMaxSharedObjects)
            sweepDeadHolders(index);
        if (index == kMaxSharedObjects || directory().objects[index].state != kRecordLive)
            return ERROR_FILE_NOT_FOUND;
        if (APIRET rc = getLocked(index, flag))
            return rc;
        base = directory().objects[index].base;
    }
    *ppb = reinterpret_cast<PVOID>(base);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosGetSharedMem(PVOID pb, ULONG flag)
{
    os2::PlatformCall call;
    if (!validAccess(flag))
        return ERROR_INVALID_PARAMETER;
    uintptr_t a = reinterpret_cast<uintptr_t>(pb);
    if (!inSharedArenas(a))
        return ERROR_INVALID_ADDRESS;
    InstanceLock ilock;
    SpaceLock lock;
    uint32_t index = findByBase(a);
    if (index == kMaxSharedObjects)
        return ERROR_INVALID_ADDRESS;
    if (!(directory().objects[index].flags & OBJ_GETTABLE))
        return ERROR_ACCESS_DENIED;
    return getLocked(index, flag);
}

OS2API APIRET APIENTRY DosGiveSharedMem(PVOID pb, PID pid, ULONG flag)
{
    os2::PlatformCall call;
    if (!validAccess(flag))
        return ERROR_INVALID_PARAMETER;
    uintptr_t a = reinterpret_cast<uintptr_t>(pb);
    if (!inSharedArenas(a))
        return ERROR_INVALID_ADDRESS;
    InstanceLock ilock;
    SpaceLock lock;
    uint32_t index = findByBase(a);
    if (index == kMaxSharedObjects || !myHolder(index))
        return ERROR_INVALID_ADDRESS;
    if (!(directory().objects[index].flags & OBJ_GIVEABLE))
        return ERROR_ACCESS_DENIED;
    ProcessSlot *target = slotByPid(pid);
    if (!target || target->state != SlotState::Running || !slotAlive(*target))
        return ERROR_INVALID_PROCID;
    if (!addReference(index, slotIndex(*target), target->pid, target->hostPid, target->hostStart, flag))
        return ERROR_NOT_ENOUGH_MEMORY;
    return NO_ERROR;
}

}  // extern "C"
