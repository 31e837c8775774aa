// The current drive and directories of the process, and the instance's
// record of every process's.
#include "current_dirs.h"

#include <errno.h>
#include <limits.h>
#include <os2/errors.h>
#include <os2/filesys.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "drives.h"
#include "hostutil.h"
#include "instance.h"
#include "paths.h"
#include "processstate.h"

namespace os2 {

namespace {

// One slot's entry in shared memory. It holds no pointers, so a whole record can be copied with
// memcpy between a process's own copy and the section. dirs is indexed by drive number minus one,
// and an empty string stands for the drive's root.
struct DirRecord {
    uint16_t pid;          // the process the record belongs to; 0 when unused
    uint8_t  drive;        // its current drive
    uint8_t  reserved;
    char     dirs[kDriveCount][kCurrentDirRoom];
};

// records runs parallel to the instance's procs array: the record at an index belongs to the
// process slot at the same index. ready turns nonzero only once the mutex is usable.
struct DirSection {
    uint32_t        ready;
    pthread_mutex_t lock;  // robust: guards the records
    DirRecord       records[kMaxProcesses];
};

// Cached address of the section in this process. Where gLocalLock and the section's lock are both
// needed, gLocalLock is taken first; the reverse order could deadlock.
DirSection *gSection;
pthread_mutex_t gLocalLock = PTHREAD_MUTEX_INITIALIZER;
DirRecord gLocal;          // this process's own, read without the section
bool gStarted;

DirSection *section()
{
    if (!gSection) {
        auto *s = static_cast<DirSection *>(
            instanceSlotSection("curdirs", sizeof(DirSection), offsetof(DirSection, records), sizeof(DirRecord)));
        if (!s)
            return nullptr;
        // The instance lock lets just one process initialize the mutex. Without it a second
        // process could initialize it again while the first already holds it.
        InstanceLock lock;
        if (!s->ready) {
            initRobustMutex(&s->lock);
            s->ready = 1;
        }
        gSection = s;
    }
    return gSection;
}

// The slot's distance from the start of procs is the index of the record. Null means there is no
// section or no slot, and callers then work with gLocal alone.
DirRecord *ownRecord(DirSection *s)
{
    return s && gProcess.slot ? &s->records[gProcess.slot - instance().procs] : nullptr;
}

// Holds the section's lock for a scope. A null section is accepted and locks nothing, so callers
// need no separate path for a process without a slot.
class SectionLock {
public:
    explicit SectionLock(DirSection *s) : s_(s)
    {
        if (s_)
            lockRobust(&s_->lock);
    }
    ~SectionLock()
    {
        if (s_)
            unlockRobust(&s_->lock);
    }

private:
    DirSection *s_;
};

// The drive and directory of the host's working directory.
void fromHostWorkingDir(DirRecord &r)
{
    // Clearing everything first puts all drives at their roots and leaves drive 0 as the answer
    // for each early return below.
    memset(r.dirs, 0, sizeof(r.dirs));
    r.drive = 0;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd)))
        return;
    size_t rootLen;
    int drive = driveOfHostPath(cwd, &rootLen);
    if (drive == 0)
        return;
    // With a drive folder "/home/u/d" and the working directory "/home/u/d/src/a", rootLen is 9
    // and rest becomes "src/a" once the slash is skipped.
    const char *rest = cwd + rootLen;
    while (*rest == '/')
        ++rest;
    // A directory too long for the record is not cut short: the process then stands on no drive.
    if (strlen(rest) < kCurrentDirRoom) {
        snprintf(r.dirs[drive - 1], kCurrentDirRoom, "%s", rest);
        r.drive = uint8_t(drive);
    }
}

// Copies gLocal into the shared record. The caller holds gLocalLock and the section's lock, so
// other processes never see a half-written record under that lock.
void publishLocked(DirSection *s)
{
    if (DirRecord *own = ownRecord(s)) {
        memcpy(own, &gLocal, sizeof(gLocal));
        own->pid = gProcess.pid;
    }
}

void ensureStarted()
{
    // The acquire load pairs with the release store at the end of currentDirsStart: whoever sees
    // true also sees gLocal filled in. A start made from here takes the host's working directory,
    // not a parent's record.
    if (!__atomic_load_n(&gStarted, __ATOMIC_ACQUIRE))
        currentDirsStart(false);
}

}  // namespace

void currentDirsStart(bool startedByParent)
{
    pthread_mutex_lock(&gLocalLock);
    // Threads that arrive together wait on gLocalLock; the first does the work and the others
    // leave here.
    if (gStarted) {
        pthread_mutex_unlock(&gLocalLock);
        return;
    }
    DirSection *s = gProcess.slot ? section() : nullptr;
    bool inherited = false;
    {
        SectionLock lock(s);
        DirRecord *own = ownRecord(s);
        // The pid must match as well, since the record may still hold the directories of an
        // earlier process that used the same slot.
        inherited = startedByParent && own && own->pid == gProcess.pid;
        if (inherited)
            memcpy(&gLocal, own, sizeof(gLocal));  // left by the parent that started this process
    }
    // The drive table takes the instance lock: never inside the section's.
    if (inherited) {
        char host[PATH_MAX];
        DriveInfo info;
        // An inherited record counts only if its current drive is still attached and the host can
        // enter the directory. Otherwise the whole record is dropped, including the directories of
        // the other drives.
        bool ok = gLocal.drive && queryDrive(gLocal.drive, &info) &&
                  snprintf(host, sizeof(host), "%s/%s", info.hostRoot, gLocal.dirs[gLocal.drive - 1]) <
                      int(sizeof(host)) &&
                  chdir(host) == 0;
        if (!ok)
            inherited = false;
    }
    if (!inherited)
        fromHostWorkingDir(gLocal);
    gLocal.pid = gProcess.pid;
    {
        SectionLock lock(s);
        publishLocked(s);
    }
    __atomic_store_n(&gStarted, true, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&gLocalLock);
}

int currentDrive()
{
    ensureStarted();
    // A single byte, read without gLocalLock; a drive change running at the same time yields the
    // old or the new number.
    return __atomic_load_n(&gLocal.drive, __ATOMIC_RELAXED);
}

bool currentDirOf(int drive, char *out, size_t cb)
{
    ensureStarted();
    if (drive < 1 || drive > kDriveCount)
        return false;
    pthread_mutex_lock(&gLocalLock);
    // snprintf returns the length the full text needs, so a result of cb or more means it was cut.
    // The caller gets false, though out has been written.
    bool ok = snprintf(out, cb, "%s", gLocal.dirs[drive - 1]) < int(cb);
    pthread_mutex_unlock(&gLocalLock);
    return ok;
}

bool currentDirHostPath(int drive, char *out, size_t cb)
{
    char rel[kCurrentDirRoom];
    size_t n;
    if (!queryDriveRoot(drive, out, cb, &n) || !currentDirOf(drive, rel, sizeof(rel)))
        return false;
    // At the drive's root the bare folder is the answer. For a drive on the host's root that is
    // "", which callers must turn into "/" before using it as a path.
    if (!*rel)
        return true;
    size_t cchRel = strlen(rel);
    // Room for root, slash, relative part and terminator: "/data" and "src" need 5 + 1 + 3 + 1 =
    // 10 bytes.
    if (n + 1 + cchRel + 1 > cb)
        return false;
    out[n] = '/';
    memcpy(out + n + 1, rel, cchRel + 1);
    return true;
}

// drive must already be in range, as it indexes dirs unchecked. The path is stored without its
// root and without slashes at either end, the form the comparisons in isSomeonesCurrentDir rely
// on.
APIRET setCurrentDir(int drive, const char *hostPath, size_t rootLength)
{
    ensureStarted();
    const char *rest = hostPath + rootLength;
    while (*rest == '/')
        ++rest;
    size_t n = strlen(rest);
    while (n && rest[n - 1] == '/')
        --n;
    if (n >= kCurrentDirRoom)
        return ERROR_FILENAME_EXCED_RANGE;
    DirSection *s = gProcess.slot ? section() : nullptr;
    pthread_mutex_lock(&gLocalLock);
    APIRET rc = NO_ERROR;
    // The host's working directory follows the current drive's.
    if (drive == gLocal.drive && chdir(*hostPath ? hostPath : "/") != 0)
        rc = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : apiretFromErrno(errno);
    // The record changes only after the host accepted the directory, so a failure leaves both as
    // they were. For a drive that is not current no chdir is made and the record alone changes.
    if (rc == NO_ERROR) {
        SectionLock lock(s);
        memcpy(gLocal.dirs[drive - 1], rest, n);
        gLocal.dirs[drive - 1][n] = 0;
        publishLocked(s);
    }
    pthread_mutex_unlock(&gLocalLock);
    return rc;
}

APIRET setCurrentDrive(int drive)
{
    ensureStarted();
    char host[PATH_MAX];
    // Done before gLocalLock is taken, because currentDirHostPath takes that lock itself through
    // currentDirOf and the mutex is not recursive.
    if (!currentDirHostPath(drive, host, sizeof(host)))
        return ERROR_INVALID_DRIVE;
    DirSection *s = gProcess.slot ? section() : nullptr;
    pthread_mutex_lock(&gLocalLock);
    // A directory that went away meanwhile leaves the drive at its root.
    if (chdir(*host ? host : "/") != 0) {
        DriveInfo info;
        if (queryDrive(drive, &info) && chdir(*info.hostRoot ? info.hostRoot : "/") == 0)
            gLocal.dirs[drive - 1][0] = 0;
    }
    {
        SectionLock lock(s);
        gLocal.drive = uint8_t(drive);
        publishLocked(s);
    }
    pthread_mutex_unlock(&gLocalLock);
    return NO_ERROR;
}

// The child's slot must already carry its pid: it is stamped into the record, and currentDirsStart
// in the child accepts the record only if it finds its own pid there.
void inheritCurrentDirs(const ProcessSlot *child)
{
    ensureStarted();
    DirSection *s = section();
    if (!s || !child)
        return;
    pthread_mutex_lock(&gLocalLock);
    {
        SectionLock lock(s);
        DirRecord &r = s->records[child - instance().procs];
        memcpy(&r, &gLocal, sizeof(r));
        r.pid = child->pid;
    }
    pthread_mutex_unlock(&gLocalLock);
}

// Compares paths as text, so hostDir must be spelled like the drive folders, without a trailing
// slash. The directories of all attached drives count, not just that of the current one.
bool isSomeonesCurrentDir(const char *hostDir, bool orAbove)
{
    ensureStarted();
    DriveInfo roots[kDriveCount];
    bool attached[kDriveCount];
    // The drive table is read up front because queryDrive takes the instance lock, which must not
    // be taken inside the section's lock.
    for (int d = 0; d < kDriveCount; ++d)
        attached[d] = queryDrive(d + 1, &roots[d]);
    size_t n = strlen(hostDir);
    auto matches = [&](const DirRecord &r) {
        char path[PATH_MAX];
        for (int d = 0; d < kDriveCount; ++d) {
            if (!attached[d])
                continue;
            const char *rel = r.dirs[d];
            int len = *rel ? snprintf(path, sizeof(path), "%s/%s", roots[d].hostRoot, rel)
                           : snprintf(path, sizeof(path), "%s", roots[d].hostRoot);
            if (len >= int(sizeof(path)))
                continue;
            // A drive on the host's root that stands at its root gives an empty path; it is
            // written as "/" to compare equal to hostDir.
            if (len == 0)
                path[len++] = '/', path[len] = 0;
            // The slash test keeps to whole names: "/data/src" lies above "/data/src/lib" but not
            // above "/data/srcs".
            if (strcmp(path, hostDir) == 0 ||
                (orAbove && size_t(len) > n && strncmp(path, hostDir, n) == 0 && path[n] == '/'))
                return true;
        }
        return false;
    };
    DirSection *s = gProcess.slot ? section() : nullptr;
    // Without a section only this process's own directories can be checked.
    if (!s) {
        pthread_mutex_lock(&gLocalLock);
        bool mine = matches(gLocal);
        pthread_mutex_unlock(&gLocalLock);
        return mine;
    }
    InstanceHeader &h = instance();
    SectionLock lock(s);
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
        const ProcessSlot &slot = h.procs[i];
        SlotState state = __atomic_load_n(&slot.state, __ATOMIC_RELAXED);
        // A record whose pid differs from the slot's was left by an earlier user of the slot and
        // is passed over.
        if ((state != SlotState::Running && state != SlotState::Starting) || s->records[i].pid != slot.pid)
            continue;
        if (matches(s->records[i]) && slotAlive(slot))
            return true;
    }
    return false;
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical)
{
    os2::PlatformCall call;
    if (!pdisknum || !plogical)
        return ERROR_INVALID_PARAMETER;
    *pdisknum = ULONG(currentDrive());
    *plogical = attachedDriveMap();
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PCHAR pBuf, PULONG pcbBuf)
{
    os2::PlatformCall call;
    // A null buffer is allowed only with a size of 0, which serves to ask for the needed length.
    if (!pcbBuf || (!pBuf && *pcbBuf))
        return ERROR_INVALID_PARAMETER;
    int drive = disknum == 0 ? currentDrive() : int(disknum);
    DriveInfo info;
    char rel[kCurrentDirRoom];
    if (drive < 1 || drive > kDriveCount || !queryDrive(drive, &info) || !currentDirOf(drive, rel, sizeof(rel)))
        return ERROR_INVALID_DRIVE;
    size_t n = strlen(rel);
    // The length counts the terminator: "src/lib" needs 8 bytes, and a smaller buffer gets 8 back
    // in *pcbBuf with nothing written to pBuf.
    if (n + 1 > *pcbBuf) {
        *pcbBuf = ULONG(n + 1);
        return ERROR_BUFFER_OVERFLOW;
    }
    // Runs up to and including n, so the terminator is copied too.
    for (size_t i = 0; i <= n; ++i)
        pBuf[i] = rel[i] == '/' ? '\\' : rel[i];
    *pcbBuf = ULONG(n + 1);
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosSetCurrentDir(PCSZ pszDir)
{
    os2::PlatformCall call;
    if (!pszDir)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(pszDir); rc != NO_ERROR)
        return rc;
    char host[PATH_MAX];
    int drive;
    size_t rootLen;
    APIRET rc = resolveHostPathOnDrive(pszDir, host, sizeof(host), &drive, &rootLen);
    if (rc == ERROR_FILE_NOT_FOUND)
        rc = ERROR_PATH_NOT_FOUND;
    if (rc != NO_ERROR)
        return rc;
    if (!hostIsDirectory(host))
        return ERROR_PATH_NOT_FOUND;
    return setCurrentDir(drive, host, rootLen);
}

OS2API APIRET APIENTRY DosSetDefaultDisk(ULONG disknum)
{
    os2::PlatformCall call;
    // Checked while still unsigned, so a huge number cannot turn into a valid or negative int.
    if (disknum < 1 || disknum > ULONG(kDriveCount))
        return ERROR_INVALID_DRIVE;
    return setCurrentDrive(int(disknum));
}

}  // extern "C"
