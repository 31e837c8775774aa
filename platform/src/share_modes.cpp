#include "share_modes.h"

#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "instance.h"

namespace os2 {

namespace {

enum Region { ReadAccess = 0, WriteAccess = 1, DenyRead = 2, DenyWrite = 3 };
constexpr int64_t kRegionSize = int64_t(1) << 40;

int64_t regionStart(Region r) { return kShareMarkBase + int64_t(r) * kRegionSize; }

// Does any other open hold a mark in the regions from r on?
bool regionsMarked(int fd, Region r, int count)
{
    struct flock64 fl = {};  // the open-file-description locks take 64-bit offsets everywhere
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = regionStart(r);
    fl.l_len = kRegionSize * count;
    if (fcntl64(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

bool regionMarked(int fd, Region r) { return regionsMarked(fd, r, 1); }

bool mark(int fd, bool readable, Region r, uint32_t slot)
{
    struct flock64 fl = {};  // the open-file-description locks take 64-bit offsets everywhere
    // A lock of the type the descriptor allows; marks never overlap, so
    // either type only shows up in the other opens' probes.
    fl.l_type = readable ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = regionStart(r) + slot;
    fl.l_len = 1;
    return fcntl64(fd, F_OFD_SETLK, &fl) == 0;
}

// A number of its own for every open of the instance.
uint32_t nextSlot()
{
    static uint32_t *counter = static_cast<uint32_t *>(instanceSection("sharemarks", sizeof(uint32_t)));
    static uint32_t local;
    uint32_t *c = counter ? counter : &local;
    return __atomic_fetch_add(c, 1, __ATOMIC_RELAXED);
}

// The files that were ever opened with a deny mode in the instance, as
// 64-bit digests of device and inode in an open-addressed table that only
// grows (a slot goes from 0 to its digest once, by one atomic exchange, so
// a kill leaves it sound). A file not in it has no open that denies, and
// the queries need not probe it; a digest shared by two files, or a full
// table, costs a probe, never a missed denial.
constexpr uint32_t kDenySlots = 8192;
constexpr uint32_t kDenyProbes = 32;

struct DenyTable {
    uint64_t digests[kDenySlots];
};

DenyTable *denyTable()
{
    static DenyTable *t = static_cast<DenyTable *>(instanceSection("denyfiles", sizeof(DenyTable)));
    return t;
}

uint64_t digestOf(uint64_t dev, uint64_t ino)
{
    uint64_t h = (dev * 0x9E3779B97F4A7C15ull) ^ (ino + 0x632BE59BD9B4E019ull + (dev << 6));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h ? h : 1;
}

// Enters the file before its marks exist, so that a query that does not
// find it ran before the open.
void noteDenyingOpen(int fd)
{
    struct stat st;
    DenyTable *t = denyTable();
    if (!t || fstat(fd, &st) != 0)
        return;
    uint64_t d = digestOf(uint64_t(st.st_dev), uint64_t(st.st_ino));
    for (uint32_t i = 0; i < kDenyProbes; ++i) {
        uint64_t *slot = &t->digests[(d + i) % kDenySlots];
        uint64_t seen = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
        if (seen == d)
            return;
        uint64_t empty = 0;
        if (seen == 0 && __atomic_compare_exchange_n(slot, &empty, d, false, __ATOMIC_SEQ_CST, __ATOMIC_ACQUIRE))
            return;
        if (empty == d)
            return;
    }
}

}  // namespace

bool mayBeDenied(uint64_t dev, uint64_t ino)
{
    DenyTable *t = denyTable();
    if (!t)
        return true;
    uint64_t d = digestOf(dev, ino);
    for (uint32_t i = 0; i < kDenyProbes; ++i) {
        uint64_t seen = __atomic_load_n(&t->digests[(d + i) % kDenySlots], __ATOMIC_SEQ_CST);
        if (seen == d)
            return true;
        if (seen == 0)
            return false;
    }
    return true;  // the table is full around it
}

void prefetchDenied(uint64_t dev, uint64_t ino)
{
    if (DenyTable *t = denyTable())
        __builtin_prefetch(&t->digests[digestOf(dev, ino) % kDenySlots]);
}

APIRET claimShareMode(int fd, bool fdReadable, const ShareRequest &req, bool keepLocked)
{
    if (req.denyRead || req.denyWrite)
        noteDenyingOpen(fd);
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Adjacent regions are probed together.
    bool conflict = req.read && req.write ? regionsMarked(fd, DenyRead, 2)
                                          : (req.read && regionMarked(fd, DenyRead)) ||
                                                (req.write && regionMarked(fd, DenyWrite));
    if (!conflict)
        conflict = req.denyRead && req.denyWrite ? regionsMarked(fd, ReadAccess, 2)
                                                 : (req.denyRead && regionMarked(fd, ReadAccess)) ||
                                                       (req.denyWrite && regionMarked(fd, WriteAccess));
    APIRET rc = NO_ERROR;
    if (conflict) {
        rc = ERROR_SHARING_VIOLATION;
    } else {
        uint32_t slot = nextSlot();
        // A file system without such locks (some devices) keeps no deny modes.
        if (req.read)
            mark(fd, fdReadable, ReadAccess, slot);
        if (req.write)
            mark(fd, fdReadable, WriteAccess, slot);
        if (req.denyRead)
            mark(fd, fdReadable, DenyRead, slot);
        if (req.denyWrite)
            mark(fd, fdReadable, DenyWrite, slot);
    }
    if (rc != NO_ERROR || !keepLocked)
        flock(fd, LOCK_UN);
    return rc;
}

bool fileIsOpen(const char *hostPath)
{
    int fd = open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool open = regionMarked(fd, ReadAccess) || regionMarked(fd, WriteAccess) || regionMarked(fd, DenyRead) ||
                regionMarked(fd, DenyWrite);
    close(fd);
    return open;
}

bool openDenies(int fd, bool read, bool write)
{
    return (read && regionMarked(fd, DenyRead)) || (write && regionMarked(fd, DenyWrite));
}

bool fileDenies(const char *hostPath, bool read, bool write)
{
    int fd = open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    bool denied = openDenies(fd, read, write);
    close(fd);
    return denied;
}

}  // namespace os2
