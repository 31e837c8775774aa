// The start of the platform in every process: the process block, the main
// thread's TIB, the information segments and the process's record in the
// machine instance.
#include <errno.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arena.h"
#include "async_events.h"
#include "hostutil.h"
#include "instance.h"
#include "commandline.h"
#include "current_dirs.h"
#include "launch.h"
#include "layout.h"
#include "paths.h"
#include "processstate.h"
#include "signals.h"

namespace os2 {

ProcessState gProcess;

void initInformationSegments(uint32_t sessionId);

namespace {

// What a starter left in the start block, or what the host gave.
struct StartInfo {
    uint16_t    pid = 0, ppid = 0;
    const char *args = nullptr;
    size_t      cbArgs = 0;
    const char *env = nullptr;
    size_t      cbEnv = 0;
    char        exeOs2Path[260] = {};
    char       *storage = nullptr;  // host memory holding what was read
};

// Runtime programs must run with the fixed address-space layout; a process
// started without it is started again with it.
void ensureFixedLayout(char **argv, char **envp)
{
    const unsigned long want = ADDR_NO_RANDOMIZE | ADDR_COMPAT_LAYOUT;
    int pers = personality(0xFFFFFFFF);
    if (pers == -1 || (static_cast<unsigned long>(pers) & want) == want)
        return;
    if (personality(static_cast<unsigned long>(pers) | want) == -1)
        return;
    execve("/proc/self/exe", argv, envp);
    // Staying in the random layout is better than not running at all.
}

bool readStartBlock(StartInfo &si)
{
    struct stat st;
    if (fstat(kStartBlockFd, &st) != 0)
        return false;
    StartBlockHeader h;
    bool ok = st.st_size >= off_t(sizeof(h)) && pread(kStartBlockFd, &h, sizeof(h), 0) == ssize_t(sizeof(h)) &&
              h.magic == kStartBlockMagic && h.size == sizeof(h) + h.cbArgs + h.cbEnv && off_t(h.size) <= st.st_size &&
              h.cbArgs >= 2 && h.cbEnv >= 1;
    if (ok) {
        si.storage = static_cast<char *>(malloc(h.cbArgs + h.cbEnv));
        ok = si.storage && pread(kStartBlockFd, si.storage, h.cbArgs + h.cbEnv, sizeof(h)) == ssize_t(h.cbArgs + h.cbEnv);
    }
    if (!ok) {
        free(si.storage);
        si.storage = nullptr;
        return false;
    }
    close(kStartBlockFd);
    close(kExeImageFd);
    si.pid = h.pid;
    si.ppid = h.ppid;
    si.args = si.storage;
    si.cbArgs = h.cbArgs;
    si.env = si.storage + h.cbArgs;
    si.cbEnv = h.cbEnv;
    memcpy(si.exeOs2Path, h.exeOs2Path, sizeof(si.exeOs2Path));
    si.exeOs2Path[sizeof(si.exeOs2Path) - 1] = 0;
    return true;
}

// A process started by the host: its command line is composed from the host
// arguments the way a command shell passes them, and its environment is the
// host's.
void composeFromHost(StartInfo &si, int argc, char **argv, char **envp)
{
    size_t cbArgs = composedCommandLineLength(argc, argv);
    size_t cbEnv = 1;
    for (char **e = envp; e && *e; ++e)
        cbEnv += strlen(*e) + 1;
    si.storage = static_cast<char *>(malloc(cbArgs + cbEnv));
    if (!si.storage)
        fatal("out of memory at start-up");
    composeCommandLine(argc, argv, si.storage);
    char *p = si.storage + cbArgs;
    for (char **e = envp; e && *e; ++e) {
        size_t n = strlen(*e) + 1;
        memcpy(p, *e, n);
        p += n;
    }
    *p = 0;
    si.args = si.storage;
    si.cbArgs = cbArgs;
    si.env = si.storage + cbArgs;
    si.cbEnv = cbEnv;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        exe[n] = 0;
        hostToOs2Path(exe, si.exeOs2Path, sizeof(si.exeOs2Path));
    }
}

void *mapFixed(uintptr_t addr, size_t size, int prot)
{
    void *p = mmap(reinterpret_cast<void *>(addr), size, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != reinterpret_cast<void *>(addr))
        fatal("cannot map %#lx bytes at %#lx: %s", static_cast<unsigned long>(size),
              static_cast<unsigned long>(addr), strerror(errno));
    return p;
}

// The main thread's stack: from the top of the host's mapping of it down by
// the stack limit, short of the mapping below, as the host's thread
// library reports it; found by the kernel's query of the maps file, and
// by the thread library where the query or a finite limit is missing.
void mainThreadStack(void **stackLow, size_t *stackSize)
{
    int local = 0;
    uintptr_t here = reinterpret_cast<uintptr_t>(&local);
    struct rlimit rl;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    uint64_t lo, hi;
    ULONG flags;
    if (fd >= 0 && getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        queryHostMapping(fd, here, &lo, &hi, &flags) == 1 && lo <= here) {
        uint64_t size = uint64_t(rl.rlim_cur) & ~uint64_t(kPageSize - 1);
        uint64_t bottom = hi > size ? hi - size : 0;
        uint64_t at = bottom, below = 0, mlo, mhi;
        int found;
        while ((found = queryHostMapping(fd, at, &mlo, &mhi, &flags)) == 1 && mlo < lo) {
            below = mhi;
            at = mhi;
        }
        if (found == 1) {
            close(fd);
            if (below > bottom)
                bottom = below;
            *stackLow = reinterpret_cast<void *>(uintptr_t(bottom));
            *stackSize = size_t(hi - bottom);
            return;
        }
    }
    if (fd >= 0)
        close(fd);
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, stackLow, stackSize);
        pthread_attr_destroy(&attr);
    }
}

void buildProcessBlock(const StartInfo &si)
{
    size_t size = (kBlocksOffset + si.cbArgs + si.cbEnv + kObjectGranularity - 1) & ~(kObjectGranularity - 1);
    char *block = static_cast<char *>(mapFixed(kProcessBlockAddress, size, PROT_READ | PROT_WRITE));
    gProcess.processBlockSize = size;
    char *cmd = block + kBlocksOffset;
    char *env = cmd + si.cbArgs;
    memcpy(cmd, si.args, si.cbArgs);
    memcpy(env, si.env, si.cbEnv);

    auto *pib = reinterpret_cast<PIB *>(block + kPibOffset);
    pib->pib_ulpid = gProcess.pid;
    pib->pib_ulppid = gProcess.ppid;
    pib->pib_hmte = kExecutableModuleHandle;
    pib->pib_pchcmd = cmd;
    pib->pib_pchenv = env;
    pib->pib_flstatus = 0;
    pib->pib_ultype = PT_WINDOWABLEVIO;
    gProcess.pib = pib;

    auto *tb = reinterpret_cast<ThreadBlock *>(block);
    void *stackLow = nullptr;
    size_t stackSize = 0;
    mainThreadStack(&stackLow, &stackSize);
    tb->tib.tib_pexchain = reinterpret_cast<PVOID>(0xFFFFFFFF);
    tb->tib.tib_pstack = stackLow;
    tb->tib.tib_pstacklimit = static_cast<char *>(stackLow) + stackSize;
    tb->tib.tib_ptib2 = &tb->tib2;
    tb->tib.tib_version = 20;
    tb->tib.tib_ordinal = 1;
    tb->tib2.tib2_ultid = 1;
    tb->tib2.tib2_ulpri = 0x0200;
    tb->tib2.tib2_version = 20;
    tb->hostTid = gettid();
    tOwnsThreadBlock = true;
    tb->hostThread = reinterpret_cast<void *>(pthread_self());
    gProcess.mainThread = tb;
}

}  // namespace

void platformStart(int argc, char **argv, char **envp)
{
    ensureFixedLayout(argv, envp);

    // OS/2 has no broken-pipe signal: writes report ERROR_BROKEN_PIPE.
    signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    StartInfo si;
    bool started = readStartBlock(si);
    if (!started)
        composeFromHost(si, argc, argv, envp);

    uint32_t sessionId = 0;
    {
        InstanceLock lock;
        InstanceHeader &h = instance();
        ProcessSlot *slot = started ? slotByPid(si.pid) : nullptr;
        if (!slot) {
            // Started from the host: a process of its own, in a session of its own,
            // the child of a runtime process only if the host parent is one.
            ProcessSlot *parent = slotByHostPid(getppid());
            uint16_t ppid = parent && parent->state == SlotState::Running ? parent->pid : 0;
            slot = allocateSlot(ppid);
            if (!slot)
                fatal("the process table of instance %s is full", instanceKey());
            slot->sessionId = parent ? parent->sessionId : h.nextSession++;
        }
        takeSlotOver(*slot);
        slot->state = SlotState::Running;
        gProcess.pid = slot->pid;
        gProcess.ppid = slot->ppid;
        gProcess.slot = slot;
        sessionId = slot->sessionId;
    }
    currentDirsStart(started);
    snprintf(gProcess.exeOs2Path, sizeof(gProcess.exeOs2Path), "%s", si.exeOs2Path);
    if (resolveHostPath(gProcess.exeOs2Path, gProcess.exeHostPath, sizeof(gProcess.exeHostPath)) != NO_ERROR)
        gProcess.exeHostPath[0] = 0;

    buildProcessBlock(si);
    free(si.storage);
    mapFixed(kGlobalInfoAddress, kObjectGranularity, PROT_READ | PROT_WRITE);
    mapFixed(kLocalInfoAddress, kObjectGranularity, PROT_READ | PROT_WRITE);
    initInformationSegments(sessionId);
    arenaStart();
    bindThreadBlock(gProcess.mainThread);
    installProcessSignals();
    processEndStart();
    threadServicesStart();
    installPrioritySignal();
    {
        // What processes that died without ending left in the services goes
        // before this one uses them.
        InstanceLock lock;
        sweepDeadProcessesLocked();
    }
    gProcess.ready = 1;
}

}  // namespace os2
