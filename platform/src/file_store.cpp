// The info record and the extended-attribute list of files, in host
// extended attributes and overflow files.
#include "file_store.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <os2/errors.h>
#include <pthread.h>
#include <stdio.h>
#include <time.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "hostutil.h"
#include "instance.h"
#include "local_time.h"

namespace os2 {

namespace {

constexpr const char *kInfoName = "user.os2.info";
constexpr const char *kListName = "user.os2.eas";
// Lists up to this size stay in the file's own attribute; the host keeps
// about 4 KB of attributes per file in all.
constexpr size_t kInlineListMax = 3584;

constexpr uint8_t kMetaVersion = 1;
constexpr uint8_t kHasCreation = 0x01;
constexpr uint8_t kInOverflow = 0x02;

#pragma pack(push, 1)
struct MetaRecord {
    uint8_t  version;
    uint8_t  attributes;
    uint8_t  flags;
    uint8_t  reserved;
    uint16_t cdate, ctime;
    uint32_t cbList;
    uint64_t overflowId;
    uint64_t ownerDev, ownerIno;
};
struct StoredHead {           // one record of the stored list, then name and value
    uint8_t  fEA;
    uint8_t  cbName;
    uint16_t cbValue;
};
#pragma pack(pop)

// ---- what was read of files whose change time is well past ----
//
// Every change of a host attribute sets the file's change time. A file
// whose change time lay far enough back when its status was read, before
// its record, gets a later change time with its next change, so while its
// status shows the same device, inode and change time, the record (and a
// short list) read then still holds, whichever process changes the file.
// Files changed more recently are read every time. Far enough: more than
// kSettledSeconds for a change time of whole seconds (a file system that
// may keep no more); for one with a fraction, kSettledFineNs, well above
// the host clock's tick that change times are taken with.
constexpr int64_t kSettledSeconds = 2;
constexpr int64_t kSettledFineNs = 100 * 1000 * 1000;
constexpr unsigned kRecordSlotBits = 12;    // 4096: a folder of a few thousand entries
constexpr unsigned kListSlotBits = 11;      // 2048: as many files with attributes
constexpr uint32_t kRecordSlots = 1u << kRecordSlotBits;
constexpr uint32_t kListSlots = 1u << kListSlotBits;
constexpr size_t kCachedListMax = 240;

struct RecordSlot {
    FileStamp  stamp;
    bool       recorded;
    MetaRecord record;
};

struct ListSlot {
    FileStamp stamp;
    uint16_t  cbList;
    uint8_t   list[kCachedListMax];
};

// Constant-initialised, so the tables stay untouched zero pages until a
// slot is used: a dynamic initialiser would write every slot at every
// program start (about 900 KB, 220 page faults).
pthread_mutex_t gCacheLock = PTHREAD_MUTEX_INITIALIZER;
constinit RecordSlot gRecords[kRecordSlots] = {};
constinit ListSlot gLists[kListSlots] = {};

// The pair of slots a file may take in a table of 1 << bits: the top bits
// of a multiplicative hash. Two ways, so that the entries of a folder that
// share a pair still both stay.
template <unsigned bits>
uint32_t pairOf(const FileStamp &st)
{
    uint64_t h = (st.ino ^ (st.dev << 32 | st.dev >> 32)) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> (64 - bits)) & ~1u;
}

// The slot holding the stamp, or null.
template <unsigned bits, class Slot>
Slot *slotHolding(Slot *table, const FileStamp &st)
{
    Slot *pair = table + pairOf<bits>(st);
    return sameStamp(pair[0].stamp, st) ? &pair[0] : sameStamp(pair[1].stamp, st) ? &pair[1] : nullptr;
}

// The slot to keep the stamp in: the file's own (an older status of it),
// else a free one, else the one filled longer ago.
template <unsigned bits, class Slot>
Slot &slotFor(Slot *table, const FileStamp &st)
{
    Slot *pair = table + pairOf<bits>(st);
    for (int i = 0; i < 2; ++i)
        if (pair[i].stamp.known && pair[i].stamp.dev == st.dev && pair[i].stamp.ino == st.ino)
            return pair[i];
    for (int i = 0; i < 2; ++i)
        if (!pair[i].stamp.known)
            return pair[i];
    return pair[0].stamp.seenNs <= pair[1].stamp.seenNs ? pair[0] : pair[1];
}

bool settled(const FileStamp &st)
{
    if (!st.known)
        return false;
    int64_t seen = st.seenNs ? st.seenNs : realTimeNs();
    if (st.ctimeNsec == 0)
        return seen / 1000000000 - st.ctimeSec > kSettledSeconds;
    return seen - (st.ctimeSec * 1000000000 + st.ctimeNsec) > kSettledFineNs;
}

}  // namespace

bool stampSettled(const FileStamp &stamp) { return settled(stamp); }

int64_t statusSeenNs()
{
    // The coarse clock where its tick is well below the settling time: the
    // host takes change times from it or from a finer clock that is never
    // behind it, so a change after the reading still gets a later change
    // time; and it costs a quarter of the precise clock.
    static int coarse = -1;
    int use = __atomic_load_n(&coarse, __ATOMIC_RELAXED);
    if (use < 0) {
        struct timespec res;
        use = clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 && res.tv_sec == 0 && res.tv_nsec <= kSettledFineNs / 10;
        __atomic_store_n(&coarse, use, __ATOMIC_RELAXED);
    }
    struct timespec ts;
    clock_gettime(use ? CLOCK_REALTIME_COARSE : CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

template <unsigned bits>
uint32_t pairOfFile(uint64_t dev, uint64_t ino)
{
    FileStamp st{};
    st.dev = dev;
    st.ino = ino;
    return pairOf<bits>(st);
}

// Every cache line of the bytes from p on.
void prefetchBytes(const void *p, size_t cb)
{
    const char *at = static_cast<const char *>(p);
    for (size_t off = 0; off < cb; off += 64)
        __builtin_prefetch(at + off);
    __builtin_prefetch(at + cb - 1);
}

}  // namespace

void prefetchKept(uint64_t dev, uint64_t ino)
{
    prefetchBytes(gRecords + pairOfFile<kRecordSlotBits>(dev, ino), 2 * sizeof(RecordSlot));
    const ListSlot *lists = gLists + pairOfFile<kListSlotBits>(dev, ino);
    for (int i = 0; i < 2; ++i)
        __builtin_prefetch(&lists[i].stamp);
}

void prefetchKeptList(uint64_t dev, uint64_t ino)
{
    const ListSlot *lists = gLists + pairOfFile<kListSlotBits>(dev, ino);
    for (int i = 0; i < 2; ++i)
        prefetchBytes(lists[i].list, sizeof(lists[i].list));
}

namespace {

class CacheLocked {
public:
    CacheLocked() { pthread_mutex_lock(&gCacheLock); }
    ~CacheLocked() { pthread_mutex_unlock(&gCacheLock); }
};

// The record cached for the stamp: 1 with one, 0 for a file without, -1
// when nothing is known.
int cachedRecord(const FileStamp &st, MetaRecord *m)
{
    if (!st.known)
        return -1;
    CacheLocked lock;
    const RecordSlot *c = slotHolding<kRecordSlotBits>(gRecords, st);
    if (!c)
        return -1;
    *m = c->record;
    return c->recorded ? 1 : 0;
}

void cacheRecord(const FileStamp &st, bool recorded, const MetaRecord &m)
{
    if (!settled(st))
        return;
    CacheLocked lock;
    RecordSlot &c = slotFor<kRecordSlotBits>(gRecords, st);
    c.stamp = st;
    c.recorded = recorded;
    c.record = m;
}

bool cachedList(const FileStamp &st, EaList *out)
{
    if (!st.known)
        return false;
    CacheLocked lock;
    const ListSlot *c = slotHolding<kListSlotBits>(gLists, st);
    return c && out->adopt(c->list, c->cbList);
}

// The list read with the record of the same stamp.
void cacheList(const FileStamp &st, const void *list, size_t cb)
{
    if (cb > kCachedListMax || !settled(st))
        return;
    CacheLocked lock;
    ListSlot &c = slotFor<kListSlotBits>(gLists, st);
    c.stamp = st;
    memcpy(c.list, list, cb);
    c.cbList = uint16_t(cb);
}

// ---- host attributes, by descriptor or path ----

// getxattrat, where the host has it: an entry of an open folder is read
// without walking the folder's path again.
struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
constexpr long kSysGetxattrat = 464;
bool gNoGetxattrat;

ssize_t getAttr(FileRef f, const char *name, void *buf, size_t cb)
{
    if (f.fd >= 0)
        return fgetxattr(f.fd, name, buf, cb);
    if (f.dirFd >= 0 && f.name && !__atomic_load_n(&gNoGetxattrat, __ATOMIC_RELAXED)) {
        XattrArgs args = {uint64_t(reinterpret_cast<uintptr_t>(buf)), uint32_t(cb), 0};
        long r = syscall(kSysGetxattrat, f.dirFd, f.name, 0, name, &args, sizeof(args));
        if (r >= 0 || errno == ENODATA || errno == ERANGE)
            return r;
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL)
            __atomic_store_n(&gNoGetxattrat, true, __ATOMIC_RELAXED);  // an older host: by path from now on
    }
    return getxattr(f.path, name, buf, cb);
}

int setAttr(FileRef f, const char *name, const void *buf, size_t cb)
{
    return f.fd >= 0 ? fsetxattr(f.fd, name, buf, cb, 0) : setxattr(f.path, name, buf, cb, 0);
}

int removeAttr(FileRef f, const char *name)
{
    int r = f.fd >= 0 ? fremovexattr(f.fd, name) : removexattr(f.path, name);
    return r != 0 && errno == ENODATA ? 0 : r;
}

int statRef(FileRef f, struct stat64 *st) { return f.fd >= 0 ? fstat64(f.fd, st) : stat64(f.path, st); }

// False when the file has no record; errno then tells a failed host call.
bool readRecord(FileRef f, MetaRecord *m)
{
    memset(m, 0, sizeof(*m));
    ssize_t n = getAttr(f, kInfoName, m, sizeof(*m));
    if (n == ssize_t(sizeof(*m)) && m->version == kMetaVersion)
        return true;
    if (n >= 0)
        errno = 0;
    return false;
}

APIRET apiretOfAttrErrno(int err)
{
    return err == ENOTSUP ? ERROR_EAS_NOT_SUPPORTED : err == ENOSPC || err == E2BIG ? ERROR_EAS_DIDNT_FIT
                                                                                    : apiretFromErrno(err);
}

// ---- the overflow folder ----

struct StoreSection {
    uint32_t ready;
    char     folder[PATH_MAX];
};

const char *overflowFolder()
{
    static StoreSection *s;
    if (!s) {
        auto *sec = static_cast<StoreSection *>(instanceSection("eastore", sizeof(StoreSection)));
        if (!sec)
            return nullptr;
        InstanceLock lock;
        if (!sec->ready) {
            const char *set = getenv("OS2_EA_STORE");
            const char *data = getenv("XDG_DATA_HOME");
            const char *home = getenv("HOME");
            if (set && *set)
                snprintf(sec->folder, sizeof(sec->folder), "%s", set);
            else if (data && *data)
                snprintf(sec->folder, sizeof(sec->folder), "%s/os2-eas", data);
            else
                snprintf(sec->folder, sizeof(sec->folder), "%s/.local/share/os2-eas", home && *home ? home : "/tmp");
            sec->ready = 1;
        }
        s = sec;
    }
    return s->folder;
}

// Makes the folder and those above it.
bool makeFolder(const char *folder)
{
    char path[PATH_MAX];
    if (snprintf(path, sizeof(path), "%s", folder) >= int(sizeof(path)))
        return false;
    for (char *p = path + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = 0;
        if (mkdir(path, 0700) != 0 && errno != EEXIST)
            return false;
        *p = '/';
    }
    return mkdir(path, 0700) == 0 || errno == EEXIST;
}

bool overflowPath(uint64_t id, char *out, size_t cb, const char *suffix = "")
{
    const char *folder = overflowFolder();
    return folder && snprintf(out, cb, "%s/%016llx%s", folder, static_cast<unsigned long long>(id), suffix) < int(cb);
}

void removeOverflow(uint64_t id)
{
    char path[PATH_MAX];
    if (id && overflowPath(id, path, sizeof(path)))
        unlink(path);
}

uint64_t newOverflowId()
{
    uint64_t id = 0;
    while (id == 0)
        if (getrandom(&id, sizeof(id), 0) != ssize_t(sizeof(id)))
            id = (uint64_t(getpid()) << 32) ^ monotonicMs() ^ uint64_t(reinterpret_cast<uintptr_t>(&id));
    return id;
}

// Writes the list as overflow file id, in whole: a new file renamed over.
bool writeOverflow(uint64_t id, const void *data, size_t cb)
{
    const char *folder = overflowFolder();
    char path[PATH_MAX], temp[PATH_MAX];
    char suffix[32];
    snprintf(suffix, sizeof(suffix), ".%d.new", getpid());
    if (!folder || !makeFolder(folder) || !overflowPath(id, path, sizeof(path)) ||
        !overflowPath(id, temp, sizeof(temp), suffix))
        return false;
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, data, cb);
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp, path) == 0)
        return true;
    unlink(temp);
    return false;
}

bool readOverflow(uint64_t id, EaList *out)
{
    char path[PATH_MAX];
    if (!overflowPath(id, path, sizeof(path)))
        return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) == 0 && st.st_size <= off_t(kMaxListSize * 2)) {
        void *buf = malloc(size_t(st.st_size) + 1);
        ok = buf && readAll(fd, buf, size_t(st.st_size)) && out->adopt(buf, size_t(st.st_size));
        free(buf);
    }
    close(fd);
    return ok;
}

// ---- the lock of one file's list ----

class ListLock {
public:
    // held: the caller holds the file's lock already, on a descriptor of an
    // open no one else shares.
    explicit ListLock(FileRef f, bool held = false)
    {
        if (held)
            return;
        char proc[32];
        const char *path = f.path;
        if (f.fd >= 0) {
            snprintf(proc, sizeof(proc), "/proc/self/fd/%d", f.fd);
            path = proc;
        }
        fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~ListLock()
    {
        if (fd_ >= 0)
            close(fd_);  // lets the lock go
    }

private:
    int fd_ = -1;
};

bool upperName(const char *name, size_t n, char *out)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20)
            return false;
        out[i] = upperAscii(char(c));
    }
    return true;
}

// Writes the list and the record that describes it.
// fresh: the bits and creation time of a record that replaces the old one
// (whose overflow file is still dealt with), null to keep the old.
APIRET storeList(FileRef f, const EaList &list, const MetaRecord *fresh = nullptr)
{
    MetaRecord m;
    bool had = readRecord(f, &m);
    const MetaRecord before = m;
    bool wasOverflow = had && (m.flags & kInOverflow);
    // The file's status only where it is needed: a new record's bits, an
    // overflow file's owner.
    struct stat64 st{};
    if ((!had && !fresh) || wasOverflow || list.size() > kInlineListMax)
        if (statRef(f, &st) != 0)
            return apiretFromErrno(errno);
    if (!had) {
        memset(&m, 0, sizeof(m));
        m.version = kMetaVersion;
        m.attributes = S_ISREG(st.st_mode) ? FILE_ARCHIVED : 0;
    }
    bool owned = wasOverflow && m.ownerDev == uint64_t(st.st_dev) && m.ownerIno == uint64_t(st.st_ino);
    uint64_t oldId = wasOverflow ? m.overflowId : 0;
    if (fresh) {
        MetaRecord old = m;
        m = *fresh;
        m.flags = uint8_t((fresh->flags & ~kInOverflow) | (old.flags & kInOverflow));
        m.overflowId = old.overflowId;
        m.ownerDev = old.ownerDev;
        m.ownerIno = old.ownerIno;
    }
    bool overflow = false;
    if (list.size() == 0) {
        if (removeAttr(f, kListName) != 0)
            return apiretOfAttrErrno(errno);
    } else if (list.size() <= kInlineListMax && setAttr(f, kListName, list.data(), list.size()) == 0) {
    } else if (list.size() <= kInlineListMax && errno != ENOSPC && errno != E2BIG) {
        return apiretOfAttrErrno(errno);
    } else {
        // A copy that read its list from another file's overflow writes one
        // of its own.
        if (st.st_ino == 0 && statRef(f, &st) != 0)
            return apiretFromErrno(errno);  // the host refused an inline list that fits
        uint64_t id = owned ? oldId : newOverflowId();
        if (!writeOverflow(id, list.data(), list.size()))
            return ERROR_CANNOT_MAKE;
        m.overflowId = id;
        m.ownerDev = uint64_t(st.st_dev);
        m.ownerIno = uint64_t(st.st_ino);
        overflow = true;
    }
    m.flags = uint8_t((m.flags & ~kInOverflow) | (overflow ? kInOverflow : 0));
    if (!overflow)
        m.overflowId = m.ownerDev = m.ownerIno = 0;
    m.cbList = list.listSize();
    // A record that stays as it was is not written again (a file replaced
    // within the two seconds of its creation time keeps the same one).
    bool same = had && memcmp(&before, &m, sizeof(m)) == 0;
    if (!same && setAttr(f, kInfoName, &m, sizeof(m)) != 0) {
        APIRET rc = apiretOfAttrErrno(errno);
        if (overflow && m.overflowId != oldId)
            removeOverflow(m.overflowId);
        return rc;
    }
    // Only once the record names the overflow file does the file's own copy
    // go: a kill in between leaves a list that is still whole.
    if (overflow)
        removeAttr(f, kListName);
    if (owned && (!overflow || m.overflowId != oldId))
        removeOverflow(oldId);
    return NO_ERROR;
}

// One record of an FEA2LIST, checked: its header and where its name and
// value lie. False when it runs past the list.
struct Fea2Record {
    uint32_t    next;
    uint8_t     fEA, cbName;
    uint16_t    cbValue;
    const char *name;
    const void *value;
};

bool fea2At(const FEA2LIST *list, uint32_t off, Fea2Record *r)
{
    const uint8_t *base = reinterpret_cast<const uint8_t *>(list);
    uint32_t cbList = list->cbList;
    if (off + 8 > cbList)
        return false;
    memcpy(&r->next, base + off, 4);
    r->fEA = base[off + 4];
    r->cbName = base[off + 5];
    memcpy(&r->cbValue, base + off + 6, 2);
    if (uint64_t(off) + 8 + r->cbName + 1 + r->cbValue > cbList)
        return false;
    r->name = reinterpret_cast<const char *>(base + off + 8);
    r->value = base + off + 8 + r->cbName + 1;
    return true;
}

}  // namespace

// ---- EaList ----

EaList::~EaList() { free(data_); }

bool EaList::reserve(size_t cb)
{
    if (cb <= room_)
        return true;
    size_t room = room_ ? room_ : 256;
    while (room < cb)
        room *= 2;
    auto *p = static_cast<uint8_t *>(realloc(data_, room));
    if (!p)
        return false;
    data_ = p;
    room_ = room;
    return true;
}

EaList::Entry EaList::entry(uint32_t i) const
{
    size_t off = 0;
    Entry e{};
    for (uint32_t k = 0; k <= i; ++k) {
        StoredHead h;
        memcpy(&h, data_ + off, sizeof(h));
        e.fEA = h.fEA;
        e.cbName = h.cbName;
        e.cbValue = h.cbValue;
        e.name = reinterpret_cast<const char *>(data_ + off + sizeof(h));
        e.value = data_ + off + sizeof(h) + h.cbName;
        off += sizeof(h) + h.cbName + h.cbValue;
    }
    return e;
}

namespace {

// Two names of cb bytes, blind to the case of ASCII letters (a list a
// host tool wrote may hold lower case).
bool sameNameBlind(const char *stored, const char *name, size_t cb)
{
    for (size_t i = 0; i < cb; ++i)
        if (upperAscii(stored[i]) != upperAscii(name[i]))
            return false;
    return true;
}

}  // namespace

int EaList::locate(const char *name, size_t cbName, size_t *pOff) const
{
    size_t off = 0;
    for (uint32_t i = 0; i < count_; ++i) {
        StoredHead h;
        memcpy(&h, data_ + off, sizeof(h));
        if (h.cbName == cbName && sameNameBlind(reinterpret_cast<const char *>(data_ + off + sizeof(h)), name, cbName)) {
            *pOff = off;
            return int(i);
        }
        off += sizeof(h) + h.cbName + h.cbValue;
    }
    return -1;
}

int EaList::find(const char *name, size_t cbName) const
{
    size_t off;
    return locate(name, cbName, &off);
}

bool EaList::lookup(const char *name, size_t cbName, Entry *out, Cursor *at) const
{
    if (at->index >= count_)
        *at = Cursor{};
    Cursor c = *at;
    for (uint32_t n = 0; n < count_; ++n) {
        StoredHead h;
        memcpy(&h, data_ + c.off, sizeof(h));
        const char *stored = reinterpret_cast<const char *>(data_ + c.off + sizeof(h));
        size_t next = c.off + sizeof(h) + h.cbName + h.cbValue;
        if (h.cbName == cbName && sameNameBlind(stored, name, cbName)) {
            *out = Entry{h.fEA, h.cbName, h.cbValue, stored, data_ + c.off + sizeof(h) + h.cbName};
            *at = ++c.index < count_ ? Cursor{c.index, next} : Cursor{};
            return true;
        }
        c = ++c.index < count_ ? Cursor{c.index, next} : Cursor{};
    }
    return false;
}

bool EaList::lookup(const char *name, size_t cbName, Entry *out) const
{
    size_t off;
    if (locate(name, cbName, &off) < 0)
        return false;
    StoredHead h;
    memcpy(&h, data_ + off, sizeof(h));
    *out = Entry{h.fEA, h.cbName, h.cbValue, reinterpret_cast<const char *>(data_ + off + sizeof(h)),
                 data_ + off + sizeof(h) + h.cbName};
    return true;
}

uint32_t EaList::listSize() const
{
    // Each stored record is 4 + name + value; OS/2 counts 5 + name + value.
    return kEmptyListSize + uint32_t(size_) + count_;
}

bool EaList::set(uint8_t fEA, const char *name, size_t cbName, const void *value, size_t cbValue)
{
    int at = find(name, cbName);
    size_t off = 0, old = 0;
    if (at >= 0) {
        for (int k = 0; k <= at; ++k) {
            StoredHead h;
            memcpy(&h, data_ + off, sizeof(h));
            old = sizeof(h) + h.cbName + h.cbValue;
            if (k < at)
                off += old;
        }
    }
    size_t rec = cbValue ? sizeof(StoredHead) + cbName + cbValue : 0;
    if (at < 0 && rec == 0)
        return true;  // removing what is not there
    if (at < 0)
        off = size_;
    if (!reserve(size_ - old + rec))
        return false;
    memmove(data_ + off + rec, data_ + off + old, size_ - off - old);
    if (rec) {
        StoredHead h = {uint8_t(fEA & FEA_NEEDEA), uint8_t(cbName), uint16_t(cbValue)};
        memcpy(data_ + off, &h, sizeof(h));
        upperName(name, cbName, reinterpret_cast<char *>(data_ + off + sizeof(h)));
        memcpy(data_ + off + sizeof(h) + cbName, value, cbValue);
    }
    size_ = size_ - old + rec;
    count_ = count_ + (rec ? 1 : 0) - (old ? 1 : 0);
    return true;
}

bool EaList::adopt(const void *serialised, size_t cb)
{
    const auto *p = static_cast<const uint8_t *>(serialised);
    uint32_t n = 0;
    for (size_t off = 0; off < cb; ++n) {
        StoredHead h;
        if (off + sizeof(h) > cb)
            return false;
        memcpy(&h, p + off, sizeof(h));
        off += sizeof(h) + h.cbName + h.cbValue;
        if (off > cb || h.cbName == 0)
            return false;
    }
    if (!reserve(cb))
        return false;
    memcpy(data_, p, cb);
    size_ = cb;
    count_ = n;
    return true;
}

// ---- the store ----

bool readMetaRecord(FileRef f, const FileStamp &stamp, FileMeta *out)
{
    MetaRecord m;
    memset(out, 0, sizeof(*out));
    out->stamp = stamp;
    out->cbList = kEmptyListSize;
    int cached = cachedRecord(stamp, &m);
    if (cached < 0) {
        if (!readRecord(f, &m)) {
            if (errno != 0 && errno != ENODATA && errno != ENOTSUP)
                return false;
            memset(&m, 0, sizeof(m));
            cacheRecord(stamp, false, m);
            return true;
        }
        cacheRecord(stamp, true, m);
    } else if (cached == 0) {
        return true;
    }
    out->recorded = true;
    out->attributes = m.attributes & kStoredAttributes;
    out->hasCreation = m.flags & kHasCreation;
    memcpy(&out->creationDate, &m.cdate, 2);
    memcpy(&out->creationTime, &m.ctime, 2);
    out->cbList = m.cbList >= kEmptyListSize ? m.cbList : kEmptyListSize;
    out->inOverflow = m.flags & kInOverflow;
    out->overflowId = m.overflowId;
    return true;
}

void readMeta(FileRef f, const struct stat64 &st, const FileStamp &stamp, FileMeta *out)
{
    readMetaRecord(f, stamp, out);
    if (!out->recorded)
        out->attributes = S_ISREG(st.st_mode) ? FILE_ARCHIVED : 0;
}

APIRET writeMeta(FileRef f, uint8_t attributes, const FDATE *cdate, const FTIME *ctime)
{
    ListLock lock(f);
    MetaRecord m;
    if (!readRecord(f, &m)) {
        memset(&m, 0, sizeof(m));
        m.version = kMetaVersion;
        m.cbList = kEmptyListSize;
    }
    m.attributes = attributes & kStoredAttributes;
    if (cdate && ctime) {
        memcpy(&m.cdate, cdate, 2);
        memcpy(&m.ctime, ctime, 2);
        m.flags |= kHasCreation;
    }
    if (setAttr(f, kInfoName, &m, sizeof(m)) != 0)
        return errno == ENOTSUP ? NO_ERROR : apiretOfAttrErrno(errno);  // a host without them keeps none
    return NO_ERROR;
}

APIRET loadEaList(FileRef f, EaList *out, const FileMeta *known)
{
    FileMeta meta{};
    if (!known) {
        MetaRecord m;
        if (!readRecord(f, &m))
            return f.fd >= 0 && errno == EBADF ? ERROR_INVALID_HANDLE : NO_ERROR;
        meta.recorded = true;
        meta.cbList = m.cbList;
        meta.inOverflow = m.flags & kInOverflow;
        meta.overflowId = m.overflowId;
        known = &meta;
    }
    if (!known->recorded || known->cbList <= kEmptyListSize)
        return NO_ERROR;
    if (known->inOverflow) {
        readOverflow(known->overflowId, out);  // a lost overflow file reads as no list
        return NO_ERROR;
    }
    if (cachedList(known->stamp, out))
        return NO_ERROR;
    uint8_t small[1024];
    ssize_t n = getAttr(f, kListName, small, sizeof(small));
    if (n >= 0) {
        out->adopt(small, size_t(n));
        cacheList(known->stamp, small, size_t(n));
        return NO_ERROR;
    }
    if (errno != ERANGE)
        return errno == ENODATA || errno == ENOTSUP ? NO_ERROR : apiretOfAttrErrno(errno);
    n = getAttr(f, kListName, nullptr, 0);
    if (n <= 0)
        return NO_ERROR;
    void *buf = malloc(size_t(n));
    if (!buf)
        return ERROR_NOT_ENOUGH_MEMORY;
    n = getAttr(f, kListName, buf, size_t(n));
    if (n >= 0)
        out->adopt(buf, size_t(n));
    free(buf);
    return NO_ERROR;
}

APIRET checkEaChanges(const FEA2LIST *changes, ULONG *oError)
{
    if (changes->cbList < 4 || changes->cbList > kMaxListSize * 2) {
        *oError = 0;
        return ERROR_EA_LIST_INCONSISTENT;
    }
    if (changes->cbList == 4)
        return NO_ERROR;  // an empty list
    uint32_t off = 4;
    for (;;) {
        Fea2Record r;
        if (!fea2At(changes, off, &r)) {
            *oError = off;
            return ERROR_EA_LIST_INCONSISTENT;
        }
        bool named = r.cbName > 0 && r.name[r.cbName] == 0 && strnlen(r.name, r.cbName) == r.cbName;
        for (uint8_t i = 0; named && i < r.cbName; ++i)
            named = static_cast<unsigned char>(r.name[i]) >= 0x20;
        if (!named) {
            *oError = off;
            return ERROR_INVALID_EA_NAME;
        }
        if (r.next == 0)
            return NO_ERROR;
        if (r.next < 8 || uint64_t(off) + r.next >= changes->cbList) {
            *oError = off;
            return ERROR_EA_LIST_INCONSISTENT;
        }
        off += r.next;
    }
}

namespace {

// The records of a checked FEA2LIST of changes, applied to list.
APIRET applyRecords(const FEA2LIST *changes, EaList *list)
{
    for (uint32_t off = 4; changes->cbList > 4;) {
        Fea2Record r;
        fea2At(changes, off, &r);
        if (!list->set(r.fEA, r.name, r.cbName, r.value, r.cbValue))
            return ERROR_NOT_ENOUGH_MEMORY;
        if (r.next == 0)
            break;
        off += r.next;
    }
    return list->listSize() > kMaxListSize ? ERROR_EA_LIST_TOO_LONG : NO_ERROR;
}

}  // namespace

APIRET applyEaChanges(FileRef f, const FEA2LIST *changes, ULONG *oError)
{
    if (APIRET rc = checkEaChanges(changes, oError); rc != NO_ERROR)
        return rc;
    if (changes->cbList == 4)
        return NO_ERROR;
    ListLock lock(f);
    EaList list;
    if (APIRET rc = loadEaList(f, &list); rc != NO_ERROR)
        return rc;
    if (APIRET rc = applyRecords(changes, &list); rc != NO_ERROR)
        return rc;
    return storeList(f, list);
}

APIRET replaceEaList(FileRef f, const FEA2LIST *changes, uint8_t attributes, const FDATE &cdate, const FTIME &ctime,
                     ULONG *oError, bool lockHeld)
{
    if (APIRET rc = checkEaChanges(changes, oError); rc != NO_ERROR)
        return rc;
    ListLock lock(f, lockHeld);
    EaList list;
    if (APIRET rc = applyRecords(changes, &list); rc != NO_ERROR)
        return rc;
    MetaRecord fresh;
    memset(&fresh, 0, sizeof(fresh));
    fresh.version = kMetaVersion;
    fresh.attributes = attributes & kStoredAttributes;
    fresh.flags = kHasCreation;
    memcpy(&fresh.cdate, &cdate, 2);
    memcpy(&fresh.ctime, &ctime, 2);
    return storeList(f, list, &fresh);
}

void noteOverflow(FileRef f, OverflowNote *note)
{
    note->id = 0;
    MetaRecord m;
    struct stat64 st;
    if (readRecord(f, &m) && (m.flags & kInOverflow) && statRef(f, &st) == 0 &&
        m.ownerDev == uint64_t(st.st_dev) && m.ownerIno == uint64_t(st.st_ino))
        note->id = m.overflowId;
}

void forgetOverflow(const OverflowNote &note) { removeOverflow(note.id); }

void dropEaList(FileRef f, bool replace)
{
    ListLock lock(f);
    OverflowNote note;
    noteOverflow(f, &note);
    if (replace) {
        removeAttr(f, kListName);
        removeAttr(f, kInfoName);
    }
    forgetOverflow(note);
}

bool hostKeepsAttributes(FileRef f)
{
    char c;
    return getAttr(f, kInfoName, &c, 0) >= 0 || errno != ENOTSUP;
}

}  // namespace os2
