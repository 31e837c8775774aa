#include "share_modes.h"

#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <sys/file.h>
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

}  // namespace

APIRET claimShareMode(int fd, bool fdReadable, const ShareRequest &req)
{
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
