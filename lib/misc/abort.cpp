// abort: a SIGABRT handler may run first; then the action goes back to
// the default, the C runtime is terminated once (destructors flush the
// streams), and SIGABRT, unblocked, ends the process abnormally.
#include <signal.h>
#include <stdlib.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>

namespace {

// The calls of abort so far; nested ones skip the runtime's termination.
int abort_flag;

bool handledNow()
{
    struct sigaction act;
    sigset_t blocked;
    if (sigaction(SIGABRT, nullptr, &act) || sigprocmask(SIG_BLOCK, nullptr, &blocked))
        return false;
    return act.sa_handler != SIG_DFL && act.sa_handler != SIG_IGN && sigismember(&blocked, SIGABRT) != 1;
}

}  // namespace

void abort(void)
{
    if (getenv("LIBC_BREAKPOINT_ABORT"))
        __asm__ volatile("int3");
    if (handledNow())
        raise(SIGABRT);
    struct sigaction act = {};
    act.sa_handler = SIG_DFL;
    sigaction(SIGABRT, &act, nullptr);
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "abort_flag=%d\n", abort_flag);
    if (__atomic_fetch_add(&abort_flag, 1, __ATOMIC_ACQ_REL) == 0)
        _CRT_term();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGABRT);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGABRT);
    exit(3);
}
