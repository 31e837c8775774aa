// Ids, credentials and scheduling priority of processes of the library,
// run in programs of the runtime; priorities also across processes.
#include "../sys/run_program.h"

using diag::number;

namespace {

// Runs the process_attrs program with one command and hands back its captured output. The
// termination code is checked with EXPECT, so a test still goes on to compare the values of a run
// that ended badly; the program's own result code is left unchecked here.
diag::ChildRun runAttrs(const char *command)
{
    diag::ChildRun r = diag::run("process_attrs", command, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    return r;
}

// The cast to int lets a printed result be compared with negative numbers such as -kEPERM or a
// nice value of -20.
int value(const diag::ChildRun &r, const char *key) { return static_cast<int>(number(r.out, key)); }

// The tests meet these numbers in two forms: the credential and session keys carry them negated as
// the result itself, while the priority keys give -1 and print the number under a second key.
constexpr int kEPERM = 1, kESRCH = 3, kEACCES = 13, kEINVAL = 22;

}  // namespace

TEST(ProcessCredentials, TheSuperUserWhoSetsAUidCannotReturn)
{
    diag::ChildRun r = runAttrs("root-setuid");
    EXPECT_EQ(value(r, "setuid100"), 0) << r.out;
    EXPECT_EQ(value(r, "uid"), 100);
    EXPECT_EQ(value(r, "euid"), 100);
    EXPECT_EQ(value(r, "setuid0"), -kEPERM);
    EXPECT_EQ(value(r, "setall0"), -kEPERM);
    // Still 100 after both refused attempts, so a refusal changes nothing.
    EXPECT_EQ(value(r, "euid_after"), 100);
    EXPECT_EQ(value(r, "setgid30"), -kEPERM);
}

TEST(ProcessCredentials, AnOrdinaryUserMaySwitchToTheSavedUidOnly)
{
    diag::ChildRun r = runAttrs("saved-uid");
    EXPECT_EQ(value(r, "setall"), 0) << r.out;
    EXPECT_EQ(value(r, "seteuid7"), 0);
    EXPECT_EQ(value(r, "eff_saved"), 7);
    // 9 is neither the real uid 5 nor the saved uid 7, so the switch is refused and the effective
    // uid stays at 7.
    EXPECT_EQ(value(r, "seteuid9"), -kEPERM);
    EXPECT_EQ(value(r, "euid_after"), 7);
    EXPECT_EQ(value(r, "uid"), 5);
    EXPECT_EQ(value(r, "gidall"), -kEPERM);
}

TEST(ProcessIds, PidsAndTheSessionAndGroupOfTheCallerOnly)
{
    diag::ChildRun r = runAttrs("sessions");
    EXPECT_EQ(value(r, "pid"), value(r, "info_id")) << r.out;
    EXPECT_EQ(value(r, "ppid"), value(r, "info_parent"));
    PTIB tib;
    PPIB pib;
    // These blocks describe the test driver itself, which gives the parent id to expect in the
    // child's output.
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(value(r, "ppid"), static_cast<int>(pib->pib_ulpid));  // this driver started it
    EXPECT_GT(value(r, "sid0"), 0);
    EXPECT_EQ(value(r, "sidself"), value(r, "sid0"));
    EXPECT_EQ(value(r, "pgrp0"), value(r, "pid"));  // a process started by a non-member leads its group
    EXPECT_EQ(value(r, "sidparent"), -kEACCES);    // the parent lives, and is not the caller
    EXPECT_EQ(value(r, "pgrpparent"), -kEACCES);
}

TEST(ProcessPriority, NiceValuesThroughTheOS2Classes)
{
    diag::ChildRun r = runAttrs("nice");
    EXPECT_EQ(value(r, "roundtrip_bad"), 0) << r.out;
    EXPECT_EQ(value(r, "nice0"), 0);
    EXPECT_EQ(value(r, "nice5"), 5);
    // The class is in the high byte and the level in the low one: nice 5 is class 1 (idle time),
    // level 27.
    EXPECT_EQ(value(r, "pri5"), 0x100 | 27);
    EXPECT_EQ(value(r, "get5"), 5);
    EXPECT_EQ(value(r, "set25"), 0);
    // Values beyond the range are clamped instead of refused: 25 reads back as 20, and -30 further
    // down as -20.
    EXPECT_EQ(value(r, "get25"), 20);
    EXPECT_EQ(value(r, "pri25"), 0x100);
    EXPECT_EQ(value(r, "setm30"), 0);  // the super-user may favour a process
    EXPECT_EQ(value(r, "getm30"), -20);
    EXPECT_EQ(value(r, "prim30"), 0x300 | 31);
    struct {
        const char *key;
        int error;
    } errors[] = {{"which3", kEINVAL}, {"user33", kEINVAL}, {"proc33", kEINVAL}, {"pgrp_empty", kESRCH}};
    // Each failing call must return -1 and leave its error under "errno_" plus the same key, as in
    // "errno_which3".
    for (const auto &e : errors) {
        EXPECT_EQ(value(r, e.key), -1) << e.key;
        EXPECT_EQ(value(r, (std::string("errno_") + e.key).c_str()), e.error) << e.key;
    }
    EXPECT_EQ(value(r, "pgrp_own"), -20);
    EXPECT_EQ(value(r, "user_own"), -20);
    EXPECT_EQ(value(r, "setuid"), 0);
    // Starts from the -20 set above, so -17 is a step of three towards less priority, which is
    // still allowed after the setuid.
    EXPECT_EQ(value(r, "nice_up"), -17);
    EXPECT_EQ(value(r, "nice_down"), -1);
    // -1 is also a valid nice value, so the errno is what proves the refusal; the unchanged -17
    // afterwards confirms it.
    EXPECT_EQ(value(r, "errno_nice_down"), kEACCES);
    EXPECT_EQ(value(r, "after"), -17);
}

TEST(ProcessPriority, AChildSeesItsNewPriorityAndAParentCannotBeChanged)
{
    diag::ChildRun r = runAttrs("child-priority");
    EXPECT_EQ(value(r, "exec"), 0) << r.out;
    EXPECT_EQ(value(r, "setchild"), 0);
    EXPECT_EQ(value(r, "getchild"), 7);
    EXPECT_EQ(value(r, "wait"), 0);
    EXPECT_EQ(value(r, "child_result"), 107);  // the child's own view, after the change reached it
    EXPECT_EQ(value(r, "setparent"), -1);      // the parent is no descendant
    EXPECT_EQ(value(r, "errno_setparent"), kEPERM);
}

TEST(ProcessLimits, TheLimitsTheUsageAndThePathOfTheProgram)
{
    diag::ChildRun r = runAttrs("limits");
    EXPECT_LT(value(r, "clock_start"), 100) << r.out;  // counted from the library's start, not the system's
    struct {
        const char *key;
        int error;
    } failing[] = {{"cpu", 78}, {"memlock", 78}, {"rss", kEINVAL}, {"eleven", kEINVAL}, {"setrlimit", 78},
                   {"rusage_bad", kEINVAL}};
    for (const auto &f : failing) {
        EXPECT_EQ(value(r, f.key), -1) << f.key;
        EXPECT_EQ(value(r, (std::string("errno_") + f.key).c_str()), f.error) << f.key;
    }
    EXPECT_EQ(value(r, "core"), 0);
    // The OR is zero only if both limits are zero.
    EXPECT_EQ(value(r, "core_cur") | value(r, "core_max"), 0);
    // 2 TiB in bytes would not fit the int that value() returns; in MiB it is 2097152.
    EXPECT_EQ(value(r, "fsize_cur"), 512 << 12);  // 2 TiB in MiB
    EXPECT_EQ(value(r, "as_cur"), value(r, "sys_as"));
    EXPECT_EQ(value(r, "as_max"), value(r, "sys_as"));
    EXPECT_EQ(value(r, "data_cur"), value(r, "sys_data"));
    EXPECT_EQ(value(r, "stack_ok"), 1);

    // The usage is clock's time at the moment of the call, as seconds and
    // microseconds.
    EXPECT_EQ(value(r, "rusage"), 0);
    // Converts the usage to hundredths of a second: 2 s and 130000 us give 213. The microseconds
    // must be a multiple of 10000, so the division loses nothing, and the result has to lie
    // between the clock readings taken before and after the call.
    int ticks = value(r, "utime_sec") * 100 + value(r, "utime_usec") / 10000;
    EXPECT_EQ(value(r, "utime_usec") % 10000, 0);
    EXPECT_GE(ticks, value(r, "ticks_before"));
    EXPECT_LE(ticks, value(r, "ticks_after"));
    EXPECT_GE(value(r, "utime_sec"), 2);
    EXPECT_EQ(value(r, "stime"), 0);
    EXPECT_EQ(value(r, "counters"), 0);
    EXPECT_EQ(value(r, "rusage_children"), 0);
    EXPECT_EQ(value(r, "children"), 0);

    EXPECT_EQ(value(r, "execname"), 0);
    std::string path = os2test::field(r.out, "path");
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;  // a full path
    // 18 is the length of "\process_attrs.exe", so a change of the program's name must change this
    // number too.
    EXPECT_EQ(path.substr(path.size() - 18), "\\process_attrs.exe") << path;
    EXPECT_EQ(value(r, "execname_small"), -1);
    EXPECT_EQ(value(r, "small0"), 0);
    EXPECT_EQ(value(r, "execname_zero"), -1);
}

extern "C" long long __libc_Back_timeHighResNano(void);
extern "C" int _std_getrlimit(int, unsigned long long *);

// Polls the library's clock for one second of host time and counts each reading below the one
// before it. Equal readings are allowed there; a clock that stood still would fail the comparison
// of elapsed times instead.
TEST(ProcessClocks, TheHighResolutionClockNeverDecreasesAndKeepsPaceWithTheHost)
{
    auto hostNs = [] {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1000000000LL + ts.tv_nsec;
    };
    long long hostStart = hostNs(), start = __libc_Back_timeHighResNano(), last = start, host;
    ASSERT_NE(start, 0x7FFFFFFFFFFFFFFFLL);
    unsigned decreases = 0;
    do {
        long long now = __libc_Back_timeHighResNano();
        decreases += now < last;
        last = now;
        host = hostNs();
    } while (host - hostStart < 1000000000LL);
    // Both clocks are read in the same order as at the start, host time in nanoseconds, so the two
    // spans may differ by less than 1 ms over about a second. A long preemption between two paired
    // readings counts towards that difference.
    long long mine = __libc_Back_timeHighResNano() - start, theirs = hostNs() - hostStart;
    EXPECT_EQ(decreases, 0u);
    EXPECT_LT(std::llabs(mine - theirs), 1000000LL) << mine << " " << theirs;
}

TEST(ProcessLimits, HandlesAreReportedAsAtLeastTenThousand)
{
    // Zeroed beforehand, so a call that reports success without filling the array fails the lower
    // bound.
    unsigned long long rl[2] = {0, 0};
    ASSERT_EQ(_std_getrlimit(8, rl), 0);
    EXPECT_GE(rl[0], 10000u);
    EXPECT_EQ(rl[1], rl[0]);
}
