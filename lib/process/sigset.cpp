// Signal sets.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/logging.h>

namespace {

// Keeps signal sets as two words of 32 bits, with signal n at bit n-1 counted across both. Calls
// taking a signal number check it with validSignal first, because wordOf and bitOf do no range
// check.
bool validSignal(int iSignalNo)
{
    if (iSignalNo >= 1 && iSignalNo <= SIGRTMAX)
        return true;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, "sigset",
                  "ret -1 - invalid signal number %d\n", iSignalNo);
    errno = EINVAL;
    return false;
}

// Signal 32 is bit 31 of word 0, and signal 33 is bit 0 of word 1.
unsigned long &wordOf(sigset_t *pSet, int iSignalNo) { return pSet->__bitmap[(iSignalNo - 1) / 32]; }
unsigned long bitOf(int iSignalNo) { return 1UL << ((iSignalNo - 1) % 32); }

}  // namespace

int sigemptyset(sigset_t *pSet)
{
    pSet->__bitmap[0] = pSet->__bitmap[1] = 0;
    return 0;
}

int sigfillset(sigset_t *pSet)
{
    pSet->__bitmap[0] = pSet->__bitmap[1] = ~0UL;
    return 0;
}

int sigaddset(sigset_t *pSet, int iSignalNo)
{
    if (!validSignal(iSignalNo))
        return -1;
    wordOf(pSet, iSignalNo) |= bitOf(iSignalNo);
    return 0;
}

int sigdelset(sigset_t *pSet, int iSignalNo)
{
    if (!validSignal(iSignalNo))
        return -1;
    wordOf(pSet, iSignalNo) &= ~bitOf(iSignalNo);
    return 0;
}

// Three results: 1 for a member, 0 for none, -1 for an invalid number, so a bare truth test takes
// an error for membership.
int sigismember(const sigset_t *pSet, int iSignalNo)
{
    if (!validSignal(iSignalNo))
        return -1;
    return (pSet->__bitmap[(iSignalNo - 1) / 32] & bitOf(iSignalNo)) != 0;
}
