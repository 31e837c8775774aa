// Event timers: DosAsyncTimer, DosStartTimer and DosStopTimer.
//
// One host thread of the platform serves every timer of the process: it
// sleeps on a condition variable until the earliest expiry and posts the
// timer's event semaphore then, once for a one-shot timer (which is gone
// afterwards) and once per period for a repeating one (a period it fell
// behind on is posted too, so the owner's post count shows it). The thread
// blocks every host signal, so that none of the platform's signals for
// the process lands on it, and never takes SIGALRM.
//
// A handle is the slot's index and the generation of the timer that took
// the slot: a handle of a timer that is gone never stops a newer one in
// the same slot.
#include <os2/errors.h>
#include <os2/semaphore.h>
#include <os2/timer.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr unsigned kTimers = 64;
constexpr unsigned kIndexBits = 8;
constexpr uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1;
constexpr unsigned kMaxCatchUp = 1000;   // posts of one repeating timer per wake-up

struct Timer {
    uint32_t generation;    // 0: the slot is free
    bool repeating;
    HEV hev;
    uint64_t periodNs;
    uint64_t dueNs;
};

struct TimerService {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed;
    bool started = false;
    pid_t owner = 0;
    uint32_t lastGeneration = 0;
    Timer timers[kTimers] = {};
};

TimerService gService;

uint64_t nowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Posts what is due and gives the next expiry (0: none); lock held.
uint64_t fireDue(uint64_t now)
{
    uint64_t next = 0;
    for (Timer &t : gService.timers) {
        if (!t.generation)
            continue;
        if (t.dueNs <= now) {
            if (!t.repeating) {
                DosPostEventSem(t.hev);
                t.generation = 0;
                continue;
            }
            for (unsigned n = 0; t.dueNs <= now && n < kMaxCatchUp; n++) {
                DosPostEventSem(t.hev);
                t.dueNs += t.periodNs;
            }
            if (t.dueNs <= now)
                t.dueNs = now + t.periodNs;
        }
        if (!next || t.dueNs < next)
            next = t.dueNs;
    }
    return next;
}

void *serviceMain(void *)
{
    pthread_mutex_lock(&gService.lock);
    for (;;) {
        uint64_t next = fireDue(nowNs());
        if (!next) {
            pthread_cond_wait(&gService.changed, &gService.lock);
            continue;
        }
        struct timespec until = {time_t(next / 1000000000u), long(next % 1000000000u)};
        pthread_cond_timedwait(&gService.changed, &gService.lock, &until);
    }
    return nullptr;
}

// Starts the service thread once per process (lock held): false when it
// cannot be.
bool serviceReady()
{
    pid_t self = getpid();
    if (gService.started && gService.owner == self)
        return true;
    // A process that inherited this memory has neither the thread nor its
    // timers.
    for (Timer &t : gService.timers)
        t.generation = 0;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&gService.changed, &attr);
    pthread_condattr_destroy(&attr);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    pthread_attr_t tattr;
    pthread_attr_init(&tattr);
    pthread_attr_setdetachstate(&tattr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&tattr, 64 * 1024);
    int rc = pthread_create(&thread, &tattr, serviceMain, nullptr);
    pthread_attr_destroy(&tattr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc)
        return false;
    gService.started = true;
    gService.owner = self;
    return true;
}

APIRET startTimer(ULONG msec, HSEM hsem, PHTIMER phtimer, bool repeating)
{
    if (!hsem)
        return ERROR_TS_SEMHANDLE;
    if (!phtimer)
        return ERROR_INVALID_PARAMETER;
    pthread_mutex_lock(&gService.lock);
    APIRET rc = ERROR_TS_NOTIMER;
    if (serviceReady()) {
        for (unsigned i = 0; i < kTimers; i++) {
            Timer &t = gService.timers[i];
            if (t.generation)
                continue;
            uint32_t generation = (gService.lastGeneration + 1) & kGenerationMask;
            gService.lastGeneration = generation = generation ? generation : 1;
            t.generation = generation;
            t.repeating = repeating;
            t.hev = hsem;
            t.periodNs = uint64_t(msec) * 1000000u;
            t.dueNs = nowNs() + t.periodNs;
            *phtimer = (generation << kIndexBits) | i;
            pthread_cond_signal(&gService.changed);
            rc = NO_ERROR;
            break;
        }
    }
    pthread_mutex_unlock(&gService.lock);
    return rc;
}

}  // namespace

extern "C" {

OS2API APIRET APIENTRY DosAsyncTimer(ULONG msec, HSEM hsem, PHTIMER phtimer)
{
    return startTimer(msec, hsem, phtimer, false);
}

OS2API APIRET APIENTRY DosStartTimer(ULONG msec, HSEM hsem, PHTIMER phtimer)
{
    return startTimer(msec, hsem, phtimer, true);
}

OS2API APIRET APIENTRY DosStopTimer(HTIMER htimer)
{
    uint32_t index = htimer & ((1u << kIndexBits) - 1), generation = htimer >> kIndexBits;
    if (index >= kTimers || !generation)
        return ERROR_TS_HANDLE;
    pthread_mutex_lock(&gService.lock);
    Timer &t = gService.timers[index];
    if (t.generation == generation && gService.owner == getpid()) {
        t.generation = 0;
        pthread_cond_signal(&gService.changed);
    }
    pthread_mutex_unlock(&gService.lock);
    return NO_ERROR;
}

}  // extern "C"
