// The instance's table of socket numbers and their holders (sockets.h).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "instance.h"
#include "layout.h"
#include "socket_errors.h"
#include "sockets.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_getfd
#define SYS_pidfd_getfd 438
#endif

namespace os2 {

namespace {

constexpr uint32_t kNonBlocking = 1;

struct SocketRecord {
    uint32_t gen;       // odd while the number is a live socket
    uint32_t flags;     // kNonBlocking
    uint64_t inode;     // of the host socket: a duplicate taken from a holder is checked against it
};

// A process's host descriptor for a socket. number 0: a free entry.
struct HolderRecord {
    uint32_t number;    // written last
    uint32_t gen;       // the generation the descriptor belongs to
    int32_t  fd;        // in the holder
    int32_t  hostPid;
    uint64_t hostStart; // tells a reused host pid apart
    uint32_t donor;     // let go with removesocketfromlist, kept until another process holds it
    uint32_t reserved;
};

constexpr uint32_t kHolderRoom = 16384;

struct SocketSection {
    uint32_t     ready;
    uint32_t     hidden;        // bit 0 TCPIP32, bit 1 SO32DLL
    uint32_t     last;          // the number handed out last (round-robin)
    uint32_t     holdersUsed;   // entries ever used; the rest of the table is untouched
    SocketRecord sockets[kMaxSocket + 1];
    HolderRecord holders[kHolderRoom];
};

// This process's descriptor of each number, for the generation it took.
struct LocalSocket {
    uint32_t gen;       // 0: none
    int32_t  fd;
    uint32_t donor;
};

SocketSection *gSection;
LocalSocket gLocal[kMaxSocket + 1];
int gSelfPid;
uint64_t gSelfStart;
int gPrivateBase;
unsigned gDonors;   // local entries kept as donors

uint32_t hiddenFromEnvironment()
{
    const char *v = getenv("OS2_NO_TCPIP");
    if (!v || !*v || strcmp(v, "0") == 0)
        return 0;
    if (strcmp(v, "1") == 0)
        return 3;
    uint32_t bits = 0;
    if (strcasestr(v, "TCPIP32"))
        bits |= 1;
    if (strcasestr(v, "SO32DLL"))
        bits |= 2;
    return bits;
}

// Another process (or a process of ours that holds the socket at another
// descriptor) may take duplicates of this process's sockets: where Yama
// restricts ptrace to descendants, a parent could not take its child's.
void allowFetchers()
{
    int fd = open("/proc/sys/kernel/yama/ptrace_scope", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char c = 0;
    ssize_t n = read(fd, &c, 1);
    close(fd);
    if (n == 1 && c == '1')
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
}

SocketSection *section()
{
    if (__builtin_expect(gSection != nullptr, 1))
        return gSection;
    auto *s = static_cast<SocketSection *>(instanceSection("sockets", sizeof(SocketSection)));
    if (!s)
        return nullptr;
    {
        InstanceLock lock;
        if (!s->ready) {
            s->hidden = hiddenFromEnvironment();
            s->ready = 1;
        }
    }
    gSelfPid = getpid();
    gSelfStart = ownHostStartTime();
    // Socket descriptors go above the program's range and the platform's
    // fixed descriptors, where the limit allows.
    struct rlimit rl;
    gPrivateBase = kPlatformFdBase + 64;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rlim_t want = rlim_t(kFdLimit) + kMaxSocket + 1;
        if (rl.rlim_cur < want && rl.rlim_max > rl.rlim_cur) {
            rl.rlim_cur = rl.rlim_max == RLIM_INFINITY || rl.rlim_max > want ? want : rl.rlim_max;
            setrlimit(RLIMIT_NOFILE, &rl);
        }
        if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur >= rlim_t(kFdLimit) + 256)
            gPrivateBase = kFdLimit;
    }
    allowFetchers();
    __atomic_store_n(&gSection, s, __ATOMIC_RELEASE);
    return s;
}

bool validNumber(int s) { return s >= 1 && s <= kMaxSocket; }

// Moves a descriptor into the private range, close-on-exec.
int privateDescriptor(int fd)
{
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, gPrivateBase);
    close(fd);
    return moved;
}

bool holderLive(const HolderRecord &h) { return hostProcessLive(h.hostPid, h.hostStart); }

// An entry for the live generation of its number.
bool holderCurrent(const SocketSection &sec, const HolderRecord &h)
{
    return h.number && h.gen == __atomic_load_n(&sec.sockets[h.number].gen, __ATOMIC_ACQUIRE);
}

HolderRecord *ownHolder(SocketSection &sec, int s, uint32_t gen)
{
    for (uint32_t i = 0; i < sec.holdersUsed; ++i) {
        HolderRecord &h = sec.holders[i];
        if (h.number == uint32_t(s) && h.gen == gen && h.hostPid == gSelfPid && h.hostStart == gSelfStart)
            return &h;
    }
    return nullptr;
}

void dropHolder(HolderRecord *h)
{
    if (h)
        __atomic_store_n(&h->number, 0, __ATOMIC_RELEASE);
}

// Records this process as a holder: false when the table is full.
bool addHolder(SocketSection &sec, int s, uint32_t gen, int fd)
{
    HolderRecord *slot = nullptr;
    for (uint32_t i = 0; i < sec.holdersUsed && !slot; ++i)
        if (!sec.holders[i].number)
            slot = &sec.holders[i];
    // Entries of dead processes and of ended sockets are free as well: all
    // of them are cleared at once, so the next additions find room at once.
    if (!slot) {
        for (uint32_t i = 0; i < sec.holdersUsed; ++i) {
            HolderRecord &h = sec.holders[i];
            if (!holderCurrent(sec, h) || !holderLive(h)) {
                dropHolder(&h);
                if (!slot)
                    slot = &h;
            }
        }
    }
    if (!slot) {
        if (sec.holdersUsed == kHolderRoom)
            return false;
        slot = &sec.holders[sec.holdersUsed];
        __atomic_store_n(&sec.holdersUsed, sec.holdersUsed + 1, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&slot->number, 0, __ATOMIC_RELEASE);
    slot->gen = gen;
    slot->fd = fd;
    slot->hostPid = gSelfPid;
    slot->hostStart = gSelfStart;
    slot->donor = 0;
    __atomic_store_n(&slot->number, uint32_t(s), __ATOMIC_RELEASE);
    return true;
}

// Whether a live process other than this one holds the generation.
bool otherHolder(const SocketSection &sec, int s, uint32_t gen)
{
    for (uint32_t i = 0; i < sec.holdersUsed; ++i) {
        const HolderRecord &h = sec.holders[i];
        if (h.number == uint32_t(s) && h.gen == gen && !(h.hostPid == gSelfPid && h.hostStart == gSelfStart) &&
            holderLive(h))
            return true;
    }
    return false;
}

bool anyHolder(const SocketSection &sec, int s, uint32_t gen)
{
    for (uint32_t i = 0; i < sec.holdersUsed; ++i) {
        const HolderRecord &h = sec.holders[i];
        if (h.number == uint32_t(s) && h.gen == gen && holderLive(h))
            return true;
    }
    return false;
}

void forgetLocal(int s)
{
    LocalSocket &l = gLocal[s];
    if (l.gen) {
        close(l.fd);
        if (l.donor)
            --gDonors;
    }
    l = LocalSocket{};
}

// Donors whose socket another process took over, and descriptors of
// generations that ended, close here (called with the instance lock).
void settleLocal(SocketSection &sec, int s)
{
    LocalSocket &l = gLocal[s];
    if (!l.gen)
        return;
    uint32_t gen = __atomic_load_n(&sec.sockets[s].gen, __ATOMIC_ACQUIRE);
    if (l.gen != gen) {
        dropHolder(ownHolder(sec, s, l.gen));
        forgetLocal(s);
    } else if (l.donor && !ownHolder(sec, s, gen)) {
        forgetLocal(s);
    }
}

void settleDonors(SocketSection &sec)
{
    if (!gDonors)
        return;
    for (int s = 1; s <= kMaxSocket && gDonors; ++s)
        if (gLocal[s].donor)
            settleLocal(sec, s);
}

// Takes a duplicate of socket s from a live holder (instance lock held).
int fetchFromHolder(SocketSection &sec, int s, uint32_t gen, int *err)
{
    for (uint32_t i = 0; i < sec.holdersUsed; ++i) {
        HolderRecord &h = sec.holders[i];
        if (h.number != uint32_t(s) || h.gen != gen || h.hostPid == gSelfPid)
            continue;
        if (!holderLive(h)) {
            dropHolder(&h);
            continue;
        }
        int pidfd = int(syscall(SYS_pidfd_open, h.hostPid, 0));
        if (pidfd < 0) {
            if (errno == ESRCH)
                dropHolder(&h);
            continue;
        }
        int fd = int(syscall(SYS_pidfd_getfd, pidfd, h.fd, 0));
        int getErr = errno;
        close(pidfd);
        if (fd < 0) {
            if (getErr == EPERM || getErr == EACCES)
                *err = socketErrnoFromHost(getErr);
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || uint64_t(st.st_ino) != sec.sockets[s].inode) {
            close(fd);  // the holder's descriptor is something else by now
            continue;
        }
        fd = privateDescriptor(fd);
        if (fd < 0 || !addHolder(sec, s, gen, fd)) {
            if (fd >= 0)
                close(fd);
            *err = kSysENOBUFS;
            return -1;
        }
        // Donors let go once another process holds the socket.
        for (uint32_t j = 0; j < sec.holdersUsed; ++j)
            if (sec.holders[j].number == uint32_t(s) && sec.holders[j].gen == gen && sec.holders[j].donor)
                dropHolder(&sec.holders[j]);
        gLocal[s] = LocalSocket{gen, fd, 0};
        return fd;
    }
    return -1;
}

// The slow path of socketDescriptor, with the instance lock held.
int descriptorLocked(SocketSection &sec, int s, int *err)
{
    settleDonors(sec);
    settleLocal(sec, s);
    uint32_t gen = __atomic_load_n(&sec.sockets[s].gen, __ATOMIC_ACQUIRE);
    if (!(gen & 1)) {
        *err = kSysENOTSOCK;
        return -1;
    }
    LocalSocket &l = gLocal[s];
    if (l.gen == gen) {
        if (l.donor) {  // used again: a holder once more
            if (HolderRecord *h = ownHolder(sec, s, gen))
                h->donor = 0;
            l.donor = 0;
            --gDonors;
        }
        return l.fd;
    }
    int fetchErr = 0;
    int fd = fetchFromHolder(sec, s, gen, &fetchErr);
    if (fd >= 0)
        return fd;
    if (fetchErr) {
        *err = fetchErr;
        return -1;
    }
    // Nobody holds it any more: the number is free.
    if (!anyHolder(sec, s, gen))
        __atomic_store_n(&sec.sockets[s].gen, gen + 1, __ATOMIC_RELEASE);
    *err = kSysENOTSOCK;
    return -1;
}

}  // namespace

int socketAdopt(int hostFd, int *err)
{
    SocketSection *sec = section();
    struct stat st;
    if (!sec || fstat(hostFd, &st) != 0) {
        close(hostFd);
        *err = kSysENOBUFS;
        return -1;
    }
    fcntl(hostFd, F_SETFL, fcntl(hostFd, F_GETFL) | O_NONBLOCK);
    int fd = privateDescriptor(hostFd);
    if (fd < 0) {
        *err = socketErrnoFromHost(errno);
        return -1;
    }
    InstanceLock lock;
    settleDonors(*sec);
    // Round-robin from the last number handed out: a number comes back only
    // after all the others.
    uint32_t s = sec->last;
    for (int tries = 0; tries < kMaxSocket; ++tries) {
        s = s >= uint32_t(kMaxSocket) ? 1 : s + 1;
        SocketRecord &r = sec->sockets[s];
        uint32_t gen = __atomic_load_n(&r.gen, __ATOMIC_ACQUIRE);
        if ((gen & 1) && anyHolder(*sec, int(s), gen))
            continue;
        settleLocal(*sec, int(s));
        uint32_t next = (gen & 1) ? gen + 2 : gen + 1;
        r.flags = 0;
        r.inode = uint64_t(st.st_ino);
        __atomic_store_n(&r.gen, next, __ATOMIC_RELEASE);
        __atomic_store_n(&sec->last, s, __ATOMIC_RELEASE);
        if (!addHolder(*sec, int(s), next, fd)) {
            __atomic_store_n(&r.gen, next + 1, __ATOMIC_RELEASE);
            close(fd);
            *err = kSysENOBUFS;
            return -1;
        }
        gLocal[s] = LocalSocket{next, fd, 0};
        return int(s);
    }
    close(fd);
    *err = kSysENOBUFS;
    return -1;
}

HostProcess thisHostProcess()
{
    section();
    return HostProcess{gSelfPid, gSelfStart};
}

bool hostProcessLive(int32_t pid, uint64_t start)
{
    if (pid == gSelfPid && gSelfPid)
        return start == gSelfStart;
    char state = 0;
    uint64_t now = hostStartTime(pid, &state);
    return now != 0 && now == start && state != 'Z' && state != 'X';
}

int privateSocketDescriptor(int fd)
{
    if (!section()) {
        close(fd);
        return -1;
    }
    return privateDescriptor(fd);
}

int socketDescriptor(int s, int *err)
{
    if (!validNumber(s)) {
        *err = kSysENOTSOCK;
        return -1;
    }
    SocketSection *sec = section();
    if (!sec) {
        *err = kSysENOBUFS;
        return -1;
    }
    const LocalSocket &l = gLocal[s];
    if (l.gen && !l.donor && l.gen == __atomic_load_n(&sec->sockets[s].gen, __ATOMIC_ACQUIRE))
        return l.fd;
    InstanceLock lock;
    return descriptorLocked(*sec, s, err);
}

int socketClose(int s, int *err)
{
    if (!validNumber(s) || !section()) {
        *err = kSysENOTSOCK;
        return -1;
    }
    SocketSection &sec = *gSection;
    InstanceLock lock;
    int fd = descriptorLocked(sec, s, err);
    if (fd < 0)
        return -1;
    // Shut down for every holder: other processes, and donors that have not
    // noticed yet that they let go, may keep descriptors of it a while.
    uint32_t gen = sec.sockets[s].gen;
    shutdown(fd, SHUT_RDWR);
    __atomic_store_n(&sec.sockets[s].gen, gen + 1, __ATOMIC_RELEASE);
    dropHolder(ownHolder(sec, s, gen));
    forgetLocal(s);
    return 0;
}

int socketHold(int s, int *err)
{
    return socketDescriptor(s, err) < 0 ? 0 : 1;
}

int socketLetGo(int s, int *err)
{
    if (!validNumber(s) || !section()) {
        *err = kSysENOTSOCK;
        return 0;
    }
    SocketSection &sec = *gSection;
    InstanceLock lock;
    settleLocal(sec, s);
    uint32_t gen = __atomic_load_n(&sec.sockets[s].gen, __ATOMIC_ACQUIRE);
    if (!(gen & 1) || !anyHolder(sec, s, gen)) {
        *err = kSysENOTSOCK;
        return 0;
    }
    LocalSocket &l = gLocal[s];
    if (l.gen != gen || l.donor)
        return 1;  // nothing of this process to let go
    HolderRecord *own = ownHolder(sec, s, gen);
    if (otherHolder(sec, s, gen) || !own) {
        dropHolder(own);
        forgetLocal(s);
    } else {
        // The only holder: the descriptor stays for the process that takes
        // the socket over (a child that has not fetched it yet).
        own->donor = 1;
        l.donor = 1;
        ++gDonors;
    }
    return 1;
}

bool socketNonBlocking(int s)
{
    return validNumber(s) && section() && (__atomic_load_n(&gSection->sockets[s].flags, __ATOMIC_ACQUIRE) & kNonBlocking);
}

void socketSetNonBlocking(int s, bool on)
{
    if (!validNumber(s) || !section())
        return;
    if (on)
        __atomic_fetch_or(&gSection->sockets[s].flags, kNonBlocking, __ATOMIC_ACQ_REL);
    else
        __atomic_fetch_and(&gSection->sockets[s].flags, ~kNonBlocking, __ATOMIC_ACQ_REL);
}

bool tcpipModuleHidden(int stack)
{
    SocketSection *sec = section();
    return sec && (sec->hidden & (1u << stack));
}

}  // namespace os2
