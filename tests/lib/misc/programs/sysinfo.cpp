// The system-information calls in a program of the runtime.
//   uname V     uname, whose version must read V
//   limits      sysconf, ulimit, pathconf, the statfs family, gethrtime
//   loadavg     getloadavg of a fresh instance with three spinning threads
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <ulimit.h>
#include <unistd.h>

#include "../../str/programs/checks.h"

namespace {

void checkUname()
{
    struct utsname u;
    // Filled with x so that a field uname leaves alone cannot pass for an empty or terminated
    // string.
    memset(&u, 'x', sizeof u);
    CHECK_EQ(uname(&u), 0);
    CHECK(!strcmp(u.sysname, "OS/2"));
    CHECK(!strcmp(u.release, "1"));
    CHECK(!strcmp(u.machine, "i386"));
    CHECK(!strcmp(u.version, commandArgument()));
    // A host name is cut to 15 characters, so when HOSTNAME is set it must have at least that many
    // for this check to hold.
    const char *pszHost = getenv("HOSTNAME");
    if (pszHost)
        CHECK(strlen(u.nodename) == 15 && !strncmp(u.nodename, pszHost, 15));
    else
        CHECK(!strcmp(u.nodename, "standalone"));
}

void checkLimits()
{
    struct Conf {
        int iName;
        long lWant;
    };
    static const Conf s_aConf[] = {
        {_SC_ARG_MAX, 32736}, {_SC_CHILD_MAX, 25},   {_SC_CLK_TCK, 100},     {_SC_NGROUPS_MAX, 8},
        {_SC_OPEN_MAX, 65520}, {_SC_VERSION, 200112}, {_SC_STREAM_MAX, 8},    {_SC_TZNAME_MAX, 6},
        {_SC_PAGESIZE, 4096},  {_SC_SIGQUEUE_MAX, 32},
    };
    for (const Conf &c : s_aConf)
        CHECK_EQ(sysconf(c.iName), c.lWant);
    // A marker: for these two names -1 means that there is no such value, and errno must stay as
    // it was. The unknown name 9 also gives -1, but sets EINVAL.
    errno = 1234;
    CHECK_EQ(sysconf(_SC_JOB_CONTROL), -1);
    CHECK_EQ(sysconf(_SC_SAVED_IDS), -1);
    CHECK_EQ(errno, 1234);
    CHECK_EQ(sysconf(9), -1);
    CHECK_EQ(errno, EINVAL);
    CHECK(sysconf(_SC_NPROCESSORS_ONLN) >= 1);
    CHECK_EQ(getpagesize(), 4096);
    CHECK_EQ(getdtablesize(), 65520);

    CHECK_EQ(ulimit(UL_GETFSIZE), 2097152);
    // Setting the limit returns the value asked for but changes nothing, as the next line shows.
    CHECK_EQ(ulimit(UL_SETFSIZE, 12345L), 12345);
    CHECK_EQ(ulimit(UL_GETFSIZE), 2097152);
    CHECK_EQ(ulimit(UL_GDESLIM), 40);
    void *pv = malloc(100);
    CHECK(ulimit(UL_GMEMLIM) > 0);
    CHECK(ulimit(UL_HEAPROOM) >= 0);
    free(pv);
    errno = 0;
    CHECK_EQ(ulimit(5), -1);
    CHECK_EQ(errno, EINVAL);

    int fd = open("file", O_RDWR | O_CREAT, 0644);
    CHECK(fd >= 0);
    CHECK(pathconf("file", _PC_NAME_MAX) > 0);
    CHECK_EQ(pathconf("file", 9999), -1);
    if (fd >= 0) {
        CHECK(fpathconf(fd, _PC_NAME_MAX) > 0);
        struct statfs st;
        CHECK_EQ(fstatfs(fd, &st), 0);
        close(fd);
    }
    CHECK(fpathconf(-1, _PC_NAME_MAX) == -1 && errno == EBADF);
    struct statfs st;
    CHECK_EQ(statfs(".", &st), 0);
    CHECK(statfs("nothere/x", &st) == -1 && errno == ENOENT);
    // Without a buffer the call returns only the count of file systems. The second call must
    // agree, which needs no more than 32 of them.
    int cFs = getfsstat(nullptr, 0, MNT_NOWAIT);
    CHECK(cFs >= 1);
    struct statfs aSt[32];
    CHECK_EQ(getfsstat(aSt, sizeof aSt, MNT_NOWAIT), cFs);

    hrtime_t t = gethrtime();
    for (int i = 0; i < 1000; ++i) {
        // Readings may repeat but must never go back.
        hrtime_t t2 = gethrtime();
        CHECK(t2 >= t);
        t = t2;
    }
}

// Volatile, so that the empty loop in spin() reads it again on each turn and sees it cleared.
volatile int g_fSpin;
// The number of threads inside spin(). The main thread waits on it both for the start and for the
// end of all three.
int g_cSpinning;

void spin(void *)
{
    __atomic_add_fetch(&g_cSpinning, 1, __ATOMIC_SEQ_CST);
    while (g_fSpin) {
    }
    __atomic_sub_fetch(&g_cSpinning, 1, __ATOMIC_SEQ_CST);
}

ULONG msNow()
{
    ULONG ul = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ul, sizeof(ul));
    return ul;
}

// The first call of a fresh instance sets every average to the runnable
// threads: the three spinners and the caller (a spinner may just have
// been preempted). Within five seconds nothing changes.
void checkLoadAverage()
{
    double ad[3] = {-1, -1, -1};
    errno = 0;
    CHECK(getloadavg(nullptr, 3) == -1 && errno == EINVAL);
    CHECK(getloadavg(ad, -1) == -1 && errno == EINVAL);
    // Set before the threads start; a spinner that found it 0 would leave at once.
    g_fSpin = 1;
    for (int i = 0; i < 3; ++i)
        CHECK(_beginthread(spin, nullptr, 0x10000, nullptr) > 0);
    // The first call fixes the averages, so all three threads must be running before it.
    while (__atomic_load_n(&g_cSpinning, __ATOMIC_SEQ_CST) < 3)
        DosSleep(1);
    // Taken before the first call, so the span measured below is never shorter than the real one.
    ULONG msFirst = msNow();
    CHECK_EQ(getloadavg(ad, 3), 3);
    for (double d : ad)
        CHECK_EQ_IN(d == 3.0 || d == 4.0 ? 1 : int(d * 100), 1, "average x 100");
    // 3.0 and 4.0 both count as 1; another average appears as a hundredfold integer, such as 250
    // for 2.5.
    double ad2[5] = {-1, -1, -1, -1, -1};
    CHECK_EQ(getloadavg(ad2, 5), 3);
    // On a slow run the five seconds may be over, and then the comparisons of values are skipped.
    bool fWithin = msNow() - msFirst < 5000;
    for (int i = 0; i < 3; ++i)
        CHECK(!fWithin || ad2[i] == ad[i]);
    // Five were asked for but only three exist, so the fourth element keeps its start value.
    CHECK(ad2[3] == -1);
    double dOne = -1;
    CHECK_EQ(getloadavg(&dOne, 1), 1);
    CHECK(!fWithin || dOne == ad[0]);
    CHECK_EQ(getloadavg(ad2, 0), 0);
    g_fSpin = 0;
    // Waits until every spinner has left its loop, so that none is still using the processor when
    // the check returns.
    while (__atomic_load_n(&g_cSpinning, __ATOMIC_SEQ_CST) > 0)
        DosSleep(1);
}

const CheckGroup s_aGroups[] = {
    {"uname", checkUname},
    {"limits", checkLimits},
    {"loadavg", checkLoadAverage},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
