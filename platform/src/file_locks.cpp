// File sizes and byte-range locks: DosSetFileSize(L) and DosSetFileLocks(L).
//
// Locks belong to the handle: each handle that locks gets a companion open
// of its file, private to the process (a host open-file-description lock
// lives on an open, and the handle's own open also carries the deny-mode
// marks and is shared with children). The companion holds the handle's
// locks, so they conflict with those of every other handle and process,
// end when the handle is closed and are not inherited. Locks are advisory:
// reads and writes do not check them. They stay below kShareMarkBase,
// where the deny-mode marks begin: a range beyond is cut there.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "async_events.h"
#include "drives.h"
#include "file_handles.h"
#include "hostutil.h"
#include "instance.h"
#include "layout.h"
#include "share_modes.h"

using namespace os2;

namespace {

pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
int gCompanion[kPlatformFdBase];   // descriptor + 1; 0: none

struct LockSettings {
    uint32_t ready;
    uint32_t refuseLong;    // OS2_REFUSE_LOCKL: the 64-bit form answers ERROR_INVALID_PARAMETER
};

bool longFormRefused()
{
    static LockSettings *s;
    if (!s) {
        auto *sec = static_cast<LockSettings *>(instanceSection("locksettings", sizeof(LockSettings)));
        if (!sec)
            return false;
        InstanceLock lock;
        if (!sec->ready) {
            const char *v = getenv("OS2_REFUSE_LOCKL");
            sec->refuseLong = v && *v && strcmp(v, "0") != 0;
            sec->ready = 1;
        }
        s = sec;
    }
    return s->refuseLong;
}

// The handle's companion, opened on first use.
int companionOf(HFILE h, APIRET *rc)
{
    pthread_mutex_lock(&gLock);
    int fd = gCompanion[h] - 1;
    if (fd < 0) {
        char proc[32];
        snprintf(proc, sizeof(proc), "/proc/self/fd/%d", int(h));
        int c = open(proc, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (c < 0 && (errno == EACCES || errno == EROFS))
            c = open(proc, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (c >= 0) {
            fd = fcntl(c, F_DUPFD_CLOEXEC, kPrivateFdFirst);
            close(c);
        }
        if (fd >= 0)
            gCompanion[h] = fd + 1;
        else
            *rc = errno == EMFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_ACCESS_DENIED;
    }
    pthread_mutex_unlock(&gLock);
    return fd;
}

// [start, start + len) below the marks; false when nothing of it remains.
bool clampRange(int64_t start, int64_t len, struct flock64 *fl)
{
    int64_t end = len > kShareMarkBase - start ? kShareMarkBase : start + len;
    if (start >= kShareMarkBase || end <= start)
        return false;
    fl->l_whence = SEEK_SET;
    fl->l_start = start;
    fl->l_len = end - start;
    return true;
}

APIRET lockErrno(int err)
{
    switch (err) {
    case EAGAIN:
    case EACCES:
    case EDEADLK: return ERROR_LOCK_VIOLATION;
    case EINTR:   return ERROR_INTERRUPT;
    case EBADF:   return ERROR_ACCESS_DENIED;   // an exclusive lock needs a file the process may write
    default:      return apiretFromErrno(err);
    }
}

// Takes a lock, waiting as the time-out says: 0 not at all, 0xFFFFFFFF for
// ever, else that many milliseconds. An event for the thread ends the wait.
APIRET takeLock(int fd, struct flock64 *fl, ULONG timeout)
{
    if (fcntl64(fd, F_OFD_SETLK, fl) == 0)
        return NO_ERROR;
    if ((errno != EAGAIN && errno != EACCES) || timeout == 0)
        return lockErrno(errno);
    if (timeout == 0xFFFFFFFFUL) {
        long r = interruptibleSyscall(SYS_fcntl64, fd, F_OFD_SETLKW, reinterpret_cast<long>(fl), 0);
        if (r == 0)
            return NO_ERROR;
        if (r == -EINTR) {
            takeInterrupt();
            return ERROR_INTERRUPT;
        }
        return lockErrno(int(-r));
    }
    // A bounded wait: the host has none for locks, so the call looks again
    // after pauses that grow to 20 ms, in a wait that events end.
    uint64_t deadline = deadlineAfter(timeout);
    static const uint32_t never = 0;
    for (uint64_t pause = 1;; pause = pause < 20 ? pause * 2 : 20) {
        uint64_t now = monotonicMs();
        if (now >= deadline)
            return ERROR_LOCK_VIOLATION;
        uint64_t until = now + pause < deadline ? now + pause : deadline;
        if (waitOnWord(&never, 0, false, until) == WaitEnd::Interrupted)
            return ERROR_INTERRUPT;
        if (fcntl64(fd, F_OFD_SETLK, fl) == 0)
            return NO_ERROR;
        if (errno != EAGAIN && errno != EACCES)
            return lockErrno(errno);
    }
}

// A lock wait that an event ended has taken the interruption: the event's
// dispatch at the end of the call does not mark the thread once more, so
// the caller may wait again.
APIRET endOfLockCall(os2::PlatformCall &call, APIRET rc)
{
    if (rc == ERROR_INTERRUPT)
        call.markInterrupted();
    return rc;
}

APIRET setLocks(HFILE h, int64_t unlockOff, int64_t unlockLen, int64_t lockOff, int64_t lockLen, ULONG timeout,
                ULONG flags)
{
    if (!handleOpen(h))
        return ERROR_INVALID_HANDLE;
    if (flags & ~ULONG(LOCK_SHARED | LOCK_ATOMIC))
        return ERROR_INVALID_PARAMETER;
    if (unlockOff < 0 || unlockLen < 0 || lockOff < 0 || lockLen < 0)
        return ERROR_INVALID_PARAMETER;
    struct stat st;
    if (fstat(int(h), &st) != 0)
        return ERROR_INVALID_HANDLE;
    if (!S_ISREG(st.st_mode))
        return ERROR_INVALID_HANDLE;  // devices and pipes have no ranges
    APIRET rc = NO_ERROR;
    int fd = companionOf(h, &rc);
    if (fd < 0)
        return rc;
    struct flock64 fl = {};
    if (unlockLen && clampRange(unlockOff, unlockLen, &fl)) {
        fl.l_type = F_UNLCK;
        if (fcntl64(fd, F_OFD_SETLK, &fl) != 0)
            return lockErrno(errno);
    }
    if (lockLen && clampRange(lockOff, lockLen, &fl)) {
        fl.l_type = (flags & LOCK_SHARED) ? F_RDLCK : F_WRLCK;
        return takeLock(fd, &fl, timeout);
    }
    return NO_ERROR;
}

// The pattern a drive that does not zero fill leaves in grown files.
constexpr unsigned char kFillByte = 0xF6;

APIRET setSize(HFILE h, int64_t cb)
{
    if (cb < 0)
        return ERROR_INVALID_PARAMETER;
    if (!handleOpen(h))
        return ERROR_INVALID_HANDLE;
    int fd = int(h);
    struct stat64 st;
    if (fstat64(fd, &st) != 0)
        return ERROR_INVALID_HANDLE;
    if (!S_ISREG(st.st_mode))
        return ERROR_INVALID_HANDLE;
    if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
        return ERROR_ACCESS_DENIED;
    int64_t old = st.st_size;
    if (ftruncate64(fd, cb) != 0)
        return errno == EFBIG ? ERROR_INVALID_PARAMETER : apiretFromErrno(errno);
    if (cb <= old)
        return NO_ERROR;
    char proc[32], host[PATH_MAX];
    snprintf(proc, sizeof(proc), "/proc/self/fd/%d", fd);
    ssize_t n = readlink(proc, host, sizeof(host) - 1);
    DriveInfo info;
    host[n > 0 ? n : 0] = 0;
    int drive = n > 0 ? driveOfHostPath(host, nullptr) : 0;
    if (!drive || !queryDrive(drive, &info) || info.zeroFill)
        return NO_ERROR;
    // What lay on the disk before: not zeros.
    unsigned char pattern[16384];
    memset(pattern, kFillByte, sizeof(pattern));
    for (int64_t at = old; at < cb;) {
        size_t len = size_t(cb - at < int64_t(sizeof(pattern)) ? cb - at : int64_t(sizeof(pattern)));
        ssize_t w = pwrite64(fd, pattern, len, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            int err = errno;
            ftruncate64(fd, old);
            return apiretFromErrno(err);
        }
        at += w;
    }
    return NO_ERROR;
}

}  // namespace

namespace os2 {

void dropHandleLocks(HFILE h)
{
    if (!programHandle(h))
        return;
    pthread_mutex_lock(&gLock);
    int fd = gCompanion[h] - 1;
    gCompanion[h] = 0;
    pthread_mutex_unlock(&gLock);
    if (fd >= 0)
        close(fd);
}

}  // namespace os2

extern "C" {

OS2API APIRET APIENTRY DosSetFileSize(HFILE hFile, ULONG cbSize)
{
    os2::PlatformCall call;
    return setSize(hFile, int64_t(cbSize));
}

OS2API APIRET APIENTRY DosSetFileSizeL(HFILE hFile, LONGLONG cbSize)
{
    os2::PlatformCall call;
    return setSize(hFile, cbSize);
}

OS2API APIRET APIENTRY DosSetFileLocks(HFILE hFile, PFILELOCK pflUnlock, PFILELOCK pflLock, ULONG timeout, ULONG flags)
{
    os2::PlatformCall call;
    FILELOCK none = {0, 0};
    const FILELOCK &u = pflUnlock ? *pflUnlock : none, &l = pflLock ? *pflLock : none;
    // The 32-bit form's whole-file length 0xFFFFFFFF reads as unsigned.
    auto len = [](LONG v) { return int64_t(ULONG(v)); };
    if (u.lOffset < 0 || l.lOffset < 0)
        return ERROR_INVALID_PARAMETER;
    return endOfLockCall(call, setLocks(hFile, u.lOffset, len(u.lRange), l.lOffset, len(l.lRange), timeout, flags));
}

OS2API APIRET APIENTRY DosSetFileLocksL(HFILE hFile, PFILELOCKL pflUnlock, PFILELOCKL pflLock, ULONG timeout,
                                        ULONG flags)
{
    os2::PlatformCall call;
    if (longFormRefused())
        return ERROR_INVALID_PARAMETER;
    FILELOCKL none = {0, 0};
    const FILELOCKL &u = pflUnlock ? *pflUnlock : none, &l = pflLock ? *pflLock : none;
    return endOfLockCall(call, setLocks(hFile, u.lOffset, u.lRange, l.lOffset, l.lRange, timeout, flags));
}

}  // extern "C"
