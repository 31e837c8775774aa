// nanosleep over the thread sleep, with the time left when a signal cut
// it short.
#include <errno.h>
#include <time.h>
#include <PellanLIBC/back_thread.h>
#include <PellanLIBC/logging.h>

#define NANO_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, "nanosleep", __VA_ARGS__)

int nanosleep(const struct timespec *pReqTS, struct timespec *pRemTS)
{
    constexpr unsigned long long kNanosPerSecond = 1000000000ULL;
    // Unsigned, so that negative numbers are refused too: a negative count
    // of seconds would otherwise sleep for ever.
    if ((unsigned long)pReqTS->tv_nsec >= kNanosPerSecond) {
        NANO_LOG("ret -1 - Invalid timespec tv_nsec=%ld\n", pReqTS->tv_nsec);
        errno = EINVAL;
        return -1;
    }
    // A negative count of seconds would otherwise sleep for ever.
    if (pReqTS->tv_sec < 0) {
        NANO_LOG("ret -1 - Invalid timespec tv_sec=%ld\n", long(pReqTS->tv_sec));
        errno = EINVAL;
        return -1;
    }
    unsigned long long ullRem = 0;
    int rc = __libc_Back_threadSleep((unsigned long long)pReqTS->tv_sec * kNanosPerSecond + pReqTS->tv_nsec,
                                     &ullRem);
    if (!rc)
        return 0;
    if (rc == -EINTR && pRemTS) {
        pRemTS->tv_sec = time_t(ullRem / kNanosPerSecond);
        pRemTS->tv_nsec = long(ullRem % kNanosPerSecond);
    }
    errno = -rc;
    return -1;
}
