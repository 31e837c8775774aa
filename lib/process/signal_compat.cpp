// The BSD and System V signal calls beside POSIX's: sigvec, sigblock,
// sigsetmask, sighold, sigrelse, sigignore and siginterrupt.
#include <errno.h>
#include <signal.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/signals.h>

namespace {

// Builds the older signal calls on sigaction, sigprocmask and the signal back end, keeping no
// state of its own. Calls that block or release one signal make a one-signal set in maskOne, while
// those taking an int mask go through maskWord, which hands back the previous mask. Failures come
// back as -1 with errno set.
#define SIGAPI_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, __func__, __VA_ARGS__)

// sigvec's SV_INTERRUPT is the opposite of SA_RESTART, on the same bit.
constexpr int kInvertedBit = SV_INTERRUPT;
static_assert(SV_INTERRUPT == SA_RESTART, "one bit, two senses");

// True means the number was refused, with errno set and the log line under the public caller's
// name, so callers just return -1.
bool invalid(int iSignalNo, const char *pszFunction)
{
    if (iSignalNo >= 1 && iSignalNo <= SIGRTMAX)
        return false;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_SIGNAL, pszFunction, "ret -1 - Invalid signal no %d\n",
                  iSignalNo);
    errno = EINVAL;
    return true;
}

int maskOne(int iHow, int iSignalNo, const char *pszFunction)
{
    if (invalid(iSignalNo, pszFunction))
        return -1;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSignalNo);
    return sigprocmask(iHow, &set, nullptr);
}

// The int carries signals 1 to 32, signal n at bit n-1, so signal 2 is 0x2. The second word is
// zero: SIG_BLOCK leaves the higher signals as they are, but SIG_SETMASK unblocks them.
int maskWord(int iHow, int fBlockMask)
{
    sigset_t set, old;
    set.__bitmap[0] = (unsigned long)fBlockMask;
    set.__bitmap[1] = 0;
    if (sigprocmask(iHow, &set, &old))
        return -1;
    return int(old.__bitmap[0]);
}

}  // namespace

int sigvec(int iSignalNo, struct sigvec *pSigVec, struct sigvec *pSigVecOld)
{
    if (iSignalNo == SIGKILL || iSignalNo == SIGSTOP) {
        SIGAPI_LOG("ret -1 - Invalid signal %d\n", iSignalNo);
        errno = EINVAL;
        return -1;
    }
    struct sigaction act = {}, old = {};
    if (pSigVec) {
        act.sa_handler = pSigVec->sv_handler;
        act.sa_mask.__bitmap[0] = (unsigned long)pSigVec->sv_mask;
        // Flipping the bit turns sv_flags 0 into SA_RESTART and SV_INTERRUPT into 0; the same XOR
        // translates back below.
        act.sa_flags = pSigVec->sv_flags ^ kInvertedBit;
    }
    // A null pSigVec only queries: no new action is passed.
    if (sigaction(iSignalNo, pSigVec ? &act : nullptr, &old))
        return -1;
    if (pSigVecOld) {
        pSigVecOld->sv_handler = old.sa_handler;
        pSigVecOld->sv_mask = int(old.sa_mask.__bitmap[0]);
        pSigVecOld->sv_flags = old.sa_flags ^ kInvertedBit;
    }
    return 0;
}

int sigblock(int fBlockMask)
{
    return maskWord(SIG_BLOCK, fBlockMask);
}

int sigsetmask(int fBlockMask)
{
    return maskWord(SIG_SETMASK, fBlockMask);
}

int sighold(int iSignalNo)
{
    return maskOne(SIG_BLOCK, iSignalNo, __func__);
}

int sigrelse(int iSignalNo)
{
    return maskOne(SIG_UNBLOCK, iSignalNo, __func__);
}

int sigignore(int iSignalNo)
{
    if (invalid(iSignalNo, __func__))
        return -1;
    struct sigaction act = {};
    act.sa_handler = SIG_IGN;
    return sigaction(iSignalNo, &act, nullptr);
}

int siginterrupt(int iSignalNo, int fFlag)
{
    int rc = __libc_Back_signalInterrupt(iSignalNo, fFlag);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}
