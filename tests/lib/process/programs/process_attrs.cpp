// Ids, credentials and priorities of a process of the library, chosen by
// the first word of the command tail; every result is a "key=hex" line.
//   root-setuid     setuid(100) as the super-user, then setuid(0)
//   saved-uid       real 5, saved 7: effective 7, then 9
//   sessions        getsid and getpgrp of the caller and of the parent
//   nice            the priority tables, nice, setpriority clamps and the
//                   super-user rule, and the invalid requests
//   child-priority  sets the priority of a child it started, which waits
//                   for the change and reports it; and of its own parent
//   limits          getrlimit and setrlimit, getrusage after 2.35 s of
//                   clock time, and _execname
//   wait-priority   (the child) waits until its thread 1 runs at the
//                   priority of nice 7 and ends with its nice value + 100
#include <errno.h>
#include <os2.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <PellanLIBC/back_process.h>
#include <PellanLIBC/sharedpm.h>

#include "../../../platform/programs/out.h"

namespace {

constexpr PCSZ kPriorityRead = "\\SEM32\\PROCESS_ATTRS\\PRIORITY_READ";

ULONG threadPriority() { return os2CurrentTib()->tib_ptib2->tib2_ulpri; }

void rootSetuid()
{
    outKey("setuid100", ULONG(__libc_Back_processSetUid(100)));
    outKey("uid", ULONG(__libc_Back_processGetUid()));
    outKey("euid", ULONG(__libc_Back_processGetEffUid()));
    outKey("setuid0", ULONG(__libc_Back_processSetUid(0)));
    outKey("setall0", ULONG(__libc_Back_processSetUidAll(ULONG(-1), 0, ULONG(-1))));
    outKey("euid_after", ULONG(__libc_Back_processGetEffUid()));
    outKey("setgid30", ULONG(__libc_Back_processSetGid(30)));  // no longer privileged
}

void savedUid()
{
    outKey("setall", ULONG(__libc_Back_processSetUidAll(5, 5, 7)));
    outKey("seteuid7", ULONG(__libc_Back_processSetUid(7)));
    outKey("eff_saved", ULONG(__libc_Back_processGetEffUid()));
    outKey("seteuid9", ULONG(__libc_Back_processSetUidAll(ULONG(-1), 9, ULONG(-1))));
    outKey("euid_after", ULONG(__libc_Back_processGetEffUid()));
    outKey("uid", ULONG(__libc_Back_processGetUid()));
    outKey("gidall", ULONG(__libc_Back_processSetGidAll(ULONG(-1), 4, ULONG(-1))));
}

void sessions()
{
    outKey("sid0", ULONG(__libc_Back_processGetSid(0)));
    outKey("sidself", ULONG(__libc_Back_processGetSid(getpid())));
    outKey("sidparent", ULONG(__libc_Back_processGetSid(getppid())));
    outKey("pgrp0", ULONG(__libc_Back_processGetPGrp(0)));
    outKey("pgrpparent", ULONG(__libc_Back_processGetPGrp(getppid())));
    outKey("pid", ULONG(getpid()));
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    outKey("info_id", pib->pib_ulpid);
    outKey("info_parent", pib->pib_ulppid);
    outKey("ppid", ULONG(getppid()));
}

void report(const char *key, int rc)
{
    outKey(key, ULONG(rc));
    if (rc == -1) {
        char k[32] = "errno_";
        ULONG n = 6;
        for (ULONG i = 0; key[i] && n < sizeof(k) - 1; ++i)
            k[n++] = key[i];
        k[n] = 0;
        outKey(k, ULONG(errno));
    }
}

void niceCalls()
{
    ULONG roundTrip = 0;
    for (int n = -20; n <= 20; ++n)
        if (__libc_back_priorityUnixFromOS2(__libc_back_priorityOS2FromUnix(n)) != n)
            ++roundTrip;
    outKey("roundtrip_bad", roundTrip);
    report("nice0", nice(0));
    report("nice5", nice(5));
    outKey("pri5", threadPriority());
    report("get5", getpriority(PRIO_PROCESS, 0));
    report("set25", setpriority(PRIO_PROCESS, 0, 25));
    report("get25", getpriority(PRIO_PROCESS, 0));
    outKey("pri25", threadPriority());
    report("setm30", setpriority(PRIO_PROCESS, getpid(), -30));
    report("getm30", getpriority(PRIO_PROCESS, 0));
    outKey("prim30", threadPriority());
    report("which3", getpriority(3, 0));
    report("user33", getpriority(PRIO_USER, id_t(1) << 32));
    report("proc33", setpriority(PRIO_PROCESS, id_t(1) << 32, 0));
    report("pgrp_empty", getpriority(PRIO_PGRP, 0x7FF0));
    report("pgrp_own", getpriority(PRIO_PGRP, 0));
    report("user_own", getpriority(PRIO_USER, 0));
    outKey("setuid", ULONG(__libc_Back_processSetUid(100)));
    report("nice_up", nice(3));        // less favoured: allowed
    report("nice_down", nice(-10));    // more favoured: the super-user only
    report("after", getpriority(PRIO_PROCESS, 0));
}

void childPriority()
{
    char exe[260];
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    DosQueryModuleName(pib->pib_hmte, sizeof(exe), exe);
    static const char args[] = "process_attrs\0wait-priority\0";
    // The child ends only once the parent has read its priority back.
    HEV hevRead = 0;
    DosCreateEventSem(kPriorityRead, &hevRead, 0, FALSE);
    RESULTCODES rc;
    char fail[64];
    APIRET arc = DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args, nullptr, &rc, exe);
    outKey("exec", arc);
    if (arc)
        return;
    PID child = rc.codeTerminate;
    // The child makes its record of the library as it starts: wait for it,
    // so that the change goes through the record and not to the bare process.
    __LIBC_PSPMPROCESS p;
    while (!(p = __libc_spmQueryProcessInState(int(child), __LIBC_PROCSTATE_ALIVE)))
        DosSleep(1);
    __libc_spmRelease(p);
    report("setchild", setpriority(PRIO_PROCESS, child, 7));
    report("getchild", getpriority(PRIO_PROCESS, child));
    DosPostEventSem(hevRead);
    PID ended;
    outKey("wait", DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, child));
    outKey("child_result", rc.codeResult);
    report("setparent", setpriority(PRIO_PROCESS, getppid(), 3));
    DosCloseEventSem(hevRead);
}

void limit(const char *key, int iRes)
{
    struct rlimit rl = {~0ULL, ~0ULL};
    report(key, getrlimit(iRes, &rl));
    char k[32];
    ULONG n = 0;
    for (; key[n] && n < 20; ++n)
        k[n] = key[n];
    const char *suffixes[] = {"_cur", "_max"};
    const rlim_t values[] = {rl.rlim_cur, rl.rlim_max};
    for (int i = 0; i < 2; ++i) {
        for (ULONG j = 0; j < 5; ++j)
            k[n + j] = suffixes[i][j];
        outKey(k, ULONG(values[i] >> 20));  // in MiB: every amount but the stack's is one
    }
}

void limits()
{
    outKey("clock_start", ULONG(clock()));
    limit("cpu", RLIMIT_CPU);
    limit("rss", RLIMIT_RSS);
    limit("memlock", RLIMIT_MEMLOCK);
    limit("eleven", 11);
    limit("core", RLIMIT_CORE);
    limit("as", RLIMIT_AS);
    limit("fsize", RLIMIT_FSIZE);
    limit("data", RLIMIT_DATA);
    limit("nproc", RLIMIT_NPROC);
    struct rlimit rl;
    getrlimit(RLIMIT_STACK, &rl);
    PTIB tib = os2CurrentTib();
    outKey("stack_ok", rl.rlim_cur == rlim_t(ULONG(tib->tib_pstacklimit) - ULONG(tib->tib_pstack)) &&
                           rl.rlim_max == rl.rlim_cur && rl.rlim_cur > 0);
    ULONG ul[3];
    DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul[0], sizeof(ULONG));
    DosQuerySysInfo(QSV_MAXHPRMEM, QSV_MAXHPRMEM, &ul[1], sizeof(ULONG));
    DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &ul[2], sizeof(ULONG));
    outKey("sys_data", (ul[0] + ul[1]) >> 20);
    outKey("sys_as", ul[2]);
    report("setrlimit", setrlimit(RLIMIT_NOFILE, &rl));
    struct rusage ru;
    report("rusage_bad", getrusage(1, &ru));

    while (clock() < 235)
        DosSleep(5);
    clock_t before = clock();
    report("rusage", getrusage(RUSAGE_SELF, &ru));
    clock_t after = clock();
    outKey("ticks_before", ULONG(before));
    outKey("ticks_after", ULONG(after));
    outKey("utime_sec", ULONG(ru.ru_utime.tv_sec));
    outKey("utime_usec", ULONG(ru.ru_utime.tv_usec));
    outKey("stime", ULONG(ru.ru_stime.tv_sec | ru.ru_stime.tv_usec));
    ULONG other = 0;
    for (const long *p = &ru.ru_maxrss; p <= &ru.ru_nivcsw; ++p)
        other |= ULONG(*p);
    outKey("counters", other);
    report("rusage_children", getrusage(RUSAGE_CHILDREN, &ru));
    outKey("children", ULONG(ru.ru_utime.tv_sec | ru.ru_utime.tv_usec | ru.ru_stime.tv_sec));

    char path[260];
    report("execname", _execname(path, sizeof(path)));
    out("path=");
    out(path);
    out("\n");
    char small[8] = "garbage";
    report("execname_small", _execname(small, sizeof(small)));
    outKey("small0", ULONG((unsigned char)small[0]));
    report("execname_zero", _execname(small, 0));
}

int waitPriority()
{
    // The change arrives from the parent at some moment: wait for it.
    const ULONG wanted = ULONG(__libc_back_priorityOS2FromUnix(7));
    while (threadPriority() != wanted)
        DosSleep(1);
    const int nice = getpriority(PRIO_PROCESS, 0);
    HEV hevRead = 0;
    if (DosOpenEventSem(kPriorityRead, &hevRead) == NO_ERROR) {
        DosWaitEventSem(hevRead, SEM_INDEFINITE_WAIT);
        DosCloseEventSem(hevRead);
    }
    return nice + 100;
}

}  // namespace

int main()
{
    if (commandIs("root-setuid"))
        rootSetuid();
    else if (commandIs("saved-uid"))
        savedUid();
    else if (commandIs("sessions"))
        sessions();
    else if (commandIs("nice"))
        niceCalls();
    else if (commandIs("child-priority"))
        childPriority();
    else if (commandIs("limits"))
        limits();
    else if (commandIs("wait-priority"))
        return waitPriority();
    else
        out("unknown command\n");
    return 0;
}
