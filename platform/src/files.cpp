// File handles: OS/2 handles are host descriptors, one to one. The
// process's handle limit, the open mode of each handle (its share mode and
// state flags, kept by this process: a child sees its inherited handles as
// deny-none without state flags) and the host descriptor flags make up the
// handle state.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <os2/errors.h>
#include <os2/file.h>
#include <poll.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "arena.h"
#include "drives.h"
#include "file_store.h"
#include "local_time.h"
#include "async_events.h"
#include "file_handles.h"
#include "hostutil.h"
#include "layout.h"
#include "named_pipes.h"
#include "paths.h"
#include "share_modes.h"

using namespace os2;

namespace os2 {

unsigned long apiretFromErrno(int err)
{
    switch (err) {
    case 0:            return NO_ERROR;
    case ENOENT:       return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:       return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:        return ERROR_ACCESS_DENIED;
    case EBADF:        return ERROR_INVALID_HANDLE;
    case ENOMEM:       return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:       return ERROR_INVALID_PARAMETER;
    case EEXIST:       return ERROR_FILE_EXISTS;
    case ENOSPC:       return ERROR_DISK_FULL;
    case EPIPE:        return ERROR_BROKEN_PIPE;
    case EAGAIN:       return ERROR_NO_DATA;
    case EINTR:        return ERROR_INTERRUPT;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:    return ERROR_DIR_NOT_EMPTY;
    case EBUSY:        return ERROR_BUSY;
    case ESPIPE:       return ERROR_SEEK_ON_DEVICE;
    case EIO:          return ERROR_GEN_FAILURE;
    default:           return ERROR_GEN_FAILURE;
    }
}

namespace {

constexpr ULONG kDefaultMaxFH = 20;
constexpr ULONG kAccessMask = 0x0007;
constexpr ULONG kShareMask = 0x0070;
constexpr ULONG kStateFlags = OPEN_FLAGS_NO_CACHE | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_WRITE_THROUGH;
constexpr ULONG kSettableState = kStateFlags | OPEN_FLAGS_NOINHERIT;
constexpr ULONG kKnownOpenMode = kAccessMask | kShareMask | OPEN_FLAGS_NOINHERIT | OPEN_FLAGS_RANDOMSEQUENTIAL |
                                 kStateFlags | OPEN_FLAGS_DASD;

ULONG gMaxFH = kDefaultMaxFH;

// The share mode and state flags each handle was opened with; 0 for
// handles the process got from elsewhere (they count as deny-none).
uint16_t gOpenMode[kPlatformFdBase];
// The drive (1 = A:) each handle of a file was opened on, 0 when unknown.
uint8_t gOpenDrive[kPlatformFdBase];

// The calls that OS/2 refuses for buffers above the 512 MB line check
// each of theirs first.
template <typename... T>
APIRET lowBuffers(const T *...buffers)
{
    APIRET rc = NO_ERROR;
    ((rc = rc != NO_ERROR ? rc : checkLowBuffer(buffers, sizeof(T))), ...);
    return rc;
}

// One read or write (nr: SYS_read or SYS_write) of a handle. A transfer
// that waits (a pipe, a socket, a terminal) is one that an event for the
// thread ends, as every wait of the platform, also when the event came
// just before it. One that can go on at once (a file, a disk, a pipe with
// data or room) is not failed by such an earlier event, which stays for
// the thread's next wait; only an event during it ends it. *pInterrupted
// tells a transfer the thread's event ended.
ssize_t transferHandle(long nr, int fd, const void *pv, ULONG cb, bool *pInterrupted)
{
    *pInterrupted = false;
    if (!gProcess.ready || !tOwnsThreadBlock)
        return nr == SYS_read ? read(fd, const_cast<void *>(pv), cb) : write(fd, pv, cb);
    uint32_t &interrupted = currentThreadBlock()->events.interrupted;
    bool earlier = false;
    if (__atomic_load_n(&interrupted, __ATOMIC_ACQUIRE)) {
        struct pollfd pfd = {fd, short(nr == SYS_read ? POLLIN : POLLOUT), 0};
        if (poll(&pfd, 1, 0) > 0)
            earlier = takeInterrupt();
    }
    long r = interruptibleSyscall(nr, fd, reinterpret_cast<long>(pv), long(cb), 0);
    *pInterrupted = r == -EINTR && takeInterrupt();
    if (earlier && !*pInterrupted)
        __atomic_store_n(&interrupted, 1, __ATOMIC_RELEASE);
    if (r >= 0)
        return ssize_t(r);
    errno = int(-r);
    return -1;
}

// A handle of the clock device (kept with the open mode; no share bit).
constexpr uint16_t kClockHandle = 0x0008;

int hostAccess(ULONG access)
{
    return access == OPEN_ACCESS_READONLY ? O_RDONLY : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR;
}

// The null device and the clock are the host's null device, the console
// its terminal.
APIRET openDevice(Device dev, PHFILE phf, PULONG pulAction, ULONG mode)
{
    int flags = hostAccess(mode & kAccessMask) | O_NOCTTY | ((mode & OPEN_FLAGS_NOINHERIT) ? O_CLOEXEC : 0);
    int fd = open(dev == Device::Con ? "/dev/tty" : "/dev/null", flags);
    if (fd < 0)
        return errno == ENXIO ? ERROR_NOT_READY : apiretFromErrno(errno);
    APIRET rc = adoptHandle(fd, mode);
    if (rc != NO_ERROR)
        return rc;
    if (dev == Device::Clock)
        gOpenMode[fd] |= kClockHandle;
    *phf = HFILE(fd);
    *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

// DosOpen and DosOpenL: cbFile is the size a created or replaced file gets.
APIRET openFile(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG cbFile, ULONG ulAttribute,
                ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);

// The new position of a seek by method from the handle's position or end;
// the 32-bit form refuses one it cannot report.
APIRET seekHandle(HFILE hFile, LONGLONG ib, ULONG method, LONGLONG limit, LONGLONG *pNew)
{
    if (method > FILE_END)
        return ERROR_INVALID_FUNCTION;
    struct stat64 st;
    if (!programHandle(hFile) || fstat64(int(hFile), &st) != 0)
        return ERROR_INVALID_HANDLE;
    if (!S_ISREG(st.st_mode))
        return ERROR_SEEK_ON_DEVICE;
    LONGLONG base = 0;
    if (method == FILE_CURRENT) {
        off64_t cur = lseek64(int(hFile), 0, SEEK_CUR);
        if (cur < 0)
            return apiretFromErrno(errno);
        base = cur;
    } else if (method == FILE_END) {
        base = st.st_size;
    }
    LONGLONG target;
    if (__builtin_add_overflow(base, ib, &target) || target > limit)
        return ERROR_INVALID_PARAMETER;
    if (target < 0)
        return ERROR_NEGATIVE_SEEK;
    if (lseek64(int(hFile), target, SEEK_SET) < 0)
        return errno == EINVAL ? ERROR_INVALID_PARAMETER : apiretFromErrno(errno);
    *pNew = target;
    return NO_ERROR;
}

}  // namespace

bool programHandle(HFILE h) { return h < HFILE(kPlatformFdBase); }

bool handleOpen(HFILE h) { return programHandle(h) && fcntl(int(h), F_GETFD) >= 0; }

APIRET adoptHandle(int fd, ULONG mode)
{
    if (ULONG(fd) >= __atomic_load_n(&gMaxFH, __ATOMIC_RELAXED) || fd >= kPlatformFdBase) {
        close(fd);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    gOpenMode[fd] = static_cast<uint16_t>(mode & (kShareMask | kStateFlags));
    gOpenDrive[fd] = 0;
    namedPipeForget(HFILE(fd));
    return NO_ERROR;
}

int handleDrive(HFILE h) { return programHandle(h) ? gOpenDrive[h] : 0; }

namespace {

// A file created with an attribute list appears under its name with the
// list: made unnamed in its folder, given the list, then linked in.
int createWithList(const char *host, int flags, const FEA2LIST *eas, ULONG *oError, APIRET *rc)
{
    char folder[PATH_MAX];
    snprintf(folder, sizeof(folder), "%s", host);
    char *slash = strrchr(folder, '/');
    if (slash == folder)
        slash[1] = 0;
    else if (slash)
        *slash = 0;
    int access = (flags & O_ACCMODE) == O_RDONLY ? O_RDWR : (flags & O_ACCMODE);
    int fd = open(folder, (flags & ~(O_ACCMODE | O_NONBLOCK)) | access | O_TMPFILE, 0666);
    if (fd < 0) {
        *rc = errno == EOPNOTSUPP || errno == EISDIR ? ERROR_EAS_NOT_SUPPORTED : apiretFromErrno(errno);
        return -1;
    }
    *rc = applyEaChanges(FileRef{fd, nullptr}, eas, oError);
    char proc[32];
    snprintf(proc, sizeof(proc), "/proc/self/fd/%d", fd);
    if (*rc == NO_ERROR && linkat(AT_FDCWD, proc, AT_FDCWD, host, AT_SYMLINK_FOLLOW) != 0)
        *rc = errno == EEXIST ? ERROR_OPEN_FAILED : apiretFromErrno(errno);
    if (*rc != NO_ERROR) {
        dropEaList(FileRef{fd, nullptr}, false);
        close(fd);
        return -1;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        // The caller asked for reading only: the named file, opened so.
        int ro = open(proc, flags & ~O_NONBLOCK);
        close(fd);
        fd = ro;
        if (fd < 0)
            *rc = apiretFromErrno(errno);
    }
    return fd;
}

// A created or replaced file: its attribute bits (archived always), a
// replaced one the list given with the open in place of its old one, and,
// for a read-only one, the host's write bits cleared (the creating handle
// keeps its access). known: the file's host mode, or -1 to read it.
// lockHeld: as for replaceEaList.
APIRET applyCreationAttributes(int fd, ULONG ulAttribute, bool replaced, const FEA2LIST *eas, ULONG *oError,
                               mode_t known, bool lockHeld)
{
    FileRef f{fd, nullptr};
    FDATE d;
    FTIME t;
    fileDateTimeOf(time(nullptr), &d, &t);
    uint8_t bits = uint8_t((ulAttribute & kStoredAttributes) | FILE_ARCHIVED);
    APIRET rc;
    if (replaced) {
        // Written over, under one lock: the host frees no attribute block.
        static const ULONG kNoList = 4;
        ULONG oNone = 0;
        rc = replaceEaList(f, eas ? eas : reinterpret_cast<const FEA2LIST *>(&kNoList), bits, d, t,
                           eas ? oError : &oNone, lockHeld);
        if (!eas && rc == ERROR_EAS_NOT_SUPPORTED)
            rc = NO_ERROR;  // a host without them keeps none
    } else {
        rc = writeMeta(f, bits, &d, &t);
    }
    struct stat st;
    if (known != mode_t(-1))
        st.st_mode = known;
    if (rc == NO_ERROR && (known != mode_t(-1) || fstat(fd, &st) == 0)) {
        mode_t mode = st.st_mode & 07777;
        mode_t want = (ulAttribute & FILE_READONLY) ? mode & ~mode_t(0222) : mode | S_IWUSR;
        if (want != mode && fchmod(fd, want) != 0)
            rc = apiretFromErrno(errno);
    }
    return rc;
}

APIRET openFile(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG cbFile, ULONG ulAttribute,
                ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2)
{
    if (!pszFileName || !phf || !pulAction || cbFile < 0)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszFileName); rc != NO_ERROR)
        return rc;
    if (APIRET rc = lowBuffers(phf, pulAction, peaop2); rc != NO_ERROR)
        return rc;
    ULONG ifExists = fsOpenFlags & 0x0F, ifNew = fsOpenFlags & 0xF0;
    ULONG access = fsOpenMode & kAccessMask, share = fsOpenMode & kShareMask;
    if ((fsOpenFlags & ~0xFFUL) || ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || ifNew > OPEN_ACTION_CREATE_IF_NEW)
        return ERROR_INVALID_PARAMETER;
    if ((fsOpenMode & ~kKnownOpenMode) || access > OPEN_ACCESS_READWRITE || share < OPEN_SHARE_DENYREADWRITE ||
        share > OPEN_SHARE_DENYNONE || (fsOpenMode & OPEN_FLAGS_DASD))
        return ERROR_INVALID_PARAMETER;
    if (ulAttribute & ~ULONG(FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED))
        return ERROR_INVALID_PARAMETER;
    if (Device dev = deviceOfName(pszFileName, true); dev != Device::None)
        return openDevice(dev, phf, pulAction, fsOpenMode);
    if (namedPipeName(pszFileName))
        return namedPipeOpen(pszFileName, phf, pulAction, fsOpenMode);

    // Where an existing file is opened anyway, the exact spelling is tried
    // first: the open is its look-up. The drive is known from the name.
    char host[PATH_MAX];
    bool exists = false;
    int drive;
    size_t rootLen;
    bool exact = ifExists != OPEN_ACTION_FAIL_IF_EXISTS &&
                 exactHostPathOnDrive(pszFileName, host, sizeof(host), &drive, &rootLen);
    if (!exact) {
        if (APIRET rc = resolveHostPathForCreateOnDrive(pszFileName, host, sizeof(host), &exists, &drive, &rootLen);
            rc != NO_ERROR)
            return rc;
    }
    // A list to set with the file: checked before anything changes.
    const FEA2LIST *eas = peaop2 ? peaop2->fpFEA2List : nullptr;
    if (eas) {
        if (APIRET rc2 = checkLowBuffer(eas, sizeof(ULONG)); rc2 != NO_ERROR)
            return rc2;
        DriveInfo info;
        if (!queryDrive(drive, &info) || !info.eas)
            return ERROR_EAS_NOT_SUPPORTED;
        if (APIRET rc2 = checkEaChanges(eas, &peaop2->oError); rc2 != NO_ERROR)
            return rc2;
    }
    // Without waiting: a host FIFO on the way must not hold the call up; files
    // beyond 2 GB open as any other.
    int flags = hostAccess(access) | O_LARGEFILE | O_NOCTTY | O_NONBLOCK |
                ((fsOpenMode & OPEN_FLAGS_NOINHERIT) ? O_CLOEXEC : 0);
    int opened = -1;   // by the exact spelling
    if (exact) {
        opened = open(host, flags);
        exists = opened >= 0;
        if (!exists)
            if (APIRET rc = resolveHostPathForCreateOnDrive(pszFileName, host, sizeof(host), &exists, &drive, &rootLen);
                rc != NO_ERROR)
                return rc;
    }
    APIRET rc = NO_ERROR;
    int fd = -1;
    ULONG action = 0;
    bool regular = false;   // reads and writes of a plain file never wait anyway
    mode_t openedMode = mode_t(-1);
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        if (exists) {
            if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS)
                return hostIsDirectory(host) ? ERROR_ACCESS_DENIED : ERROR_OPEN_FAILED;
            fd = opened >= 0 ? opened : open(host, flags);
            opened = -1;
            action = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS ? FILE_TRUNCATED : FILE_EXISTED;
            if (fd < 0 && errno == ENOENT) {
                exists = false;  // deleted meanwhile
                continue;
            }
            if (fd < 0 && errno == EISDIR)
                return ERROR_ACCESS_DENIED;
            // What was opened: no directory, and read-only is the system's
            // to enforce (the host lets root write). Nothing changed yet.
            struct stat st;
            if (fd >= 0 && fstat(fd, &st) == 0) {
                bool writes = access != OPEN_ACCESS_READONLY || ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
                if (S_ISDIR(st.st_mode) || (writes && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
                    close(fd);
                    return ERROR_ACCESS_DENIED;
                }
                regular = S_ISREG(st.st_mode);
                openedMode = st.st_mode;
            }
        } else {
            if (ifNew != OPEN_ACTION_CREATE_IF_NEW)
                return ERROR_OPEN_FAILED;
            action = FILE_CREATED;
            if (eas) {
                fd = createWithList(host, flags, eas, &peaop2->oError, &rc);
                if (fd < 0 && rc == ERROR_OPEN_FAILED) {
                    exists = true;  // created meanwhile
                    continue;
                }
                if (fd < 0)
                    return rc;
            } else {
                fd = open(host, flags | O_CREAT | O_EXCL, 0666);
                if (fd < 0 && errno == EEXIST) {
                    exists = true;  // created meanwhile
                    continue;
                }
                regular = true;
            }
        }
        if (fd < 0)
            return errno == ENXIO ? ERROR_PIPE_NOT_CONNECTED : apiretFromErrno(errno);
    }
    if (fd < 0)
        return ERROR_OPEN_FAILED;  // created and deleted by others under our hands
    if (!regular)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    ShareRequest req;
    req.read = access != OPEN_ACCESS_WRITEONLY;
    req.write = access != OPEN_ACCESS_READONLY;
    req.denyRead = share == OPEN_SHARE_DENYREADWRITE || share == OPEN_SHARE_DENYREAD;
    req.denyWrite = share == OPEN_SHARE_DENYREADWRITE || share == OPEN_SHARE_DENYWRITE;
    // A replaced file keeps the file's lock from the check of its share
    // mode through its new size and list: the same lock serialises the
    // lists' changes, and this open is no one else's yet.
    bool replaced = action == FILE_TRUNCATED;
    rc = claimShareMode(fd, req.read, req, replaced);
    bool locked = replaced && rc == NO_ERROR;
    // The file's contents change only once the open is granted; a handle
    // without write access cannot size the file itself.
    if (rc == NO_ERROR && (action == FILE_TRUNCATED || action == FILE_CREATED)) {
        int sized = access == OPEN_ACCESS_READONLY ? truncate64(host, cbFile) : ftruncate64(fd, cbFile);
        if (sized != 0)
            rc = apiretFromErrno(errno);
        if (rc == NO_ERROR)
            rc = applyCreationAttributes(fd, ulAttribute, replaced, eas, peaop2 ? &peaop2->oError : nullptr,
                                         openedMode, locked);
    }
    if (locked)
        flock(fd, LOCK_UN);
    if (rc != NO_ERROR) {
        if (action == FILE_CREATED)
            dropEaList(FileRef{fd, nullptr}, false);
        close(fd);
        if (action == FILE_CREATED)
            unlink(host);
        return rc;
    }
    rc = adoptHandle(fd, fsOpenMode);
    if (rc != NO_ERROR) {
        if (action == FILE_CREATED)
            unlink(host);
        return rc;
    }
    gOpenDrive[fd] = uint8_t(drive);
    *phf = HFILE(fd);
    *pulAction = action;
    return NO_ERROR;
}

}  // namespace

}  // namespace os2

extern "C" {

OS2API APIRET APIENTRY DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
                               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2)
{
    os2::PlatformCall call;
    return openFile(pszFileName, phf, pulAction, cbFile, ulAttribute, fsOpenFlags, fsOpenMode, peaop2);
}

OS2API APIRET APIENTRY DosOpenL(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG cbFile, ULONG ulAttribute,
                                ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2)
{
    os2::PlatformCall call;
    return openFile(pszFileName, phf, pulAction, cbFile, ulAttribute, fsOpenFlags, fsOpenMode, peaop2);
}

OS2API APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    if (!pcbActual || (!pBuffer && cbRead))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    if (namedPipeHandle(hFile))
        return namedPipeRead(hFile, pBuffer, cbRead, pcbActual);
    os2::PlatformCall call;
    for (;;) {
        bool interrupted;
        ssize_t n = transferHandle(SYS_read, int(hFile), pBuffer, cbRead, &interrupted);
        if (n >= 0) {
            *pcbActual = ULONG(n);
            return NO_ERROR;
        }
        if (interrupted) {
            call.markInterrupted();
            return ERROR_INTERRUPT;
        }
        if (errno == EBADF && fcntl(int(hFile), F_GETFD) >= 0)
            return ERROR_ACCESS_DENIED;  // open, but not for reading
        if (errno != EINTR)
            return errno == EAGAIN ? NO_ERROR : apiretFromErrno(errno);
    }
}

OS2API APIRET APIENTRY DosWrite(HFILE hFile, CPVOID pBuffer, ULONG cbWrite, PULONG pcbActual)
{
    if (!pcbActual || (!pBuffer && cbWrite))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    if (namedPipeHandle(hFile))
        return namedPipeWrite(hFile, pBuffer, cbWrite, pcbActual);
    // An event for the thread ends a write that waits (a full pipe): with
    // ERROR_INTERRUPT when nothing was written, else with what was.
    os2::PlatformCall call;
    const char *p = static_cast<const char *>(pBuffer);
    ULONG done = 0;
    while (done < cbWrite) {
        bool interrupted;
        ssize_t n = transferHandle(SYS_write, int(hFile), p + done, cbWrite - done, &interrupted);
        if (n < 0) {
            if (interrupted) {
                call.markInterrupted();
                if (!done)
                    return ERROR_INTERRUPT;
                break;
            }
            if (errno == EINTR)
                continue;
            *pcbActual = done;
            if (done)
                return NO_ERROR;
            if (errno == EBADF && fcntl(int(hFile), F_GETFD) >= 0)
                return ERROR_ACCESS_DENIED;  // open, but not for writing
            return apiretFromErrno(errno);
        }
        done += ULONG(n);
    }
    *pcbActual = done;
    // Write-through is the handle's state, switched by DosSetFHState: the
    // data reaches the disk before the call returns.
    if (done && (gOpenMode[hFile] & OPEN_FLAGS_WRITE_THROUGH))
        fdatasync(int(hFile));
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosClose(HFILE hFile)
{
    os2::PlatformCall call;
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    // Forgotten first: once closed, the number may be another open's.
    gOpenMode[hFile] = 0;
    gOpenDrive[hFile] = 0;
    dropHandleLocks(hFile);
    namedPipeForget(hFile);
    if (close(int(hFile)) != 0 && errno == EBADF)
        return ERROR_INVALID_HANDLE;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosDupHandle(HFILE hFile, PHFILE pHfile)
{
    os2::PlatformCall call;
    if (!pHfile)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = lowBuffers(pHfile); rc != NO_ERROR)
        return rc;
    if (!handleOpen(hFile))
        return ERROR_INVALID_HANDLE;
    HFILE target = *pHfile;
    ULONG limit = __atomic_load_n(&gMaxFH, __ATOMIC_RELAXED);
    int fd;
    if (target == DUP_NEW_HANDLE) {
        fd = fcntl(int(hFile), F_DUPFD, 0);
        if (fd < 0)
            return apiretFromErrno(errno);
        if (ULONG(fd) >= limit || fd >= kPlatformFdBase) {
            close(fd);
            return ERROR_TOO_MANY_OPEN_FILES;
        }
        namedPipeForget(HFILE(fd));
    } else {
        if (!programHandle(target))
            return ERROR_INVALID_TARGET_HANDLE;
        if (target >= limit)
            return ERROR_TOO_MANY_OPEN_FILES;  // DosSetMaxFH makes room for it
        if (target == hFile)
            return NO_ERROR;
        dropHandleLocks(target);
        namedPipeForget(target);
        fd = dup2(int(hFile), int(target));
        if (fd < 0)
            return errno == ENXIO ? ERROR_PIPE_NOT_CONNECTED : apiretFromErrno(errno);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    gOpenMode[fd] = gOpenMode[hFile];
    gOpenDrive[fd] = gOpenDrive[hFile];
    *pHfile = HFILE(fd);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSetMaxFH(ULONG cFH)
{
    if (cFH < __atomic_load_n(&gMaxFH, __ATOMIC_RELAXED) || cFH > ULONG(kPlatformFdBase))
        return ERROR_INVALID_PARAMETER;
    __atomic_store_n(&gMaxFH, cFH, __ATOMIC_RELAXED);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH)
{
    if (!pcbReqCount || !pcbCurMaxFH)
        return ERROR_INVALID_PARAMETER;
    ULONG cur = __atomic_load_n(&gMaxFH, __ATOMIC_RELAXED);
    LONG delta = *pcbReqCount;
    if (delta > 0) {
        ULONG want = cur + ULONG(delta);
        if (want > ULONG(kPlatformFdBase) || want < cur) {
            *pcbCurMaxFH = cur;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        __atomic_store_n(&gMaxFH, want, __ATOMIC_RELAXED);
        cur = want;
    }
    // A request to lower the limit is remembered by OS/2 only to be
    // balanced later; the limit itself never shrinks.
    *pcbCurMaxFH = cur;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryFHState(HFILE hFile, PULONG pMode)
{
    if (!pMode)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = lowBuffers(pMode); rc != NO_ERROR)
        return rc;
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    int fdFlags = fcntl(int(hFile), F_GETFD);
    int flFlags = fcntl(int(hFile), F_GETFL);
    if (fdFlags < 0 || flFlags < 0)
        return ERROR_INVALID_HANDLE;
    int acc = flFlags & O_ACCMODE;
    ULONG mode = acc == O_RDONLY ? OPEN_ACCESS_READONLY : acc == O_WRONLY ? OPEN_ACCESS_WRITEONLY : OPEN_ACCESS_READWRITE;
    ULONG recorded = gOpenMode[hFile];
    mode |= (recorded & kShareMask) ? (recorded & kShareMask) : OPEN_SHARE_DENYNONE;
    mode |= recorded & kStateFlags;
    if (fdFlags & FD_CLOEXEC)
        mode |= OPEN_FLAGS_NOINHERIT;
    *pMode = mode;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSetFHState(HFILE hFile, ULONG mode)
{
    if (!handleOpen(hFile))
        return ERROR_INVALID_HANDLE;
    if (mode & ~kSettableState)
        return ERROR_INVALID_PARAMETER;
    int fdFlags = fcntl(int(hFile), F_GETFD);
    fdFlags = (mode & OPEN_FLAGS_NOINHERIT) ? (fdFlags | FD_CLOEXEC) : (fdFlags & ~FD_CLOEXEC);
    if (fcntl(int(hFile), F_SETFD, fdFlags) != 0)
        return ERROR_INVALID_HANDLE;
    gOpenMode[hFile] = static_cast<uint16_t>((gOpenMode[hFile] & kShareMask) | (mode & kStateFlags));
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosResetBuffer(HFILE hFile)
{
    if (hFile == 0xFFFFFFFFUL) {
        sync();
        return NO_ERROR;
    }
    if (!programHandle(hFile))
        return ERROR_INVALID_HANDLE;
    if (fsync(int(hFile)) != 0) {
        if (errno == EBADF)
            return ERROR_INVALID_HANDLE;
        if (errno != EINVAL && errno != EROFS)  // devices and pipes have nothing to flush
            return apiretFromErrno(errno);
    }
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr)
{
    if (!pType || !pAttr)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = lowBuffers(pType, pAttr); rc != NO_ERROR)
        return rc;
    struct stat st;
    if (!programHandle(hFile) || fstat(int(hFile), &st) != 0)
        return ERROR_INVALID_HANDLE;
    ULONG type = HANDTYPE_FILE, attr = 0;
    if (S_ISCHR(st.st_mode)) {
        type = HANDTYPE_DEVICE;
        attr = DEVATTR_CHAR;
        if (gOpenMode[hFile] & kClockHandle)
            attr |= DEVATTR_CLOCK;
        else if (isatty(int(hFile)))
            attr |= DEVATTR_STDIN | DEVATTR_STDOUT;
        else if (st.st_rdev == makedev(1, 3))
            attr |= DEVATTR_NUL;
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        type = HANDTYPE_PIPE;
    }
    *pType = type;
    *pAttr = attr;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual)
{
    if (!ibActual)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = lowBuffers(ibActual); rc != NO_ERROR)
        return rc;
    LONGLONG pos;
    APIRET rc = seekHandle(hFile, ib, method, LONG_MAX, &pos);
    if (rc == NO_ERROR)
        *ibActual = ULONG(pos);
    return rc;
}

OS2API APIRET APIENTRY DosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG ibActual)
{
    if (!ibActual)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = lowBuffers(ibActual); rc != NO_ERROR)
        return rc;
    return seekHandle(hFile, ib, method, LLONG_MAX, ibActual);
}

}  // extern "C"
