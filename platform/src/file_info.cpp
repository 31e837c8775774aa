// File information by path and by handle: DosQueryPathInfo,
// DosQueryFileInfo, DosSetPathInfo and DosSetFileInfo.
#include "file_info.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <os2/errors.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "drives.h"
#include "file_handles.h"
#include "hostutil.h"
#include "local_time.h"
#include "paths.h"
#include "share_modes.h"

namespace os2 {

namespace {

// One record of a GEA2LIST.
struct Gea2Record {
    uint32_t    next;
    uint8_t     cbName;
    const char *name;
};

bool gea2At(const GEA2LIST *list, uint32_t off, Gea2Record *r)
{
    const auto *base = reinterpret_cast<const uint8_t *>(list);
    if (uint64_t(off) + 6 > list->cbList)
        return false;
    memcpy(&r->next, base + off, 4);
    r->cbName = base[off + 4];
    r->name = reinterpret_cast<const char *>(base + off + 5);
    return uint64_t(off) + 5 + r->cbName + 1 <= list->cbList && r->cbName > 0;
}

// Walks a GEA2LIST, calling fn(name, cbName) for each record; false (with
// *oError) when the list is not sound.
template <typename Fn>
bool forEachName(const GEA2LIST *names, ULONG *oError, Fn fn)
{
    if (names->cbList < 4) {
        *oError = 0;
        return false;
    }
    for (uint32_t off = 4; off < names->cbList;) {
        Gea2Record r;
        if (!gea2At(names, off, &r)) {
            *oError = off;
            return false;
        }
        fn(r.name, r.cbName);
        if (r.next == 0)
            break;
        off += r.next;
    }
    return true;
}

constexpr size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

int hostFdOf(HFILE h) { return int(h); }

// What this thread last read of a file's status by handle: its host
// descriptor and the facts. A program that asks a handle's status again,
// or then its attributes (as fstat does), gets what is kept for a settled
// file once a fresh status shows the same stamp; any other file has its
// record and list read again. (Initial-exec: the platform is loaded with
// the program, and these are read on every query.)
struct LastHandleStatus {
    int       fd = -1;
    FileFacts facts{};
    USHORT    times[6];   // fillTimes of the facts
};
thread_local LastHandleStatus tLastHandleStatus __attribute__((tls_model("initial-exec")));

// The last answer this thread made for the attributes of a settled file
// with a list of its own attribute: while a fresh status shows the same
// stamp, the list is the one the answer came from, so the same names get
// the same answer (fstat asks the same names every time).
struct LastEaAnswer {
    static constexpr size_t kNamesRoom = 128, kAnswerRoom = 384;
    FileStamp stamp{};
    uint32_t  cbNames = 0, cbAnswer = 0;
    alignas(4) uint8_t names[kNamesRoom];
    alignas(4) uint8_t answer[kAnswerRoom];
};
thread_local LastEaAnswer tLastEaAnswer __attribute__((tls_model("initial-exec")));

}  // namespace

APIRET statusOf(FileRef f, FileFacts *out)
{
    struct statx stx;
    constexpr unsigned kWant = STATX_BASIC_STATS | STATX_BTIME;
    int r = f.fd >= 0      ? statx(f.fd, "", AT_EMPTY_PATH, kWant, &stx)
            : f.dirFd >= 0 ? statx(f.dirFd, f.name, 0, kWant, &stx)
                           : statx(AT_FDCWD, f.path, 0, kWant, &stx);
    if (r != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : apiretFromErrno(errno);
    out->dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out->ino = stx.stx_ino;
    out->mode = stx.stx_mode;
    out->size = stx.stx_size;
    out->allocated = stx.stx_blocks * 512;
    out->atime = stx.stx_atime.tv_sec;
    out->mtime = stx.stx_mtime.tv_sec;
    out->btime = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : 0;
    out->meta.stamp = {(stx.stx_mask & STATX_CTIME) != 0, out->dev, out->ino, stx.stx_ctime.tv_sec,
                       stx.stx_ctime.tv_nsec, statusSeenNs()};
    return NO_ERROR;
}

namespace {

// The host's older status record of 32-bit programs (its fstat64 call):
// written field by field, without the larger record statx fills, which
// makes it the cheaper call where only the identity, mode and change time
// are wanted. Its seconds are 32 bits wide, unsigned.
struct HostStat64 {
    uint64_t dev;
    uint32_t pad0, ino32, mode, nlink, uid, gid;
    uint64_t rdev;
    uint32_t pad1;
    int64_t  size;
    uint32_t blksize;
    uint64_t blocks;
    uint32_t atime, atimeNsec, mtime, mtimeNsec, ctime, ctimeNsec;
    uint64_t ino;
};
static_assert(sizeof(HostStat64) == 96 && offsetof(HostStat64, ctime) == 80 && offsetof(HostStat64, ino) == 88);

// A descriptor's status by that call: all facts but the birth time (0)
// and the info record (meta but its stamp unset). The stamp's seenNs is 0:
// a stamp that anything is kept under gets it from noteSeen.
APIRET quickStatusOf(int fd, FileFacts *out)
{
    HostStat64 st;
    if (syscall(SYS_fstat64, fd, &st) != 0)
        return statusOf(FileRef{fd, nullptr}, out);  // a host without the call, or a closed handle
    out->dev = makedev(major(st.dev), minor(st.dev));
    out->ino = st.ino;
    out->mode = st.mode;
    out->size = uint64_t(st.size);
    out->allocated = st.blocks * 512;
    out->atime = st.atime;
    out->mtime = st.mtime;
    out->btime = 0;
    out->meta.stamp = {true, out->dev, out->ino, int64_t(st.ctime), st.ctimeNsec, 0};
    return NO_ERROR;
}

// Gives a quick status's stamp the time of day, before its record is read;
// false from 2106 on, where its 32-bit seconds no longer hold the change
// time (the status is to be read by statx).
bool noteSeen(FileStamp *stamp)
{
    stamp->seenNs = statusSeenNs();
    return stamp->seenNs / 1000000000 < int64_t(0xFFFFFFFFu) - 86400;
}

// The status of a descriptor this thread read last, of a settled file
// whose fresh status shows the same stamp: the birth time and the record
// as kept (neither changed without a change of the stamp), the rest fresh.
// False for any other file.
bool repeatedStatusOf(int fd, FileFacts *out)
{
    const LastHandleStatus &last = tLastHandleStatus;
    if (last.fd != fd || !stampSettled(last.facts.meta.stamp) || quickStatusOf(fd, out) != NO_ERROR ||
        !sameStamp(out->meta.stamp, last.facts.meta.stamp))
        return false;
    // The file had this stamp from when the kept status was seen on.
    out->btime = last.facts.btime;
    out->meta = last.facts.meta;
    return true;
}

}  // namespace

void recordOf(FileRef f, FileFacts *facts)
{
    struct stat64 st{};
    st.st_mode = facts->mode;
    FileStamp stamp = facts->meta.stamp;
    readMeta(f, st, stamp, &facts->meta);
}

APIRET factsOf(FileRef f, FileFacts *out)
{
    if (APIRET rc = statusOf(f, out); rc != NO_ERROR)
        return rc;
    recordOf(f, out);
    return NO_ERROR;
}

ULONG attributesOf(const FileFacts &facts)
{
    ULONG a = facts.meta.attributes;
    if (S_ISDIR(facts.mode))
        a = (a & ~ULONG(FILE_ARCHIVED)) | FILE_DIRECTORY;
    if (!(facts.mode & S_IWUSR))
        a |= FILE_READONLY;
    return a;
}

void fillTimes(const FileFacts &facts, USHORT out[6])
{
    // The write time first: the others often equal it, and each distinct
    // one is turned into local time once.
    FDATE d;
    FTIME t;
    fileDateTimeOf(time_t(facts.mtime), &d, &t);
    memcpy(&out[4], &d, 2);
    memcpy(&out[5], &t, 2);
    auto put = [&](time_t moment, USHORT *pair) {
        if (moment == time_t(facts.mtime)) {
            memcpy(pair, &out[4], 4);
            return;
        }
        fileDateTimeOf(moment, &d, &t);
        memcpy(&pair[0], &d, 2);
        memcpy(&pair[1], &t, 2);
    };
    if (facts.meta.hasCreation) {
        memcpy(&out[0], &facts.meta.creationDate, 2);
        memcpy(&out[1], &facts.meta.creationTime, 2);
    } else {
        put(time_t(facts.btime ? facts.btime : facts.mtime), &out[0]);
    }
    put(time_t(facts.atime), &out[2]);
}

size_t statusSize(ULONG level)
{
    switch (level) {
    case FIL_STANDARD:      return sizeof(FILESTATUS3);
    case FIL_QUERYEASIZE:   return sizeof(FILESTATUS4);
    case FIL_STANDARDL:     return sizeof(FILESTATUS3L);
    case FIL_QUERYEASIZEL:  return sizeof(FILESTATUS4L);
    default:                return 0;
    }
}

void fillStatus(ULONG level, const FileFacts &facts, void *out, const USHORT *times)
{
    auto *p = static_cast<uint8_t *>(out);
    USHORT made[6];
    if (!times) {
        fillTimes(facts, made);
        times = made;
    }
    memcpy(p, times, sizeof(made));
    ULONG attr = attributesOf(facts);
    bool dir = S_ISDIR(facts.mode);
    uint64_t size = dir ? 0 : facts.size, alloc = dir ? 0 : facts.allocated;
    if (level == FIL_STANDARD || level == FIL_QUERYEASIZE) {
        ULONG v[3] = {ULONG(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size),
                      ULONG(alloc > 0xFFFFFFFFu ? 0xFFFFFFFFu : alloc), attr};
        memcpy(p + 12, v, sizeof(v));
        if (level == FIL_QUERYEASIZE)
            memcpy(p + 24, &facts.meta.cbList, 4);
    } else {
        memcpy(p + 12, &size, 8);
        memcpy(p + 20, &alloc, 8);
        memcpy(p + 28, &attr, 4);
        if (level == FIL_QUERYEASIZEL)
            memcpy(p + 32, &facts.meta.cbList, 4);
    }
}

namespace {

APIRET sizeAnswer(const EaList &list, const GEA2LIST *names, ULONG *cb, ULONG *oError, FoundNames *kept)
{
    size_t total = 4;
    EaList::Cursor at;
    bool ok = forEachName(names, oError, [&](const char *name, uint8_t cbName) {
        EaList::Entry e{};
        bool found = list.lookup(name, cbName, &e, &at);
        if (kept && kept->count < FoundNames::kKept) {
            kept->found[kept->count] = found;
            kept->entries[kept->count++] = e;
        }
        total = align4(total) + 8 + cbName + 1 + (found ? e.cbValue : 0);
    });
    if (!ok)
        return ERROR_EA_LIST_INCONSISTENT;
    *cb = ULONG(total);
    return NO_ERROR;
}

void writeAnswer(const EaList &list, const GEA2LIST *names, FEA2LIST *out, const FoundNames *kept)
{
    ULONG oError;
    auto *base = reinterpret_cast<uint8_t *>(out);
    size_t off = 4, prev = 0;
    unsigned index = 0;
    EaList::Cursor at;
    forEachName(names, &oError, [&](const char *name, uint8_t cbName) {
        off = align4(off);
        if (prev) {
            uint32_t next = uint32_t(off - prev);
            memcpy(base + prev, &next, 4);
        }
        EaList::Entry e{};
        bool found;
        if (kept && index < kept->count) {
            found = kept->found[index];
            e = kept->entries[index];
        } else {
            found = list.lookup(name, cbName, &e, &at);
        }
        ++index;
        uint32_t zero = 0;
        memcpy(base + off, &zero, 4);
        base[off + 4] = found ? e.fEA : 0;
        base[off + 5] = cbName;
        uint16_t cbValue = found ? e.cbValue : 0;
        memcpy(base + off + 6, &cbValue, 2);
        // The name as stored, or as asked when absent.
        for (uint8_t i = 0; i < cbName; ++i)
            base[off + 8 + i] = uint8_t(upperAscii(name[i]));
        base[off + 8 + cbName] = 0;
        if (cbValue)
            memcpy(base + off + 9 + cbName, e.value, cbValue);
        prev = off;
        off += 9 + cbName + cbValue;
    });
    out->cbList = ULONG(off);
}

}  // namespace

APIRET easFromListSize(const EaList &list, const GEA2LIST *names, ULONG *cb, ULONG *oError, FoundNames *kept)
{
    return sizeAnswer(list, names, cb, oError, kept);
}

APIRET fillEasFromList(const EaList &list, const GEA2LIST *names, FEA2LIST *out, ULONG *oError)
{
    ULONG need;
    FoundNames kept;
    if (APIRET rc = sizeAnswer(list, names, &need, oError, &kept); rc != NO_ERROR)
        return rc;
    if (need > out->cbList)
        return ERROR_BUFFER_OVERFLOW;
    writeAnswer(list, names, out, &kept);
    return NO_ERROR;
}

void writeEasFromList(const EaList &list, const GEA2LIST *names, FEA2LIST *out, const FoundNames *kept)
{
    writeAnswer(list, names, out, kept);
}

bool driveKeepsEas(FileRef f)
{
    char host[PATH_MAX];
    const char *path = f.path;
    if (path)
        return driveOfHostPathKeepsEas(path);
    if (f.fd >= 0) {
        // A handle DosOpen made knows its drive; others are found by path.
        if (int drive = handleDrive(HFILE(f.fd)))
            return driveKeepsEasByNumber(drive);
        char proc[32];
        snprintf(proc, sizeof(proc), "/proc/self/fd/%d", f.fd);
        ssize_t n = readlink(proc, host, sizeof(host) - 1);
        if (n <= 0)
            return false;
        host[n] = 0;
        if (n > 10 && strcmp(host + n - 10, " (deleted)") == 0)
            host[n - 10] = 0;
        path = host;
    }
    return driveOfHostPathKeepsEas(path);
}

namespace {

// Level 3 of the queries: the attributes an EAOP2's GEA2LIST names.
// eas: whether the file's drive keeps them; known: its info record when
// the caller has just read it.
APIRET queryEas(FileRef f, bool eas, PVOID pInfo, ULONG cbInfo, const FileMeta *known)
{
    if (cbInfo < sizeof(EAOP2))
        return ERROR_BUFFER_OVERFLOW;
    auto *op = static_cast<EAOP2 *>(pInfo);
    if (!op->fpGEA2List || !op->fpFEA2List)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(op->fpGEA2List, sizeof(ULONG)); rc != NO_ERROR)
        return rc;
    if (APIRET rc = checkLowBuffer(op->fpFEA2List, sizeof(ULONG)); rc != NO_ERROR)
        return rc;
    const GEA2LIST *names = op->fpGEA2List;
    FEA2LIST *out = op->fpFEA2List;
    FileFacts facts;
    const FileStamp *stamp = known ? &known->stamp : nullptr;
    const LastHandleStatus &lastStatus = tLastHandleStatus;
    if (eas && !known && f.fd >= 0 && lastStatus.fd == f.fd && stampSettled(lastStatus.facts.meta.stamp) &&
        quickStatusOf(f.fd, &facts) == NO_ERROR)
        stamp = &facts.meta.stamp;
    LastEaAnswer &last = tLastEaAnswer;
    // Only names the memory can hold are compared; a list of names of
    // another size never matches.
    size_t cbNames = names->cbList;
    if (eas && stamp && sameStamp(*stamp, last.stamp) && cbNames == last.cbNames &&
        memcmp(names, last.names, cbNames) == 0) {
        if (last.cbAnswer > out->cbList)
            return ERROR_BUFFER_OVERFLOW;
        memcpy(out, last.answer, last.cbAnswer);
        return NO_ERROR;
    }
    if (stamp == &facts.meta.stamp) {
        if (!noteSeen(&facts.meta.stamp))
            if (APIRET rc = statusOf(f, &facts); rc != NO_ERROR)
                return rc;
        recordOf(f, &facts);
        known = &facts.meta;
    }
    EaList list;
    if (eas)
        if (APIRET rc = loadEaList(f, &list, known); rc != NO_ERROR)
            return rc;
    ULONG need;
    FoundNames kept;
    if (APIRET rc = easFromListSize(list, names, &need, &op->oError, &kept); rc != NO_ERROR)
        return rc;
    if (need > out->cbList)
        return ERROR_BUFFER_OVERFLOW;
    bool keep = eas && known && known->recorded && !known->inOverflow && stampSettled(known->stamp) &&
                cbNames <= LastEaAnswer::kNamesRoom && need <= LastEaAnswer::kAnswerRoom;
    if (!keep) {
        writeEasFromList(list, names, out, &kept);
        return NO_ERROR;
    }
    // Made in the memory, padding cleared, then handed out.
    last.stamp = {};
    memset(last.answer, 0, need);
    auto *made = reinterpret_cast<FEA2LIST *>(last.answer);
    made->cbList = need;
    writeEasFromList(list, names, made, &kept);
    memcpy(last.names, names, cbNames);
    last.cbNames = uint32_t(cbNames);
    last.cbAnswer = made->cbList;
    last.stamp = known->stamp;
    memcpy(out, last.answer, last.cbAnswer);
    return NO_ERROR;
}

// A level's answer from the facts of the file (facts: null to read them;
// times: their six time words, when made already).
APIRET queryInfo(FileRef f, bool eas, ULONG level, PVOID pInfo, ULONG cbInfo, FileFacts *known = nullptr,
                 const USHORT *times = nullptr)
{
    if (level == FIL_QUERYEASFROMLIST)
        return queryEas(f, eas, pInfo, cbInfo, known ? &known->meta : nullptr);
    size_t need = statusSize(level);
    if (need == 0)
        return ERROR_INVALID_LEVEL;
    if (cbInfo < need)
        return ERROR_BUFFER_OVERFLOW;
    FileFacts read;
    FileFacts &facts = known ? *known : read;
    if (!known)
        if (APIRET rc = factsOf(f, &facts); rc != NO_ERROR)
            return rc;
    if (!eas)
        facts.meta.cbList = kEmptyListSize;
    fillStatus(level, facts, pInfo, times);
    return NO_ERROR;
}

// Level 1 of the sets: attributes and the times whose pair is not zero.
APIRET setStatus(FileRef f, const FILESTATUS3 &fs)
{
    ULONG attr = fs.attrFile & ~ULONG(FILE_DIRECTORY);
    if (attr & ~ULONG(FILE_READONLY | kStoredAttributes))
        return ERROR_INVALID_PARAMETER;
    FileFacts facts;
    if (APIRET rc = factsOf(f, &facts); rc != NO_ERROR)
        return rc;
    USHORT w[6];
    memcpy(w, &fs, sizeof(w));
    time_t moments[3];
    bool given[3];
    for (int i = 0; i < 3; ++i) {
        FDATE d;
        FTIME t;
        memcpy(&d, &w[2 * i], 2);
        memcpy(&t, &w[2 * i + 1], 2);
        given[i] = w[2 * i] || w[2 * i + 1];
        if (given[i] && !momentOfFileDateTime(d, t, &moments[i]))
            return ERROR_INVALID_PARAMETER;
    }
    if (given[1] || given[2]) {
        struct timespec ts[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (given[1])
            ts[0] = {moments[1], 0};
        if (given[2])
            ts[1] = {moments[2], 0};
        int r = f.fd >= 0 ? futimens(f.fd, ts) : utimensat(AT_FDCWD, f.path, ts, 0);
        if (r != 0)
            return apiretFromErrno(errno);
    }
    // Read-only is the owner's write bit; directories keep theirs.
    if (!S_ISDIR(facts.mode)) {
        mode_t mode = facts.mode & 07777;
        mode_t want = (attr & FILE_READONLY) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
        if (want != mode && (f.fd >= 0 ? fchmod(f.fd, want) : chmod(f.path, want)) != 0)
            return apiretFromErrno(errno);
    }
    FDATE cd;
    FTIME ct;
    memcpy(&cd, &w[0], 2);
    memcpy(&ct, &w[1], 2);
    uint8_t stored = uint8_t(attr & kStoredAttributes);
    if (stored == facts.meta.attributes && !given[0])
        return NO_ERROR;  // nothing the record would change
    return writeMeta(f, stored, given[0] ? &cd : nullptr, given[0] ? &ct : nullptr);
}

APIRET setInfo(FileRef f, ULONG level, PVOID pInfo, ULONG cbInfo)
{
    if (level == FIL_STANDARD) {
        if (cbInfo < sizeof(FILESTATUS3))
            return ERROR_BUFFER_OVERFLOW;
        FILESTATUS3 fs;
        memcpy(&fs, pInfo, sizeof(fs));
        return setStatus(f, fs);
    }
    if (level != FIL_QUERYEASIZE)
        return ERROR_INVALID_LEVEL;
    if (cbInfo < sizeof(EAOP2))
        return ERROR_BUFFER_OVERFLOW;
    auto *op = static_cast<EAOP2 *>(pInfo);
    if (!op->fpFEA2List)
        return NO_ERROR;
    if (APIRET rc = checkLowBuffer(op->fpFEA2List, sizeof(ULONG)); rc != NO_ERROR)
        return rc;
    if (!driveKeepsEas(f))
        return ERROR_EAS_NOT_SUPPORTED;
    return applyEaChanges(f, op->fpFEA2List, &op->oError);
}

// The checks of the handle forms: a buffer below the line, an open handle.
APIRET checkHandleCall(HFILE hf, PVOID buf, ULONG cb)
{
    if (!buf)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(buf, cb); rc != NO_ERROR)
        return rc;
    return handleOpen(hf) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

APIRET resolveForInfo(PCSZ path, char *host, size_t cb, int *drive = nullptr)
{
    if (!path)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowString(path); rc != NO_ERROR)
        return rc;
    if (deviceOfName(path, false) != Device::None)
        return ERROR_ACCESS_DENIED;
    int d;
    size_t rootLen;
    return resolveHostPathOnDrive(path, host, cb, drive ? drive : &d, &rootLen);
}

}  // namespace

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    os2::PlatformCall call;
    if (!pInfo)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(pInfo, cbInfoBuf); rc != NO_ERROR)
        return rc;
    if (ulInfoLevel != FIL_QUERYEASFROMLIST && statusSize(ulInfoLevel) == 0)
        return ERROR_INVALID_LEVEL;
    // The exact spelling is tried first: its status is the look-up.
    char host[PATH_MAX];
    FileFacts facts;
    FileRef f{-1, host};
    int drive = 0;
    size_t rootLen;
    bool exact = pszPathName && checkLowString(pszPathName) == NO_ERROR &&
                 deviceOfName(pszPathName, false) == Device::None &&
                 exactHostPathOnDrive(pszPathName, host, sizeof(host), &drive, &rootLen);
    bool found = exact && factsOf(f, &facts) == NO_ERROR;
    if (!found) {
        if (APIRET rc = resolveForInfo(pszPathName, host, sizeof(host), &drive); rc != NO_ERROR)
            return rc;
        if (APIRET rc = factsOf(f, &facts); rc != NO_ERROR)
            return rc;
    }
    // The sizes and values of the attributes are not told past an open
    // that denies readers; only a file that ever had an open that denied
    // something needs the probe.
    bool eas = ulInfoLevel == FIL_QUERYEASIZE || ulInfoLevel == FIL_QUERYEASFROMLIST ||
               ulInfoLevel == FIL_QUERYEASIZEL;
    if (eas && mayBeDenied(facts.dev, facts.ino) && fileDenies(host, true, false))
        return ERROR_SHARING_VIOLATION;
    return queryInfo(f, driveKeepsEasByNumber(drive), ulInfoLevel, pInfo, cbInfoBuf, &facts);
}

OS2API APIRET APIENTRY DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    os2::PlatformCall call;
    if (!pInfo)
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(pInfo, cbInfoBuf); rc != NO_ERROR)
        return rc;
    if (!programHandle(hf))
        return ERROR_INVALID_HANDLE;
    // The host calls on the handle tell a closed one themselves.
    FileRef f{hostFdOf(hf), nullptr};
    bool eas = driveKeepsEas(f);
    if (statusSize(ulInfoLevel) != 0) {
        FileFacts facts;
        LastHandleStatus &last = tLastHandleStatus;
        const USHORT *times = last.times;
        if (!repeatedStatusOf(f.fd, &facts)) {
            if (APIRET rc = factsOf(f, &facts); rc != NO_ERROR)
                return rc;
            last.fd = f.fd;
            last.facts = facts;
            fillTimes(facts, last.times);
        } else if (facts.atime != last.facts.atime || facts.mtime != last.facts.mtime) {
            times = nullptr;   // read since: an access leaves the stamp as it was
        }
        return queryInfo(f, eas, ulInfoLevel, pInfo, cbInfoBuf, &facts, times);
    }
    if ((ulInfoLevel != FIL_QUERYEASFROMLIST || !eas) && !handleOpen(hf))
        return ERROR_INVALID_HANDLE;
    return queryInfo(f, eas, ulInfoLevel, pInfo, cbInfoBuf);
}

OS2API APIRET APIENTRY DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf,
                                      ULONG flOptions)
{
    os2::PlatformCall call;
    if (!pInfoBuf || (flOptions & ~ULONG(DSPI_WRTTHRU)))
        return ERROR_INVALID_PARAMETER;
    if (APIRET rc = checkLowBuffer(pInfoBuf, cbInfoBuf); rc != NO_ERROR)
        return rc;
    char host[PATH_MAX];
    if (APIRET rc = resolveForInfo(pszPathName, host, sizeof(host)); rc != NO_ERROR)
        return rc;
    struct stat64 st;
    if (stat64(host, &st) == 0 && mayBeDenied(uint64_t(st.st_dev), uint64_t(st.st_ino)) &&
        fileDenies(host, false, true))
        return ERROR_SHARING_VIOLATION;
    return setInfo(FileRef{-1, host}, ulInfoLevel, pInfoBuf, cbInfoBuf);
}

OS2API APIRET APIENTRY DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    os2::PlatformCall call;
    if (APIRET rc = checkHandleCall(hf, pInfoBuf, cbInfoBuf); rc != NO_ERROR)
        return rc;
    int fl = fcntl(hostFdOf(hf), F_GETFL);
    if ((fl & O_ACCMODE) == O_RDONLY)
        return ERROR_ACCESS_DENIED;  // a handle without write access sets nothing
    return setInfo(FileRef{hostFdOf(hf), nullptr}, ulInfoLevel, pInfoBuf, cbInfoBuf);
}

}  // extern "C"
