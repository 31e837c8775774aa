// The handler of process flag A on thread 1: argument 0 says that signals
// wait in the shared process manager; 1-28 are signals from programs that
// do not use this library, in their numbering.
#include <os2.h>
#include <os2/entry16.h>
#include <os2/infoseg.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/sharedpm.h>

#include "sys/signal_internal.h"

using namespace corvx0::signals;

namespace {

// Flag argument 1-28 to signal; 0 where there is none.
constexpr unsigned char kaReceiveTranslation[29] = {
    0,
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  // same number
    SIGUSR1, SIGUSR2, SIGCHLD,                      // 16, 17, 18
    0, 0,                                           // 19, 20
    SIGBREAK,                                       // 21
    0, 0, 0, 0, 0, 0,                               // 22-27
    SIGWINCH,                                       // 28
};

}  // namespace

extern "C" unsigned long __libc_back_signalOS2V1Handler16bit(const void *pvArgs, unsigned long cbArgs)
{
    // The 16-bit frame: the signal number at offset 0, the argument at 2.
    const unsigned char *pb = static_cast<const unsigned char *>(pvArgs);
    if (cbArgs < 4)
        return 0;
    __libc_back_signalOS2V1Handler32bit(unsigned(pb[0] | pb[1] << 8), unsigned(pb[2] | pb[3] << 8));
    return 0;
}

extern "C" void __libc_back_signalOS2V1Handler32bit(unsigned uOS2Signal, unsigned uArg)
{
    SIG_ASSERTM(!__libc_back_signalSemIsOwner(), "Thread owns the signal semaphore!!! That should be impossible...\n");
    __LIBC_PTHREAD pThrd = __libc_threadCurrentNoAuto();
    if (!pThrd) {
        SIG_LOG("Failed to get thread structure!\n");
        return;
    }
    unsigned ms = os2MsCount();
    __atomic_store_n(&pThrd->ulSigLastTS, ms ? ms : 1, __ATOMIC_SEQ_CST);
    if (__libc_back_signalSemRequest()) {
        SIG_LOG("Can't aquire signal semaphore!\n");
        return;
    }
    if (pThrd->pfnSigCallback)
        pThrd->pfnSigCallback(0, pThrd->pvSigCallbackUser);
    if (!uArg) {
        signalScheduleSPM(pThrd);
        signalScheduleProcess(pThrd);
    } else if (uArg < sizeof(kaReceiveTranslation) && kaReceiveTranslation[uArg]) {
        // Any process may flag this one: the signal is taken only from one
        // that may signal it.
        int iSignalNo = kaReceiveTranslation[uArg];
        PID pidSender = 0;
        if (os2QueryFlagSender(uOS2Signal, &pidSender) == NO_ERROR
            && !__libc_spmCanSignalSelf(int(pidSender), iSignalNo))
            SIG_LOG("Flag argument %u (signal %d) from pid %#x, which may not signal this process: dropped.\n",
                    uArg, iSignalNo, unsigned(pidSender));
        else
            signalSchedule(pThrd, iSignalNo, nullptr, __LIBC_SIGRAISE_ASYNC, nullptr);
    } else {
        SIG_LOG("Flag argument %u is no signal: dropped.\n", uArg);
    }
    DosSetSigHandler(0, nullptr, nullptr, SIGA_ACKNOWLEDGE, USHORT(uOS2Signal));
    signalDeliver(pThrd, 0, nullptr);
}
