// The interval timer in a program of the runtime, chosen by the first word
// of the command tail; results are "key=hex" lines.
//   rounding    the 16 ms granularity, the time left and the old value,
//               refused values
//   periodic    2 s, then every second: the times of three expiries
//   blocked     SIGALRM blocked for a second under a 100 ms timer
//   rearm       re-arming a 16 ms one-shot timer right at its expiry, then
//               one that fires
//   nanosleep   a handled SIGALRM cuts a nanosleep with the time left
//   fork        a forked child has no timer and arms its own
//   exitarmed   returns from main with a repeating timer armed
#include <errno.h>
#include <os2.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "../../../platform/programs/out.h"

namespace {

volatile int gcRuns;
volatile ULONG gaulAt[8];

void alarmHandler(int)
{
    int i = gcRuns;
    if (i < 8)
        gaulAt[i] = os2MsCount();
    gcRuns = i + 1;
}

void install()
{
    struct sigaction act = {};
    act.sa_handler = alarmHandler;
    sigaction(SIGALRM, &act, nullptr);
}

int arm(long sec, long usec, long isec, long iusec, struct itimerval *pOld = nullptr)
{
    struct itimerval v = {{isec, iusec}, {sec, usec}};
    return setitimer(ITIMER_REAL, &v, pOld);
}

ULONG micros(const struct timeval &tv) { return ULONG(tv.tv_sec) * 1000000 + ULONG(tv.tv_usec); }

void outResult(const char *pszKey, int rc)
{
    char szKey[40];
    strcpy(szKey, pszKey);
    outKey(szKey, ULONG(rc));
    strcat(szKey, "_errno");
    outKey(szKey, rc < 0 ? ULONG(errno) : 0);
}

// Waits in sigsuspend until the handler has run cRuns times.
void awaitRuns(int cRuns)
{
    sigset_t none;
    sigemptyset(&none);
    while (gcRuns < cRuns)
        sigsuspend(&none);
}

void rounding()
{
    struct itimerval cur = {};
    arm(10, 0, 0, 1);
    getitimer(ITIMER_REAL, &cur);
    outKey("interval_1us", micros(cur.it_interval));
    arm(10, 0, 0, 17000);
    getitimer(ITIMER_REAL, &cur);
    outKey("interval_17ms", micros(cur.it_interval));
    arm(5, 0, 0, 0);
    getitimer(ITIMER_REAL, &cur);
    outKey("left", micros(cur.it_value));
    outKey("left_interval", micros(cur.it_interval));
    struct itimerval old = {};
    arm(7, 0, 0, 0, &old);
    outKey("old", micros(old.it_value));
    arm(0, 0, 0, 0, &old);
    outKey("old2", micros(old.it_value));
    getitimer(ITIMER_REAL, &cur);
    outKey("disarmed", micros(cur.it_value) + micros(cur.it_interval));

    struct itimerval v = {{0, 0}, {1, 0}};
    outResult("which3", setitimer(3, &v, nullptr));
    outResult("sec_over", arm(1000001, 0, 0, 0));
    outResult("usec_neg", arm(0, -1, 0, 0));
    outResult("isec_neg", arm(1, 0, -1, 0));
    outResult("prof", setitimer(ITIMER_PROF, &v, nullptr));
    outResult("virtual", getitimer(ITIMER_VIRTUAL, &cur));
    outResult("null", setitimer(ITIMER_REAL, nullptr, nullptr));
    outResult("max", arm(1000000, 0, 0, 0));
    arm(0, 0, 0, 0);
}

void periodic()
{
    install();
    ULONG msStart = os2MsCount();
    arm(2, 0, 1, 0);
    awaitRuns(3);
    arm(0, 0, 0, 0);
    outKey("first", gaulAt[0] - msStart);
    outKey("second", gaulAt[1] - msStart);
    outKey("third", gaulAt[2] - msStart);
}

void blocked()
{
    install();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    arm(0, 100000, 0, 100000);
    // The time passing is what is tested: SIGALRM stays blocked meanwhile.
    struct timespec ts = {1, 50000000};
    while (nanosleep(&ts, &ts) != 0) {
    }
    arm(0, 0, 0, 0);
    outKey("while_blocked", ULONG(gcRuns));
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    outKey("after_unblock", ULONG(gcRuns));
}

void rearm()
{
    install();
    int cFailed = 0, iErrno = 0;
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; i++) {
        ULONG msArmed = os2MsCount();
        if (arm(0, 16000, 0, 0)) {
            cFailed++;
            iErrno = errno;
        }
        while (os2MsCount() - msArmed < 16) {
        }
    }
    if (arm(0, 0, 0, 0))
        cFailed++;
    outKey("failed", ULONG(cFailed));
    outKey("errno", ULONG(iErrno));
    // Afterwards a timer still fires.
    int cBefore = gcRuns;
    arm(0, 16000, 0, 0);
    awaitRuns(cBefore + 1);
    outKey("still_fires", 1);
}

void nanosleepCut()
{
    install();
    arm(0, 50000, 0, 50000);
    struct timespec req = {10, 0}, rem = {-1, -1};
    int rc = nanosleep(&req, &rem);
    int iErrno = errno;
    arm(0, 0, 0, 0);
    errno = iErrno;
    outResult("nanosleep", rc);
    outKey("rem_sec", ULONG(rem.tv_sec));
    outKey("rem_nsec_ok", rem.tv_nsec >= 0 && rem.tv_nsec < 1000000000);
    outKey("runs", ULONG(gcRuns));
}

void forkChild()
{
    arm(10, 0, 0, 0);
    int pid = fork();
    if (pid == 0) {
        struct itimerval cur = {{1, 1}, {1, 1}};
        getitimer(ITIMER_REAL, &cur);
        int iCode = micros(cur.it_value) || micros(cur.it_interval) ? 1 : 0;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGALRM);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        if (arm(0, 50000, 0, 0))
            iCode |= 2;
        struct timespec ts = {5, 0};
        siginfo_t si = {};
        if (sigtimedwait(&set, &si, &ts) != SIGALRM)
            iCode |= 4;
        if (si.si_code != SI_TIMER)
            iCode |= 8;
        _exit(iCode);
    }
    int iStatus = -1;
    outKey("waited", waitpid(pid, &iStatus, 0) == pid);
    outKey("child_code", WIFEXITED(iStatus) ? ULONG(WEXITSTATUS(iStatus)) : 0xFFu);
    struct itimerval cur = {};
    getitimer(ITIMER_REAL, &cur);
    outKey("parent_left", micros(cur.it_value) > 5000000);
    arm(0, 0, 0, 0);
}

void exitArmed()
{
    install();
    arm(0, 16000, 0, 16000);
    awaitRuns(2);
    out("armed\n");
}

}  // namespace

int main()
{
    if (commandIs("rounding"))
        rounding();
    else if (commandIs("periodic"))
        periodic();
    else if (commandIs("blocked"))
        blocked();
    else if (commandIs("rearm"))
        rearm();
    else if (commandIs("nanosleep"))
        nanosleepCut();
    else if (commandIs("fork"))
        forkChild();
    else if (commandIs("exitarmed"))
        exitArmed();
    return 0;
}
