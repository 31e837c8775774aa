// The machine instance in host shared memory.
#include "instance.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostutil.h"
#include "layout.h"

namespace os2 {

namespace {

constexpr uint32_t kMagic = 0x3253494F;        // "OIS2"
constexpr uint32_t kVersion = 5;
constexpr uint32_t kInstanceSize = 64u << 20;  // sparse; pages appear as they are used
// Host space reserved when the instance is created: the header and the
// sections the services carve, so that a full host folder is reported then
// and not by a fault later. A section beyond it reserves its own space. The
// reservation stays with the file, for the instance's later lives.
constexpr uint32_t kReservedAtCreation = 2u << 20;
// The life locks: byte kLifeLockBase + slot of the instance file, held by
// the process of that slot for its life (open-file-description locks, which
// the host drops when the process ends, however it ends).
constexpr off_t kLifeLockBase = 0x70000000;

InstanceHeader *gInstance;
char gKey[kInstanceKeySize];
char gFolder[3072] = "/dev/shm";
int gInstanceFd = -1;
pid_t gSelfHostPid;
ProcessSweeper gSweepers[16];
unsigned gSweeperCount;
InstanceRepair gRepairs[8];
unsigned gRepairCount;

uint32_t settingFromEnv(const char *name, uint32_t fallback)
{
    const char *v = getenv(name);
    if (!v || !*v)
        return fallback;
    char *end;
    unsigned long n = strtoul(v, &end, 0);
    return end != v ? static_cast<uint32_t>(n) : fallback;
}

// Zeroes, in [from, end) of the instance mapped at base, the pages with
// something in them. Only the ranges the host holds data for are looked at
// (pages whose space was reserved and that no process touched read as
// holes). False when the host cannot tell data from holes.
bool zeroUsedPages(int fd, char *base, off_t from, off_t end)
{
    for (off_t at = from; at < end;) {
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0)
            return errno == ENXIO;  // nothing more, or no such answers
        if (data >= end)
            return true;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = end;
        for (off_t page = data; page < hole; page += kPageSize) {
            size_t n = hole - page < off_t(kPageSize) ? size_t(hole - page) : kPageSize;
            const char *p = base + page;
            bool dirty = false;
            size_t i = 0;
            for (; i + sizeof(uint64_t) <= n && !dirty; i += sizeof(uint64_t)) {
                uint64_t w;
                memcpy(&w, p + i, sizeof(w));
                dirty = w != 0;
            }
            for (; i < n && !dirty; ++i)
                dirty = p[i] != 0;
            if (dirty)
                memset(base + page, 0, n);
        }
        at = hole;
    }
    return true;
}

// Zeroes what the earlier life of the instance mapped at base carved and
// used, so that this life costs what that one used: the records of per-slot
// sections beyond the slots it handed out were never written and are not
// looked at (the host's walk through reserved pages is slow).
bool zeroEarlierLife(int fd, char *base)
{
    const auto &old = *reinterpret_cast<const InstanceHeader *>(base);
    struct Range {
        uint32_t from, end;
    } unused[kMaxSections];
    unsigned n = 0;
    const uint32_t used = old.used;
    for (const SectionEntry &e : old.sections) {
        if (!e.offset || !e.cbRecord || e.offset >= used || e.size > used - e.offset)
            continue;
        uint64_t written = uint64_t(e.recordsOffset) + uint64_t(old.slotsUsed) * e.cbRecord;
        if (written >= e.size)
            continue;
        Range r{e.offset + uint32_t(written), e.offset + e.size};
        unsigned at = n++;
        for (; at > 0 && unused[at - 1].from > r.from; --at)
            unused[at] = unused[at - 1];
        unused[at] = r;
    }
    // The header is zeroed on the way: everything needed is read by now.
    off_t at = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (off_t(unused[i].from) < at)
            continue;  // overlapping records: a header no life wrote
        if (!zeroUsedPages(fd, base, at, unused[i].from))
            return false;
        at = unused[i].end;
    }
    return zeroUsedPages(fd, base, at, used);
}

void initialiseInstance(InstanceHeader *h, uint32_t reserved, uint32_t backingFiles)
{
    memset(h, 0, sizeof(*h));
    h->version = kVersion;
    h->reserved = reserved;
    h->backingFiles = backingFiles;
    h->size = kInstanceSize;
    h->used = (sizeof(InstanceHeader) + 4095) & ~4095u;
    initRobustMutex(&h->lock);
    // Settings come from the environment of the process that creates the
    // instance: OS2_VERSION="major.minor", OS2_VALIMIT (MB), OS2_REFUSE_HIGH,
    // OS2_CODEPAGE and OS2_COUNTRY (the national-language services fall back
    // to their defaults for a value they do not know).
    h->settings.versionMajor = 20;
    h->settings.versionMinor = 45;
    if (const char *v = getenv("OS2_VERSION")) {
        unsigned maj = 0, min = 0;
        if (sscanf(v, "%u.%u", &maj, &min) == 2) {
            h->settings.versionMajor = maj;
            h->settings.versionMinor = min;
        }
    }
    h->settings.virtualLimitMB = settingFromEnv("OS2_VALIMIT", kDefaultVirtualLimitMB);
    h->settings.refuseHighBuffers = settingFromEnv("OS2_REFUSE_HIGH", 0);
    h->settings.codePage = settingFromEnv("OS2_CODEPAGE", 850);
    h->settings.country = settingFromEnv("OS2_COUNTRY", 1);
    h->nextPid = 2;
    h->nextSession = 1;
    __atomic_store_n(&h->magic, kMagic, __ATOMIC_RELEASE);
}

bool failAttach(int fd, char *why, size_t cbWhy, const char *what, const char *path, int err)
{
    snprintf(why, cbWhy, "cannot %s the machine instance %s: %s", what, path, strerror(err));
    if (fd >= 0)
        close(fd);
    return false;
}

}  // namespace

bool attachInstance(char *why, size_t cbWhy)
{
    if (gInstance)
        return true;
    const char *key = getenv("OS2_INSTANCE");
    if (!key || !*key)
        key = "default";
    size_t n = 0;
    for (const char *p = key; *p && n + 1 < sizeof(gKey); ++p)
        gKey[n++] = (isalnumAscii(*p) || *p == '-' || *p == '_' || *p == '.') ? *p : '_';
    gKey[n] = 0;
    const char *folder = getenv("OS2_INSTANCE_DIR");
    if (folder && *folder && strlen(folder) < sizeof(gFolder))
        snprintf(gFolder, sizeof(gFolder), "%s", folder);

    char name[sizeof(gFolder) + sizeof(gKey) + 32];
    instanceFilePath("", name, sizeof(name));
    int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failAttach(fd, why, cbWhy, "open", name, errno);
    // Every attached process holds a shared lock on the instance for its
    // life. Whoever gets it exclusively is alone: the state is either new or
    // left behind by processes that are all gone, and starts afresh.
    int high = fcntl(fd, F_DUPFD_CLOEXEC, kInstanceFd);
    if (high >= 0) {
        close(fd);
        fd = high;
    }
    bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_size < off_t(kInstanceSize) && ftruncate(fd, kInstanceSize) != 0))
        return failAttach(fd, why, cbWhy, "size", name, errno);
    void *p = mmap(nullptr, kInstanceSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return failAttach(fd, why, cbWhy, "map", name, errno);
    auto *h = static_cast<InstanceHeader *>(p);
    if (alone) {
        // A file of an earlier life keeps its reserved space: only what that
        // life used is zeroed. Any other file starts empty. What an earlier
        // life says of its shared-memory files is carried over: the first
        // process need not look through the folder when there are none.
        bool earlier = st.st_size == off_t(kInstanceSize) && h->magic == kMagic && h->version == kVersion &&
                       h->size == kInstanceSize && h->used <= kInstanceSize;
        uint32_t reserved = earlier ? h->reserved : 0;
        uint32_t backingFiles = earlier ? h->backingFiles : kBackingFilesUnknown;
        if (!earlier || !zeroEarlierLife(fd, static_cast<char *>(p))) {
            reserved = 0;
            backingFiles = kBackingFilesUnknown;
            if (ftruncate(fd, 0) != 0 || ftruncate(fd, kInstanceSize) != 0) {
                munmap(p, kInstanceSize);
                return failAttach(fd, why, cbWhy, "size", name, errno);
            }
        }
        if (reserved < kReservedAtCreation) {
            if (int err = reserveFileSpace(fd, 0, kReservedAtCreation)) {
                munmap(p, kInstanceSize);
                return failAttach(fd, why, cbWhy, "reserve host space for", name, err);
            }
            reserved = kReservedAtCreation;
        }
        initialiseInstance(h, reserved, backingFiles);
    }
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    // A launcher that became this process (os2run) kept its hold across the
    // exec so that the instance was never left alone; this process holds
    // its own now, in the launcher's place.
    struct stat held;
    if (fd != kInstanceFd && fstat(kInstanceFd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
        dup3(fd, kInstanceFd, O_CLOEXEC) == kInstanceFd) {
        close(fd);
        fd = kInstanceFd;
    }
    gInstanceFd = fd;
    __atomic_store_n(&gInstance, h, __ATOMIC_RELEASE);
    return true;
}

InstanceHeader &instance()
{
    if (__builtin_expect(gInstance == nullptr, 0)) {
        static pthread_mutex_t once = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&once);
        char why[512];
        if (!gInstance && !attachInstance(why, sizeof(why)))
            fatal("%s", why);
        pthread_mutex_unlock(&once);
    }
    return *gInstance;
}

void keepInstanceAcrossExec()
{
    instance();
    if (gInstanceFd < 0)
        return;
    if (gInstanceFd != kInstanceFd && dup2(gInstanceFd, kInstanceFd) == kInstanceFd) {
        close(gInstanceFd);
        gInstanceFd = kInstanceFd;
    }
    fcntl(gInstanceFd, F_SETFD, 0);
}

const char *instanceKey()
{
    instance();
    return gKey;
}

const char *instanceFolder()
{
    instance();
    return gFolder;
}

void instanceFilePath(const char *suffix, char *out, size_t cbOut)
{
    snprintf(out, cbOut, "%s/os2-%u-%s%s", gFolder, static_cast<unsigned>(getuid()), gKey, suffix);
}

void registerInstanceRepair(InstanceRepair fn)
{
    if (gRepairCount < sizeof(gRepairs) / sizeof(gRepairs[0]))
        gRepairs[gRepairCount++] = fn;
}

void initRobustMutex(pthread_mutex_t *m)
{
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

bool lockRobust(pthread_mutex_t *m)
{
    // The sections these locks guard are short: a waiter spins a little
    // before it sleeps, so that a busy lock does not cost every taker a
    // sleep and a wake-up.
    int rc = pthread_mutex_trylock(m);
    for (int spin = 0; rc == EBUSY && spin < 200; ++spin) {
        __builtin_ia32_pause();
        rc = pthread_mutex_trylock(m);
    }
    if (rc == EBUSY)
        rc = pthread_mutex_lock(m);
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(m);
        return true;
    }
    if (rc != 0)
        fatal("instance lock failed: %s", strerror(rc));
    return false;
}

void unlockRobust(pthread_mutex_t *m)
{
    pthread_mutex_unlock(m);
}

InstanceLock::InstanceLock()
{
    if (lockRobust(&instance().lock)) {
        // Its last holder died inside: finish or undo what it left half done.
        for (unsigned i = 0; i < gRepairCount; ++i)
            gRepairs[i]();
        sweepDeadProcessesLocked();
    }
}

InstanceLock::~InstanceLock()
{
    unlockRobust(&instance().lock);
}

void *instanceSlotSection(const char *name, size_t size, uint32_t recordsOffset, uint32_t cbRecord)
{
    InstanceHeader &h = instance();
    InstanceLock lock;
    for (auto &e : h.sections) {
        if (e.offset && strncmp(e.name, name, sizeof(e.name)) == 0)
            return reinterpret_cast<char *>(&h) + e.offset;
    }
    size_t rounded = (size + 4095) & ~size_t(4095);
    if (rounded > h.size - h.used)
        return nullptr;
    if (h.used + rounded > h.reserved) {
        // Only what is not reserved yet: reserving a range again would mark
        // its pages as written for the host (see zeroUsedPages).
        uint32_t from = h.used > h.reserved ? h.used : h.reserved;
        if (reserveFileSpace(gInstanceFd, from, off_t(h.used + rounded - from)) != 0)
            return nullptr;
        h.reserved = uint32_t(h.used + rounded);
    }
    for (auto &e : h.sections) {
        if (e.offset == 0) {
            strncpy(e.name, name, sizeof(e.name) - 1);
            e.offset = h.used;
            e.size = static_cast<uint32_t>(rounded);
            e.recordsOffset = recordsOffset;
            e.cbRecord = cbRecord;
            h.used += static_cast<uint32_t>(rounded);
            return reinterpret_cast<char *>(&h) + e.offset;  // fresh pages of the file read zero
        }
    }
    return nullptr;
}

void *instanceSection(const char *name, size_t size)
{
    return instanceSlotSection(name, size, 0, 0);
}

uint64_t hostStartTime(pid_t hostPid, char *state)
{
    char path[48], buf[512];
    snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(hostPid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0)
        return 0;
    buf[n] = 0;
    // The command name may hold blanks and parentheses: fields resume after the last ')'.
    char *p = strrchr(buf, ')');
    if (!p)
        return 0;
    p += 2;
    if (state)
        *state = *p;
    // Field 3 is the state; the start time is field 22.
    for (int field = 3; field < 22 && *p; ++p)
        if (*p == ' ')
            ++field;
    return strtoull(p, nullptr, 10);
}

namespace {
uint64_t gOwnHostStart;
}

uint64_t ownHostStartTime()
{
    uint64_t known = __atomic_load_n(&gOwnHostStart, __ATOMIC_RELAXED);
    if (!known) {
        known = hostStartTime(getpid());
        __atomic_store_n(&gOwnHostStart, known, __ATOMIC_RELAXED);
    }
    return known;
}

uint16_t slotIndex(const ProcessSlot &slot) { return static_cast<uint16_t>(&slot - instance().procs); }

namespace {

bool lifeLockHeld(uint16_t slot)
{
    struct flock fl;
    memset(&fl, 0, sizeof(fl));
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLifeLockBase + slot;
    fl.l_len = 1;
    return fcntl(gInstanceFd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool inTable(const ProcessSlot &slot)
{
    return &slot >= instance().procs && &slot < instance().procs + kMaxProcesses;
}

}  // namespace

void takeSlotOver(ProcessSlot &slot)
{
    gSelfHostPid = getpid();
    // The parent that started this process read its start time into the
    // record already: the same reading, not made again.
    if (slot.hostPid == gSelfHostPid && slot.hostStart)
        __atomic_store_n(&gOwnHostStart, slot.hostStart, __ATOMIC_RELAXED);
    slot.hostPid = gSelfHostPid;
    slot.hostStart = ownHostStartTime();
    struct flock fl;
    memset(&fl, 0, sizeof(fl));
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLifeLockBase + slotIndex(slot);
    fl.l_len = 1;
    slot.lifeHeld = fcntl(gInstanceFd, F_OFD_SETLK, &fl) == 0;
}

bool processAlive(uint16_t slot, uint16_t pid, pid_t hostPid, uint64_t hostStart)
{
    if (hostPid == gSelfHostPid && hostPid > 0)
        return true;
    if (slot >= kMaxProcesses)
        return false;
    const ProcessSlot &s = instance().procs[slot];
    if (s.state == SlotState::Free || s.pid != pid || s.hostPid != hostPid || s.hostStart != hostStart)
        return false;
    return slotAlive(s);
}

bool processAliveByPid(uint16_t pid, pid_t hostPid, uint64_t hostStart)
{
    const InstanceHeader &h = instance();
    for (uint16_t i = 0; i < kMaxProcesses; ++i)
        if (h.procs[i].pid == pid && h.procs[i].state != SlotState::Free)
            return processAlive(i, pid, hostPid, hostStart);
    return false;
}

bool slotAlive(const ProcessSlot &slot)
{
    if (slot.hostPid <= 0)
        return false;
    if (slot.lifeHeld && inTable(slot))
        return slot.hostPid == gSelfHostPid || lifeLockHeld(slotIndex(slot));
    char st = 0;
    uint64_t start = hostStartTime(slot.hostPid, &st);
    if (start == 0 || st == 'Z' || st == 'X')
        return false;
    return slot.hostStart == 0 || slot.hostStart == start;
}

ProcessSlot *slotByPid(uint32_t pid)
{
    if (pid == 0 || pid > 0xFFFF)
        return nullptr;
    for (auto &s : instance().procs)
        if (s.state != SlotState::Free && s.pid == pid)
            return &s;
    return nullptr;
}

ProcessSlot *slotByHostPid(pid_t hostPid)
{
    for (auto &s : instance().procs)
        if (s.state != SlotState::Free && s.hostPid == hostPid)
            return &s;
    return nullptr;
}

ProcessSlot *allocateSlot(uint16_t ppid)
{
    InstanceHeader &h = instance();
    ProcessSlot *free = nullptr;
    for (auto &s : h.procs)
        if (s.state == SlotState::Free) {
            free = &s;
            break;
        }
    if (!free) {
        sweepDeadProcessesLocked();
        for (auto &s : h.procs)
            if (s.state == SlotState::Free) {
                free = &s;
                break;
            }
        if (!free)
            return nullptr;
    }
    // Ids run upwards through the 16-bit range, skipping those in use.
    // Before the slot is anyone's: a later life looks at the per-slot
    // records of the slots below.
    uint32_t index = uint32_t(free - h.procs);
    if (index >= h.slotsUsed)
        h.slotsUsed = index + 1;
    uint32_t pid = h.nextPid;
    for (;;) {
        if (pid > 0xFFFF || pid < 2)
            pid = 2;
        if (!slotByPid(pid))
            break;
        ++pid;
    }
    h.nextPid = pid + 1;
    memset(free, 0, sizeof(*free));
    free->pid = static_cast<uint16_t>(pid);
    free->ppid = ppid;
    free->state = SlotState::Starting;
    free->hostPid = getpid();  // the launcher, until the child takes the record over
    return free;
}

void registerProcessSweeper(ProcessSweeper fn)
{
    if (gSweeperCount < sizeof(gSweepers) / sizeof(gSweepers[0]))
        gSweepers[gSweeperCount++] = fn;
}

void processGoneLocked(ProcessSlot &s)
{
    if (s.state != SlotState::Running && s.state != SlotState::Starting)
        return;
    if (!s.exitRecorded) {
        s.termCode = 3;  // TC_KILLPROCESS: it ended without saying so
        s.result = 0;
    }
    s.state = SlotState::Ended;
    for (unsigned i = 0; i < gSweeperCount; ++i)
        gSweepers[i](s.pid);
}

void sweepDeadProcessesLocked()
{
    InstanceHeader &h = instance();
    for (auto &s : h.procs)
        if ((s.state == SlotState::Running || s.state == SlotState::Starting) && !slotAlive(s))
            processGoneLocked(s);
    // An ended process nobody can collect is forgotten.
    for (auto &s : h.procs) {
        if (s.state != SlotState::Ended)
            continue;
        ProcessSlot *parent = s.ppid ? slotByPid(s.ppid) : nullptr;
        bool parentWaits = parent && parent->state == SlotState::Running && slotAlive(*parent);
        if (!s.keepResult || !parentWaits)
            s.state = SlotState::Free;
    }
}

}  // namespace os2
