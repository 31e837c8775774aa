// setitimer and getitimer over the interval timer's back end.
#include <errno.h>
#include <sys/time.h>
#include <PellanLIBC/signals.h>

namespace {

int result(int rc)
{
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}

}  // namespace

int setitimer(int iWhich, const struct itimerval *pValue, struct itimerval *pOldValue)
{
    return result(__libc_Back_signalTimer(iWhich, pValue, pOldValue));
}

int getitimer(int iWhich, struct itimerval *pValue)
{
    return result(__libc_Back_signalTimer(iWhich, nullptr, pValue));
}
