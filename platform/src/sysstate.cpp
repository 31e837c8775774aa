// DosQuerySysState: the processes of the instance and their threads.
//
// The process table gives the processes; the host gives each thread's
// state and times. The threads of the calling process carry their OS/2
// ids; another process's threads are numbered in the host's order, its
// first (main) thread being 1. A host thread that is running or waiting
// for a processor is QS_THREAD_RUNNING, any other QS_THREAD_BLOCKED.
#include <dirent.h>
#include <fcntl.h>
#include <os2/errors.h>
#include <os2/sysstate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "async_events.h"
#include "exception_dispatch.h"
#include "instance.h"
#include "layout.h"
#include "processstate.h"
#include "thread_state.h"

namespace os2 {

namespace {

constexpr ULONG kRegularPriority = 0x200;   // PRTYC_REGULAR, level 0

struct ProcessEntry {
    uint16_t pid;
    uint16_t ppid;
    uint32_t session;
    pid_t    hostPid;
};

// Where the records go: each append is checked against the end.
class RecordWriter {
public:
    RecordWriter(char *buf, size_t cb) : p_(buf), end_(buf + cb) {}
    template <typename T>
    T *take()
    {
        if (size_t(end_ - p_) < sizeof(T)) {
            overflow_ = true;
            return nullptr;
        }
        T *rec = reinterpret_cast<T *>(p_);
        memset(rec, 0, sizeof(T));
        p_ += sizeof(T);
        return rec;
    }
    template <typename T>
    T *here() const
    {
        return reinterpret_cast<T *>(p_);
    }
    bool overflow() const { return overflow_; }

private:
    char *p_;
    char *end_;
    bool overflow_ = false;
};

// The state letter and the times of a host thread, from its stat file.
bool readThreadStat(const char *path, QSTREC *rec)
{
    char buf[512];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0)
        return false;
    buf[n] = 0;
    // The command name may hold blanks and parentheses: fields resume after the last ')'.
    const char *p = strrchr(buf, ')');
    if (!p || !p[1] || !p[2])
        return false;
    p += 2;
    rec->state = *p == 'R' ? QS_THREAD_RUNNING : QS_THREAD_BLOCKED;
    // Fields 14 and 15 are the user and system times in clock ticks.
    for (int field = 3; field < 14 && *p; ++p)
        if (*p == ' ')
            ++field;
    char *next;
    unsigned long long user = strtoull(p, &next, 10), sys = strtoull(next, nullptr, 10);
    static const long s_hz = sysconf(_SC_CLK_TCK) > 0 ? sysconf(_SC_CLK_TCK) : 100;
    rec->usertime = ULONG(user * 1000 / s_hz);
    rec->systime = ULONG(sys * 1000 / s_hz);
    return true;
}

void fillThread(QSTREC *rec, uint16_t tid, pid_t hostPid, pid_t hostTid, ULONG priority)
{
    rec->RecType = QS_THREAD_REC;
    rec->tid = tid;
    rec->slot = uint16_t(hostTid);
    rec->priority = priority;
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/task/%d/stat", int(hostPid), int(hostTid));
    // A thread that has no host thread yet is about to run.
    if (hostTid <= 0 || !readThreadStat(path, rec))
        rec->state = QS_THREAD_READY;
}

// The threads of the calling process, by their ids.
unsigned ownThreads(RecordWriter &out, bool fRecords)
{
    static ThreadListing s_list[kMaxThreads];
    static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&s_lock);
    size_t n = listThreads(s_list, kMaxThreads);
    if (fRecords)
        for (size_t i = 0; i < n; ++i)
            if (QSTREC *rec = out.take<QSTREC>())
                fillThread(rec, s_list[i].tid, gProcess.slot->hostPid, s_list[i].hostTid, s_list[i].priority);
    pthread_mutex_unlock(&s_lock);
    return unsigned(n);
}

// The threads of another process, in the host's order.
unsigned otherThreads(RecordWriter &out, pid_t hostPid, bool fRecords)
{
    char path[48];
    snprintf(path, sizeof(path), "/proc/%d/task", int(hostPid));
    DIR *d = opendir(path);
    if (!d)
        return 0;
    // The host lists the main thread first and the others in the order they came.
    unsigned n = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        ++n;
        if (fRecords)
            if (QSTREC *rec = out.take<QSTREC>())
                fillThread(rec, uint16_t(n), hostPid, pid_t(atoi(e->d_name)), kRegularPriority);
    }
    closedir(d);
    return n;
}

// The live processes of the instance (all, or the one of pid).
size_t liveProcesses(ProcessEntry *list, uint32_t pid)
{
    size_t n = 0;
    InstanceLock lock;
    for (const ProcessSlot &s : instance().procs) {
        if (s.state != SlotState::Running || (pid && s.pid != pid) || !slotAlive(s))
            continue;
        list[n++] = ProcessEntry{s.pid, s.ppid, s.sessionId, s.hostPid};
    }
    return n;
}

}  // namespace

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosQuerySysState(ULONG EntityList, ULONG EntityLevel, PID pid, TID tid, PVOID pDataBuf,
                                        ULONG cbBuf)
{
    PlatformCall call;
    if (!(EntityList & QS_PROCESS) || (EntityList & ~QS_SUPPORTED) || EntityLevel != 0 || tid != 0 || pid > 0xFFFF)
        return ERROR_INVALID_PARAMETER;
    if (!pDataBuf || !probeWrite(pDataBuf, cbBuf))
        return ERROR_INVALID_ADDRESS;
    const bool fThreads = EntityList & QS_THREAD;

    static ProcessEntry s_procs[kMaxProcesses];
    static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&s_lock);
    size_t cProcs = liveProcesses(s_procs, pid);

    RecordWriter out(static_cast<char *>(pDataBuf), cbBuf);
    QSPTRREC *ptr = out.take<QSPTRREC>();
    QSGREC *global = out.take<QSGREC>();
    ULONG cThreads = 0;
    for (size_t i = 0; i < cProcs && !out.overflow(); ++i) {
        const ProcessEntry &e = s_procs[i];
        QSPREC *proc = out.take<QSPREC>();
        if (!proc)
            break;
        proc->RecType = QS_PROCESS_REC;
        proc->pid = e.pid;
        proc->ppid = e.ppid;
        proc->type = PT_WINDOWABLEVIO;
        proc->sgid = e.session;
        proc->hMte = uint16_t(kExecutableModuleHandle);
        proc->pThrdRec = fThreads ? out.here<QSTREC>() : nullptr;
        unsigned c = e.pid == gProcess.pid ? ownThreads(out, fThreads) : otherThreads(out, e.hostPid, fThreads);
        proc->cTCB = uint16_t(c);
        cThreads += c;
    }
    pthread_mutex_unlock(&s_lock);
    if (pid && cProcs == 0)
        return ERROR_INVALID_PROCID;
    QSPREC *end = out.overflow() ? nullptr : out.take<QSPREC>();
    if (!end)
        return ERROR_BUFFER_OVERFLOW;
    ptr->pGlobalRec = global;
    ptr->pProcRec = reinterpret_cast<QSPREC *>(global + 1);
    global->cThrds = cThreads;
    end->RecType = QS_END;
    return NO_ERROR;
}

}  // extern "C"
