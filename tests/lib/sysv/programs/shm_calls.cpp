// SysV shared memory in a program of the runtime, chosen by the first
// word of the command tail; results are "key=hex" lines.
//   segs     sizes, limits, the attach-address table, the attachments of
//            one process, removal while attached, IPC_INFO and SHM_INFO
//   fork     a forked child reads the parent's segment and counts as one
//            more attachment until it ends
//   keep K   makes segment key K, writes to it, detaches, says "ready"
//            and waits for a byte on standard input
//   plain    makes a segment of its own and ends
//   read K   attaches segment key K and reports what it holds
//   rdonly K attaches segment key K read-only, reads it, and writes to it
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/sysv_shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

void *const kFailed = reinterpret_cast<void *>(-1);

ULONG err(int rc)
{
    return rc < 0 ? ULONG(errno) : 0;
}

ULONG errAt(void *pv)
{
    return pv == kFailed ? ULONG(errno) : 0;
}

unsigned attachments(int id)
{
    struct shmid_ds ds;
    return shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_nattch : ~0U;
}

key_t keyArgument() { return key_t(parseNumber(commandArgument())); }

void waitForByte()
{
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
}

void segs()
{
    outKey("size_0", err(shmget(0x51, 0, IPC_CREAT | 0600)));
    int one = shmget(0x51, 1, IPC_CREAT | 0600);
    struct shmid_ds ds;
    shmctl(one, IPC_STAT, &ds);
    outKey("size_1", ds.shm_segsz);
    outKey("too_big", err(shmget(IPC_PRIVATE, 32 * 1024 * 1024 + 1, 0600)));
    int all = shmget(IPC_PRIVATE, 32 * 1024 * 1024 - 4096, 0600);
    outKey("most_pages", all >= 0);
    outKey("over_pages", err(shmget(IPC_PRIVATE, 4096, 0600)));
    shmctl(all, IPC_RMID, nullptr);
    // Attach addresses: the base only.
    char *base = static_cast<char *>(shmat(one, nullptr, 0));
    outKey("at_null", base == ds.shm_internal);
    outKey("base_aligned", (ULONG(base) & 0xFFFF) == 0);
    outKey("at_rnd", shmat(one, base + 0x1234, SHM_RND) == base);
    outKey("at_unaligned", errAt(shmat(one, base + 0x1234, 0)));
    outKey("at_other", errAt(shmat(one, base + 0x10000, 0)));
    // Two attachments so far; the map holds 128.
    int made = 2;
    while (shmat(one, nullptr, 0) != kFailed)
        ++made;
    outKey("attached", ULONG(made));
    outKey("at_full", ULONG(errno));
    outKey("nattch", attachments(one));
    for (int i = 0; i < made - 1; ++i)
        shmdt(base);
    outKey("dt_unknown", err(shmdt(base + 4096)));
    // Removed while attached: usable, not attachable, its key free again.
    base[0] = 0x5A;
    outKey("rmid", ULONG(shmctl(one, IPC_RMID, nullptr)));
    outKey("still_there", base[0]);
    outKey("at_removed", errAt(shmat(one, nullptr, 0)));
    int fresh = shmget(0x51, 1, IPC_CREAT | IPC_EXCL | 0600);
    outKey("key_reused", fresh >= 0 && fresh != one);
    outKey("dt_last", ULONG(shmdt(base)));
    outKey("stat_gone", err(shmctl(one, IPC_STAT, &ds)));
    struct shminfo info;
    outKey("ipc_info", ULONG(shmctl(0, IPC_INFO, reinterpret_cast<struct shmid_ds *>(&info))));
    outKey("info_shmseg", ULONG(info.shmseg));
    outKey("info_shmmax", ULONG(info.shmmax));
    struct shm_info use;
    outKey("shm_info", ULONG(shmctl(0, SHM_INFO, reinterpret_cast<struct shmid_ds *>(&use))));
    outKey("used_ids", ULONG(use.used_ids));
    outKey("shm_stat", shmctl(fresh & 0xFFFF, SHM_STAT, &ds) == fresh);
    shmctl(fresh, IPC_RMID, nullptr);
    outKey("rmid_unattached", err(shmctl(fresh, IPC_STAT, &ds)));
}

void forked()
{
    int id = shmget(IPC_PRIVATE, 4096, 0600);
    auto *p = static_cast<volatile ULONG *>(shmat(id, nullptr, 0));
    *p = 0x1234;
    int pid = fork();
    if (pid == 0)
        DosExit(EXIT_PROCESS, (*p == 0x1234 ? 0 : 1) | (attachments(id) == 2 ? 0 : 2));
    int status = 0;
    outKey("waited", waitpid(pid, &status, 0) == pid);
    outKey("child", ULONG(WEXITSTATUS(status)));
    outKey("nattch_after", attachments(id));
}

void keep()
{
    int id = shmget(keyArgument(), 4096, IPC_CREAT | 0600);
    auto *p = static_cast<volatile ULONG *>(shmat(id, nullptr, 0));
    *p = 0xC0FFEE;
    outKey("dt", ULONG(shmdt(const_cast<ULONG *>(p))));
    out("ready\n");
    waitForByte();
}

void plain()
{
    outKey("made", shmget(IPC_PRIVATE, 4096, 0600) >= 0);
}

void readSegment()
{
    int id = shmget(keyArgument(), 0, 0);
    outKey("get", err(id));
    auto *p = static_cast<volatile ULONG *>(shmat(id, nullptr, 0));
    outKey("at", errAt(const_cast<ULONG *>(p)));
    outKey("value", p == kFailed ? 0 : *p);
}

// Attached read-only, the segment can be read; the write faults.
void readOnly()
{
    int id = shmget(keyArgument(), 0, 0);
    auto *p = static_cast<volatile ULONG *>(shmat(id, nullptr, SHM_RDONLY));
    outKey("at", errAt(const_cast<ULONG *>(p)));
    outKey("value", p == kFailed ? 0 : *p);
    out("writing\n");
    if (p != kFailed)
        *p = 1;
    out("written\n");
}

}  // namespace

int main()
{
    if (commandIs("segs"))
        segs();
    else if (commandIs("fork"))
        forked();
    else if (commandIs("keep"))
        keep();
    else if (commandIs("plain"))
        plain();
    else if (commandIs("rdonly"))
        readOnly();
    else if (commandIs("read"))
        readSegment();
    else
        out("unknown command\n");
    return 0;
}
