// Whether an interrupted call restarts: each thread counts the handlers it
// ran without SA_RESTART; a call restarts when the count has not moved
// since it noted it. An interruption without any handler (a flag from
// another process, a signal that was ignored or only continued the
// process) always restarts.
#include <PellanLIBC/signals.h>
#include <PellanLIBC/thread.h>

extern "C" unsigned __libc_back_signalRestartMark(void)
{
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    return pThrd ? __atomic_load_n(&pThrd->cSigNoRestart, __ATOMIC_ACQUIRE) : 0;
}

extern "C" int __libc_back_signalRestartable(unsigned uMark)
{
    return __libc_back_signalRestartMark() == uMark;
}
