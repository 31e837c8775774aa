// SysV semaphores in a program of the runtime, chosen by the first word of
// the command tail; results are "key=hex" lines (errno values of failed
// calls, values read back). Scenarios that cross processes fork children
// and wait for them with waitpid; a child reports by its exit code.
//   sets          creating, finding, limits, stale ids and SEM_STAT
//   ops           semop's all-or-nothing table, SETVAL and SETALL ranges
//   many-ops      8 and 9 operations (run with semopm 4)
//   rmid-wait     a forked child waits; the set is removed under it
//   two-sets      the first of two sets is removed while a child works
//                 on the second
//   undo          SEM_UNDO given back by an exiting and a killed child, the
//                 sums, the limits of a vector, the clamp at 0
//   fork-count    the users counted through fork and exit cycles
//   undo-victim K takes a unit with SEM_UNDO from set key K, says "ready"
//                 and waits to be killed
//   hold K        attaches, makes set key K, says "ready" and waits for a
//                 byte on standard input
//   undo-after K  a SEM_UNDO operation on set key K (which gives back the
//                 vectors of killed processes), then the value
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/fib.h>
#include <PellanLIBC/sharedpm.h>
#include <PellanLIBC/sysv_sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

// The errno of a failed call, 0 for success.
ULONG err(int rc)
{
    return rc < 0 ? ULONG(errno) : 0;
}

int op(int id, unsigned short num, short value, short flags = 0)
{
    struct sembuf b = {num, value, flags};
    return semop(id, &b, 1);
}

int value(int id, int num)
{
    return semctl(id, num, GETVAL);
}

int setValue(int id, int num, int v)
{
    union semun arg;
    arg.val = v;
    return semctl(id, num, SETVAL, arg);
}

void removeSet(int id)
{
    semctl(id, 0, IPC_RMID);
}

// The child's exit code, or 0x100 + the signal that ended it.
ULONG waitChild(int pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return 0x200;
    return WIFEXITED(status) ? ULONG(WEXITSTATUS(status)) : 0x100 + ULONG(WTERMSIG(status));
}

// Waits until the semaphore has the count of waiters (GETNCNT or GETZCNT).
void waitForWaiters(int id, int num, int cmd, int count)
{
    while (semctl(id, num, cmd) != count)
        DosSleep(1);
}

unsigned users()
{
    __LIBC_SPMXCPTREGREC reg;
    __LIBC_PSPMHEADER hdr;
    if (__libc_spmLock(&reg, &hdr))
        return ~0U;
    unsigned c = hdr->pSysVSem ? static_cast<__LIBC_SYSV_SEM *>(hdr->pSysVSem)->cUsers : 0;
    __libc_spmUnlock(&reg);
    return c;
}

key_t keyArgument() { return key_t(parseNumber(commandArgument())); }

void sets()
{
    int a = semget(IPC_PRIVATE, 1, 0600), b = semget(IPC_PRIVATE, 1, 0600);
    outKey("private_distinct", a >= 0 && b >= 0 && a != b);
    int k = semget(0x5EED, 2, IPC_CREAT | 0600);
    outKey("same_key", semget(0x5EED, 0, 0) == k);
    outKey("key_excl", err(semget(0x5EED, 1, IPC_CREAT | IPC_EXCL | 0600)));
    outKey("key_larger", err(semget(0x5EED, 3, 0)));
    outKey("key_missing", err(semget(0x5EEE, 1, 0)));
    outKey("nsems_0", err(semget(IPC_PRIVATE, 0, 0600)));
    outKey("nsems_61", err(semget(IPC_PRIVATE, 61, 0600)));
    outKey("semmns_left", err(semget(IPC_PRIVATE, 57, 0600)));
    int ids[10], n = 0;
    for (int id; (id = semget(IPC_PRIVATE, 1, 0600)) >= 0;)
        ids[n++] = id;
    outKey("sets_made", ULONG(n));
    outKey("sets_full", ULONG(errno));
    // SEM_STAT names sets by table index.
    struct semid_ds ds;
    union semun arg;
    arg.buf = &ds;
    outKey("stat_index", semctl(k & 0xFFFF, 0, SEM_STAT, arg) == k);
    outKey("stat_nsems", ds.sem_nsems);
    outKey("stat_semmni", err(semctl(10, 0, SEM_STAT, arg)));
    // A removed set's slot comes back with the next sequence number.
    removeSet(a);
    int again = semget(IPC_PRIVATE, 1, 0600);
    outKey("slot_reused", (again & 0xFFFF) == (a & 0xFFFF) && again != a);
    outKey("stale_id", err(value(a, 0)));
    outKey("stale_op", err(op(a, 0, 1)));
    outKey("removed_twice", err(semctl(a, 0, IPC_RMID)));
    outKey("bad_semnum", err(value(k, 2)));
    outKey("bad_cmd", err(semctl(k, 0, 99)));
}

void ops()
{
    int id = semget(IPC_PRIVATE, 3, 0600);
    struct semid_ds ds;
    union semun arg;
    arg.buf = &ds;
    semctl(id, 0, IPC_STAT, arg);
    outKey("otime_before", ULONG(ds.sem_otime));
    outKey("nsops_0", ULONG(semop(id, nullptr, 0)));
    semctl(id, 0, IPC_STAT, arg);
    outKey("otime_after", ds.sem_otime != 0);
    // The second operation would block: EAGAIN, the first taken back.
    struct sembuf two[2] = {{0, 1, 0}, {1, -1, IPC_NOWAIT}};
    outKey("nowait", err(semop(id, two, 2)));
    outKey("nowait_first", ULONG(value(id, 0)));
    setValue(id, 2, 32767);
    struct sembuf over[2] = {{0, 1, 0}, {2, 1, 0}};
    outKey("over", err(semop(id, over, 2)));
    outKey("over_first", ULONG(value(id, 0)));
    outKey("over_second", ULONG(value(id, 2)));
    struct sembuf sizes[1] = {{3, 1, 0}};
    outKey("semnum_big", err(semop(id, sizes, 1)));
    outKey("setval_32768", err(setValue(id, 0, 32768)));
    outKey("setval_neg", err(setValue(id, 0, -1)));
    // SETALL stores the values before a bad one and drops the undo entries.
    outKey("undo_op", ULONG(op(id, 1, 4, SEM_UNDO)));
    unsigned short all[3] = {7, 8, 40000};
    arg.array = all;
    outKey("setall", err(semctl(id, 0, SETALL, arg)));
    unsigned short back[3] = {0, 0, 0};
    arg.array = back;
    semctl(id, 0, GETALL, arg);
    outKey("getall0", back[0]);
    outKey("getall1", back[1]);
    outKey("getall2", back[2]);
    outKey("ncnt", ULONG(semctl(id, 0, GETNCNT)));
    outKey("pid_last", semctl(id, 1, GETPID) == __libc_GpFIBLIS->pidCurrent);
    // The undo entry of semaphore 1 was dropped: a child that ends leaves 8.
    int pid = fork();
    if (pid == 0) {
        op(id, 1, -1, SEM_UNDO);
        op(id, 1, 1, SEM_UNDO);
        DosExit(EXIT_PROCESS, 0);
    }
    waitChild(pid);
    outKey("after_setall_exit", ULONG(value(id, 1)));
}

void manyOps()
{
    int id = semget(IPC_PRIVATE, 1, 0600);
    struct sembuf b[9];
    for (auto &x : b)
        x = {0, 1, 0};
    outKey("ops_8", err(semop(id, b, 8)));
    outKey("ops_9", err(semop(id, b, 9)));
    outKey("value", ULONG(value(id, 0)));
}

void rmidWait()
{
    int id = semget(IPC_PRIVATE, 1, 0600);
    int pid = fork();
    if (pid == 0)
        DosExit(EXIT_PROCESS, op(id, 0, -1) < 0 ? ULONG(errno) : 0);
    waitForWaiters(id, 0, GETNCNT, 1);
    outKey("rmid", ULONG(semctl(id, 0, IPC_RMID)));
    outKey("child", waitChild(pid));
}

void twoSets()
{
    int first = semget(IPC_PRIVATE, 4, 0600), second = semget(IPC_PRIVATE, 3, 0600);
    unsigned short v[3] = {11, 22, 33};
    union semun arg;
    arg.array = v;
    semctl(second, 0, SETALL, arg);
    int pid = fork();
    if (pid == 0) {
        // Works on the second set until the first is gone.
        while (value(first, 0) >= 0) {
            struct sembuf b[2] = {{1, -1, 0}, {1, 1, 0}};
            semop(second, b, 2);
        }
        DosExit(EXIT_PROCESS, ULONG(op(second, 2, 1)));
    }
    outKey("rmid", ULONG(semctl(first, 0, IPC_RMID)));
    outKey("child", waitChild(pid));
    unsigned short back[3] = {};
    arg.array = back;
    semctl(second, 0, GETALL, arg);
    outKey("v0", back[0]);
    outKey("v1", back[1]);
    outKey("v2", back[2]);
    // A new set of the first's size takes the gap it left.
    int third = semget(IPC_PRIVATE, 4, 0600);
    outKey("third_values", ULONG(value(third, 0) + value(third, 3)));
    outKey("second_kept", ULONG(value(second, 2)));
}

void undoAtExit()
{
    int id = semget(IPC_PRIVATE, 12, 0600);
    setValue(id, 0, 5);
    // An exiting child gives its unit back.
    int pid = fork();
    if (pid == 0)
        DosExit(EXIT_PROCESS, op(id, 0, -1, SEM_UNDO) == 0 && value(id, 0) == 4 ? 0 : 1);
    outKey("exit_child", waitChild(pid));
    outKey("exit_value", ULONG(value(id, 0)));
    // A child that DosKillProcess ends while it waits.
    pid = fork();
    if (pid == 0) {
        op(id, 0, -2, SEM_UNDO);
        op(id, 1, -1);
        DosExit(EXIT_PROCESS, 0);
    }
    waitForWaiters(id, 1, GETNCNT, 1);
    outKey("taken", ULONG(value(id, 0)));
    outKey("kill", DosKillProcess(DKP_PROCESS, PID(pid)));
    waitChild(pid);
    outKey("kill_value", ULONG(value(id, 0)));
    // Sums to 0 drop the entry, so ten more fit; the eleventh does not.
    pid = fork();
    if (pid == 0) {
        ULONG bad = 0;
        bad |= op(id, 0, -1, SEM_UNDO) != 0;
        bad |= op(id, 0, 1, SEM_UNDO) != 0;
        for (unsigned short n = 1; n <= 10; ++n)
            bad |= op(id, n, 1, SEM_UNDO) != 0;
        bad |= (op(id, 11, 1, SEM_UNDO) == 0 || errno != EINVAL) << 1;
        bad |= (value(id, 11) != 0) << 2;
        setValue(id, 0, 20000);
        bad |= (op(id, 0, -16385, SEM_UNDO) == 0 || errno != ERANGE) << 3;
        bad |= (value(id, 0) != 20000) << 4;
        DosExit(EXIT_PROCESS, bad);
    }
    outKey("vector_child", waitChild(pid));
    outKey("vector_values", ULONG(value(id, 1) + value(id, 10)));
    // -5 at exit on a value of 3 leaves 0.
    setValue(id, 2, 0);
    pid = fork();
    if (pid == 0) {
        op(id, 2, 5, SEM_UNDO);
        op(id, 2, -2);
        DosExit(EXIT_PROCESS, 0);
    }
    waitChild(pid);
    outKey("clamp", ULONG(value(id, 2)));
}

void forkCount()
{
    int id = semget(IPC_PRIVATE, 1, 0600);
    outKey("parent", users());
    ULONG bad = 0;
    for (int i = 0; i < 3; ++i) {
        int pid = fork();
        if (pid == 0)
            DosExit(EXIT_PROCESS, users());
        bad |= waitChild(pid) != 2;
        bad |= users() != 1;
    }
    outKey("cycles_bad", bad);
    outKey("after", users());
    removeSet(id);
}

void undoVictim()
{
    int id = semget(keyArgument(), 1, IPC_CREAT | 0600);
    setValue(id, 0, 3);
    outKey("take", ULONG(op(id, 0, -1, SEM_UNDO)));
    outKey("value", ULONG(value(id, 0)));
    out("ready\n");
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
}

void hold()
{
    semget(keyArgument(), 1, IPC_CREAT | 0600);
    out("ready\n");
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
}

void undoAfter()
{
    int id = semget(keyArgument(), 0, 0);
    outKey("before", ULONG(value(id, 0)));
    outKey("op", ULONG(op(id, 0, 1, SEM_UNDO)));
    outKey("after", ULONG(value(id, 0)));
}

}  // namespace

int main()
{
    if (commandIs("sets"))
        sets();
    else if (commandIs("ops"))
        ops();
    else if (commandIs("many-ops"))
        manyOps();
    else if (commandIs("rmid-wait"))
        rmidWait();
    else if (commandIs("two-sets"))
        twoSets();
    else if (commandIs("undo-victim"))
        undoVictim();
    else if (commandIs("hold"))
        hold();
    else if (commandIs("undo-after"))
        undoAfter();
    else if (commandIs("undo"))
        undoAtExit();
    else if (commandIs("fork-count"))
        forkCount();
    else
        out("unknown command\n");
    return 0;
}
