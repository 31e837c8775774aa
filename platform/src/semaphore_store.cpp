// The records of event and mutex semaphores: private ones in this process,
// shared and named ones in the instance section "semaphores", the handles
// that lead to them, and what goes when a thread or process ends (see
// semaphore_store.h).
#include "semaphore_store.h"

#include <os2/errors.h>
#include <os2/process.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "async_events.h"
#include "exception_dispatch.h"
#include "instance.h"
#include "processstate.h"
#include "thread_state.h"

namespace os2 {

namespace {

constexpr uint32_t kPrivateTag = 0x00010000;
constexpr uint32_t kMaxPrivate = 0x3000;      // indices 1 .. 0x2FFF
constexpr uint32_t kMaxShared = 1024;
constexpr uint32_t kMaxOpeners = 4096;
constexpr uint32_t kMaxOpens = 0xFFFF;
constexpr char kNamePrefix[] = "\\SEM32\\";

struct PrivateSlot {
    SemRecord *rec;         // kept once allocated, so a stale handle reads a dead record
    uint32_t   opens;
    uint32_t   waiters;
};

// One process's opens of one shared semaphore. The openers of a record
// are chained from it; the chains and the records' opener counts follow
// from the opener records alone and are built again from them after a
// process died holding the lock.
struct Opener {
    uint16_t index;
    uint16_t pid;           // 0: the entry is free
    uint32_t opens;
    int32_t  hostPid;
    uint16_t slot;          // the process's record in the process table
    uint16_t next;          // the next opener of the record, index + 1
    uint64_t hostStart;
};

struct SemSection {
    pthread_mutex_t lock;   // robust: guards the records' life and the openers
    uint32_t        ready;
    uint32_t        freeHint;   // no opener record below it is free
    uint32_t        openersHigh;    // no opener record at or above it is in use
    uint32_t        recordsHigh;    // no record at or above it is in use
    SemRecord       records[kMaxShared];
    Opener          openers[kMaxOpeners];
};

// This process's view of a shared semaphore.
struct SharedLocal {
    uint32_t opens;
    uint32_t generation;
    uint32_t waiters;
    uint32_t opener;        // this process's opener record, index + 1
};

pthread_mutex_t gPrivateLock = PTHREAD_MUTEX_INITIALIZER;
PrivateSlot gPrivate[kMaxPrivate];
SemSection *gSection;
SharedLocal gLocal[kMaxShared];
int32_t gHostPid;
uint64_t gHostStart;
uint16_t gSlot;
uint32_t gOwnOpeners;       // opener records of this process (its shared semaphores)
uint32_t gPrivateHigh = 1;  // no private slot at or above it was ever used

class PrivateLock {
public:
    PrivateLock() { pthread_mutex_lock(&gPrivateLock); }
    ~PrivateLock() { pthread_mutex_unlock(&gPrivateLock); }
};

void rebuildOpenerChainsLocked();

class SectionLock {
public:
    SectionLock()
    {
        if (lockRobust(&gSection->lock))
            rebuildOpenerChainsLocked();
    }
    ~SectionLock() { unlockRobust(&gSection->lock); }
};

bool isShared(HSEM h) { return (h & OS2_SEM_SHARED_BIT) != 0; }
uint32_t sharedIndex(HSEM h) { return h & 0xFFFF; }
uint32_t sharedGeneration(HSEM h) { return (h >> 16) & 0x7FFF; }
HSEM sharedHandle(uint32_t index, uint32_t generation) { return OS2_SEM_SHARED_BIT | generation << 16 | index; }

// Copies a semaphore name in its normal form: "\SEM32\" (either slash),
// then at least one character, upper-cased; false when it is no such name.
bool normalName(PCSZ name, char *out)
{
    size_t n = 0;
    for (;; ++n) {
        // One probe a page: a page one byte of which reads, reads whole.
        bool newPage = n == 0 || (reinterpret_cast<uintptr_t>(name + n) & 0xFFF) == 0;
        if (n > kMaxNameLength || (newPage && !probeRead(name + n, 1)))
            return false;
        char c = name[n];
        if (!c)
            break;
        if (c == '/')
            c = '\\';
        out[n] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    out[n] = 0;
    return n > sizeof(kNamePrefix) - 1 && memcmp(out, kNamePrefix, sizeof(kNamePrefix) - 1) == 0;
}

bool openerAlive(const Opener &o) { return processAlive(o.slot, o.pid, o.hostPid, o.hostStart); }

uint32_t openerPosition(const Opener &o) { return uint32_t(&o - gSection->openers); }

// The opener records that may be in use.
struct OpenerRange {
    Opener *first, *last;
    Opener *begin() const { return first; }
    Opener *end() const { return last; }
};
OpenerRange usedOpeners()
{
    uint32_t high = gSection->openersHigh < kMaxOpeners ? gSection->openersHigh : kMaxOpeners;
    return {gSection->openers, gSection->openers + high};
}

// The records that may be in use: lookups read no more of the table.
uint32_t recordsHigh() { return gSection->recordsHigh < kMaxShared ? gSection->recordsHigh : kMaxShared; }

void freeRecordLocked(SemRecord &rec)
{
    rec.kind = SemKind::Free;
    rec.name[0] = 0;
    while (gSection->recordsHigh > 0 && gSection->recordsHigh <= kMaxShared &&
           gSection->records[gSection->recordsHigh - 1].kind == SemKind::Free)
        --gSection->recordsHigh;
    // Whoever still waits on it wakes and finds it gone.
    __atomic_add_fetch(&rec.word, 1, __ATOMIC_RELEASE);
    wakeWord(&rec.word, INT32_MAX, true);
}

// Takes an opener off its record's chain and frees it; the record goes
// with its last opener.
void removeOpenerLocked(Opener &o)
{
    SemRecord &rec = gSection->records[o.index];
    uint32_t self = openerPosition(o) + 1;
    if (rec.firstOpener == self) {
        rec.firstOpener = o.next;
    } else {
        for (uint32_t at = rec.firstOpener; at && at <= kMaxOpeners; at = gSection->openers[at - 1].next)
            if (gSection->openers[at - 1].next == self) {
                gSection->openers[at - 1].next = o.next;
                break;
            }
    }
    bool own = o.pid == gProcess.pid && o.hostPid == gHostPid;
    __atomic_store_n(&o.pid, uint16_t(0), __ATOMIC_RELEASE);
    memset(&o, 0, sizeof(o));
    if (own && gOwnOpeners > 0)
        --gOwnOpeners;
    if (self - 1 < gSection->freeHint)
        gSection->freeHint = self - 1;
    while (gSection->openersHigh > 0 && gSection->openersHigh <= kMaxOpeners &&
           !gSection->openers[gSection->openersHigh - 1].pid)
        --gSection->openersHigh;
    if (rec.openers > 0 && --rec.openers == 0)
        freeRecordLocked(rec);
}

// Gives up an opener's opens; a mutex it owns reports its owner's death.
void dropOpenerLocked(Opener &o)
{
    SemRecord &rec = gSection->records[o.index];
    if (rec.kind == SemKind::Mutex && rec.owner >> 16 == o.pid && __atomic_load_n(&rec.word, __ATOMIC_ACQUIRE) != kMutexFree)
        markOwnerDied(rec);
    removeOpenerLocked(o);
}

// Drops the openers of every record that ended without closing.
void dropDeadOpenersLocked()
{
    for (Opener &o : usedOpeners())
        if (o.pid && !openerAlive(o))
            dropOpenerLocked(o);
}

// Does a live process hold the record open? Stops at the first live
// opener, so the question costs one look at a process for a record in
// use; a record whose openers all died without closing it goes.
bool recordHeldLocked(uint32_t index)
{
    if (__atomic_load_n(&gLocal[index].opens, __ATOMIC_ACQUIRE))
        return true;
    SemRecord &rec = gSection->records[index];
    for (uint32_t at = rec.firstOpener; at && at <= kMaxOpeners; at = gSection->openers[at - 1].next)
        if (openerAlive(gSection->openers[at - 1]))
            return true;
    while (rec.kind != SemKind::Free && rec.firstOpener && rec.firstOpener <= kMaxOpeners)
        dropOpenerLocked(gSection->openers[rec.firstOpener - 1]);
    return false;
}

// After a process died holding the lock: the chains and counts again from
// the opener records, and the records that no opener holds go.
void rebuildOpenerChainsLocked()
{
    gSection->recordsHigh = kMaxShared;
    for (SemRecord &r : gSection->records) {
        r.firstOpener = 0;
        r.openers = 0;
    }
    gSection->freeHint = 0;
    gSection->openersHigh = kMaxOpeners;
    for (uint32_t i = 0; i < kMaxOpeners; ++i) {
        Opener &o = gSection->openers[i];
        if (!o.pid)
            continue;
        SemRecord &r = gSection->records[o.index < kMaxShared ? o.index : 0];
        if (o.index >= kMaxShared || r.kind == SemKind::Free) {
            memset(&o, 0, sizeof(o));
            continue;
        }
        o.next = uint16_t(r.firstOpener);
        r.firstOpener = i + 1;
        ++r.openers;
    }
    for (SemRecord &r : gSection->records)
        if (r.kind != SemKind::Free && r.shared && r.openers == 0)
            freeRecordLocked(r);
    while (gSection->openersHigh > 0 && !gSection->openers[gSection->openersHigh - 1].pid)
        --gSection->openersHigh;
    while (gSection->recordsHigh > 0 && gSection->records[gSection->recordsHigh - 1].kind == SemKind::Free)
        --gSection->recordsHigh;
}

Opener *openerOf(uint32_t index)
{
    uint32_t at = gLocal[index].opener;
    if (at && at <= kMaxOpeners) {
        Opener &o = gSection->openers[at - 1];
        if (o.pid == gProcess.pid && o.index == index && o.hostPid == gHostPid)
            return &o;
    }
    return nullptr;
}

Opener *freeOpener()
{
    for (uint32_t i = gSection->freeHint; i < kMaxOpeners; ++i)
        if (!gSection->openers[i].pid) {
            gSection->freeHint = i + 1;
            if (gSection->openersHigh < i + 1)
                gSection->openersHigh = i + 1;  // before the record is filled in
            return &gSection->openers[i];
        }
    return nullptr;
}

int findNamedLocked(const char *name)
{
    for (uint32_t i = 0; i < recordsHigh(); ++i) {
        SemRecord &r = gSection->records[i];
        if (r.kind != SemKind::Free && r.name[0] && strcmp(r.name, name) == 0)
            return int(i);
    }
    return -1;
}

// Adds one open of this process to a shared record.
APIRET addOpenLocked(uint32_t index)
{
    SemRecord &rec = gSection->records[index];
    Opener *o = openerOf(index);
    if (o) {
        if (o->opens >= kMaxOpens)
            return ERROR_TOO_MANY_OPENS;
        ++o->opens;
    } else {
        o = freeOpener();
        if (!o) {
            dropDeadOpenersLocked();
            o = freeOpener();
            if (!o)
                return ERROR_TOO_MANY_OPENS;
        }
        // The pid last: a record cut short by a kill stays free.
        *o = Opener{static_cast<uint16_t>(index), 0, 1, gHostPid, gSlot, uint16_t(rec.firstOpener), gHostStart};
        __atomic_store_n(&o->pid, static_cast<uint16_t>(gProcess.pid), __ATOMIC_RELEASE);
        rec.firstOpener = openerPosition(*o) + 1;
        ++rec.openers;
        gLocal[index].opener = rec.firstOpener;
        ++gOwnOpeners;
    }
    SharedLocal &l = gLocal[index];
    l.generation = rec.generation;
    __atomic_add_fetch(&l.opens, 1, __ATOMIC_RELEASE);
    return NO_ERROR;
}

void sweepDeadProcess(uint16_t deadPid)
{
    if (!gSection)
        return;
    SectionLock lock;
    for (Opener &o : usedOpeners())
        if (o.pid == deadPid && !openerAlive(o))
            dropOpenerLocked(o);
}

// The end of this process: its opens go, and the mutexes it owns report
// their owner's death.
void semaphoresProcessEnd()
{
    if (!gSection || !gProcess.pid || !__atomic_load_n(&gOwnOpeners, __ATOMIC_ACQUIRE))
        return;
    SectionLock lock;
    for (Opener &o : usedOpeners())
        if (o.pid == gProcess.pid && o.hostPid == gHostPid)
            dropOpenerLocked(o);
}

}  // namespace

void semaphoresStart()
{
    gHostPid = getpid();
    gHostStart = gProcess.slot ? gProcess.slot->hostStart : ownHostStartTime();
    gSlot = gProcess.slot ? slotIndex(*gProcess.slot) : uint16_t(kMaxProcesses);
    auto *section = static_cast<SemSection *>(instanceSection("semaphores", sizeof(SemSection)));
    if (section) {
        InstanceLock lock;
        if (!section->ready) {
            initRobustMutex(&section->lock);
            section->ready = 1;
        }
    }
    gSection = section;
    registerProcessSweeper(sweepDeadProcess);
    registerProcessEndRoutine(semaphoresProcessEnd);
}

int32_t selfHostPid() { return gHostPid; }
uint64_t selfHostStart() { return gHostStart; }

uint32_t semOwnerSelf()
{
    return static_cast<uint32_t>(gProcess.pid) << 16 | (os2CurrentTid() & 0xFFFF);
}

void markOwnerDied(SemRecord &rec)
{
    __atomic_store_n(&rec.word, kMutexOwnerDied, __ATOMIC_RELEASE);
    wakeWord(&rec.word, INT32_MAX, rec.shared);
}

bool ownerProcessGone(const SemRecord &rec)
{
    // The owner's pid comes with the lock; its host, once recorded, tells a
    // reused pid apart.
    uint32_t owner = __atomic_load_n(&rec.owner, __ATOMIC_ACQUIRE);
    int32_t host = __atomic_load_n(&rec.ownerHostPid, __ATOMIC_ACQUIRE);
    uint16_t pid = uint16_t(owner >> 16);
    if (owner == 0 || pid == gProcess.pid)
        return false;
    const ProcessSlot *s = slotByPid(pid);
    return !s || (host != 0 && s->hostPid != host) || !slotAlive(*s);
}

void semaphoresThreadEnded(uint16_t tid)
{
    uint32_t owner = static_cast<uint32_t>(gProcess.pid) << 16 | tid;
    auto ownedByThread = [&](const SemRecord &r) {
        return r.kind == SemKind::Mutex && r.owner == owner &&
               __atomic_load_n(&r.word, __ATOMIC_ACQUIRE) != kMutexFree;
    };
    {
        PrivateLock lock;
        for (uint32_t i = 1; i < gPrivateHigh; ++i)
            if (gPrivate[i].opens && ownedByThread(*gPrivate[i].rec))
                markOwnerDied(*gPrivate[i].rec);
    }
    if (gSection && __atomic_load_n(&gOwnOpeners, __ATOMIC_ACQUIRE)) {
        SectionLock lock;
        for (uint32_t i = 0; i < recordsHigh(); ++i)
            if (ownedByThread(gSection->records[i]))
                markOwnerDied(gSection->records[i]);
    }
}

APIRET resolveSemaphore(HSEM h, SemKind kind, SemRef *ref)
{
    if (isShared(h)) {
        uint32_t index = sharedIndex(h);
        if (!gSection || index >= kMaxShared)
            return ERROR_INVALID_HANDLE;
        SharedLocal &l = gLocal[index];
        SemRecord &rec = gSection->records[index];
        if (!__atomic_load_n(&l.opens, __ATOMIC_ACQUIRE) || l.generation != sharedGeneration(h) ||
            rec.kind != kind || rec.generation != sharedGeneration(h))
            return ERROR_INVALID_HANDLE;
        *ref = SemRef{&rec, &l.waiters, true};
        return NO_ERROR;
    }
    uint32_t index = h & 0xFFFF;
    if ((h & 0xFFFF0000) != kPrivateTag || index == 0 || index >= kMaxPrivate)
        return ERROR_INVALID_HANDLE;
    PrivateSlot &s = gPrivate[index];
    SemRecord *rec = __atomic_load_n(&s.rec, __ATOMIC_ACQUIRE);
    if (!__atomic_load_n(&s.opens, __ATOMIC_ACQUIRE) || !rec || rec->kind != kind)
        return ERROR_INVALID_HANDLE;
    *ref = SemRef{rec, &s.waiters, false};
    return NO_ERROR;
}

APIRET createSemaphore(PCSZ name, ULONG flags, SemKind kind, void (*init)(SemRecord &, uint32_t), uint32_t arg,
                       HSEM *handle)
{
    if (flags & ~ULONG(DC_SEM_SHARED))
        return ERROR_INVALID_PARAMETER;
    char normal[kMaxNameLength + 1] = "";
    if (name && !normalName(name, normal))
        return ERROR_INVALID_NAME;

    if (!name && !(flags & DC_SEM_SHARED)) {
        PrivateLock lock;
        uint32_t index = 1;
        while (index < kMaxPrivate && gPrivate[index].opens)
            ++index;
        if (index == kMaxPrivate)
            return ERROR_TOO_MANY_HANDLES;
        if (gPrivateHigh < index + 1)
            gPrivateHigh = index + 1;
        PrivateSlot &s = gPrivate[index];
        if (!s.rec) {
            s.rec = static_cast<SemRecord *>(calloc(1, sizeof(SemRecord)));
            if (!s.rec)
                return ERROR_NOT_ENOUGH_MEMORY;
        }
        uint32_t word = s.rec->word;
        memset(s.rec, 0, sizeof(SemRecord));
        s.rec->word = word + 1;
        init(*s.rec, arg);
        __atomic_store_n(&s.rec->kind, kind, __ATOMIC_RELEASE);
        s.waiters = 0;
        __atomic_store_n(&s.opens, 1, __ATOMIC_RELEASE);
        *handle = kPrivateTag | index;
        return NO_ERROR;
    }

    if (!gSection)
        return ERROR_TOO_MANY_SEMAPHORES;
    SectionLock lock;
    if (name) {
        int existing = findNamedLocked(normal);
        if (existing >= 0 && recordHeldLocked(uint32_t(existing)))
            return ERROR_DUPLICATE_NAME;
    }
    auto findFree = [] {
        for (uint32_t i = 0; i < kMaxShared; ++i)
            if (gSection->records[i].kind == SemKind::Free)
                return int(i);
        return -1;
    };
    int index = findFree();
    if (index < 0) {
        dropDeadOpenersLocked();
        index = findFree();
        if (index < 0)
            return ERROR_TOO_MANY_SEMAPHORES;
    }
    if (gSection->recordsHigh < uint32_t(index) + 1)
        gSection->recordsHigh = uint32_t(index) + 1;  // before the record is in use
    SemRecord &rec = gSection->records[index];
    uint32_t word = rec.word;
    auto generation = static_cast<uint16_t>((rec.generation + 1) & 0x7FFF);
    memset(&rec, 0, sizeof(rec));
    rec.word = word + 1;
    rec.shared = 1;
    rec.generation = generation;
    memcpy(rec.name, normal, sizeof(rec.name));
    init(rec, arg);
    rec.kind = kind;
    if (APIRET rc = addOpenLocked(uint32_t(index))) {
        rec.kind = SemKind::Free;
        rec.name[0] = 0;
        return rc;
    }
    *handle = sharedHandle(uint32_t(index), generation);
    return NO_ERROR;
}

APIRET openSemaphore(PCSZ name, SemKind kind, HSEM *handle)
{
    if (!name && !isShared(*handle)) {
        // A private semaphore of this process: one more open.
        PrivateLock lock;
        SemRef ref;
        if (APIRET rc = resolveSemaphore(*handle, kind, &ref))
            return rc;
        PrivateSlot &s = gPrivate[*handle & 0xFFFF];
        if (s.opens >= kMaxOpens)
            return ERROR_TOO_MANY_OPENS;
        ++s.opens;
        return NO_ERROR;
    }
    char normal[kMaxNameLength + 1];
    if (name && !normalName(name, normal))
        return ERROR_INVALID_NAME;
    if (!gSection)
        return name ? ERROR_SEM_NOT_FOUND : ERROR_INVALID_HANDLE;
    SectionLock lock;
    int index;
    if (name) {
        // A semaphore whose openers all ended without closing it is gone.
        index = findNamedLocked(normal);
        if (index >= 0 && !recordHeldLocked(uint32_t(index)))
            index = -1;
        if (index < 0 || gSection->records[index].kind != kind)
            return ERROR_SEM_NOT_FOUND;
    } else {
        index = int(sharedIndex(*handle));
        if (uint32_t(index) >= kMaxShared || gSection->records[index].kind != kind ||
            gSection->records[index].generation != sharedGeneration(*handle))
            return ERROR_INVALID_HANDLE;
    }
    if (APIRET rc = addOpenLocked(uint32_t(index)))
        return rc;
    *handle = sharedHandle(uint32_t(index), gSection->records[index].generation);
    return NO_ERROR;
}

APIRET closeSemaphore(HSEM h, SemKind kind, bool (*busy)(const SemRecord &, uint32_t waiters))
{
    if (!isShared(h)) {
        PrivateLock lock;
        SemRef ref;
        if (APIRET rc = resolveSemaphore(h, kind, &ref))
            return rc;
        PrivateSlot &s = gPrivate[h & 0xFFFF];
        if (busy(*ref.rec, __atomic_load_n(ref.waiters, __ATOMIC_ACQUIRE)))
            return ERROR_SEM_BUSY;
        if (--s.opens == 0) {
            ref.rec->kind = SemKind::Free;
            __atomic_add_fetch(&ref.rec->word, 1, __ATOMIC_RELEASE);
            wakeWord(&ref.rec->word, INT32_MAX, false);
        }
        return NO_ERROR;
    }
    if (!gSection)
        return ERROR_INVALID_HANDLE;
    SectionLock lock;
    SemRef ref;
    if (APIRET rc = resolveSemaphore(h, kind, &ref))
        return rc;
    if (busy(*ref.rec, __atomic_load_n(ref.waiters, __ATOMIC_ACQUIRE)))
        return ERROR_SEM_BUSY;
    uint32_t index = sharedIndex(h);
    __atomic_sub_fetch(&gLocal[index].opens, 1, __ATOMIC_RELEASE);
    if (Opener *o = openerOf(index)) {
        if (--o->opens == 0) {
            gLocal[index].opener = 0;
            removeOpenerLocked(*o);
        }
    }
    return NO_ERROR;
}

}  // namespace os2
