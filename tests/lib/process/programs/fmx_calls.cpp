// Fast mutex cases that end the process, chosen by the first word of the
// command tail: recursive, recursive-ending, dead-owner,
// dead-owner-ending, abort, abort-named, checked-open, smutex-ending.
#include <os2.h>
#include <string.h>
#include <sys/fmutex.h>
#include <sys/smutex.h>

#include "../../../platform/programs/out.h"

namespace {

_fmutex gMutex;

void outRc(unsigned rc)
{
    out("rc=");
    outHex(rc);
    out("\n");
}

void APIENTRY takeAndEnd(ULONG)
{
    _fmutex_request(&gMutex, 0);
    DosExit(EXIT_THREAD, 0);
}

// Starts a thread that takes the mutex and ends without releasing it.
void ownerThatEnds()
{
    TID tid;
    DosCreateThread(&tid, takeAndEnd, 0, 0, 0x10000);
    DosWaitThread(&tid, DCWW_WAIT);
    out("owner ended\n");
}

_smutex gSpin;

void APIENTRY spinWhileEnding(ULONG)
{
    _smutex_request(&gSpin);
    out("spin lock taken\n");
    DosExitList(EXLST_EXIT, nullptr);
}

void APIENTRY requestWhileEnding(ULONG)
{
    outRc(_fmutex_request(&gMutex, 0));
    DosExitList(EXLST_EXIT, nullptr);
}

}  // namespace

int main()
{
    if (commandIs("recursive")) {
        _fmutex_create2(&gMutex, 0, "recursive");
        _fmutex_request(&gMutex, 0);
        out("requested once\n");
        _fmutex_request(&gMutex, 0);
        out("requested twice\n");
        return 0;
    }
    if (commandIs("recursive-ending")) {
        _fmutex_create2(&gMutex, 0, "recursive");
        _fmutex_request(&gMutex, 0);
        DosExitList(EXLST_ADD, requestWhileEnding);
        return 0;
    }
    if (commandIs("dead-owner")) {
        _fmutex_create2(&gMutex, 0, "dead owner");
        ownerThatEnds();
        _fmutex_request(&gMutex, 0);
        out("request returned\n");
        return 0;
    }
    if (commandIs("dead-owner-ending")) {
        _fmutex_create2(&gMutex, 0, "dead owner");
        ownerThatEnds();
        DosExitList(EXLST_ADD, requestWhileEnding);
        return 0;
    }
    if (commandIs("abort"))
        _fmutex_abort(nullptr, "some op");
    if (commandIs("abort-named")) {
        _fmutex_create2(&gMutex, 0, "named one");
        _fmutex_abort(&gMutex, "release");
    }
    if (commandIs("smutex-ending")) {
        _smutex_request(&gSpin);
        DosExitList(EXLST_ADD, spinWhileEnding);
        return 0;
    }
    if (commandIs("checked-open")) {
        // The semaphore of a closed shared mutex is gone.
        _fmutex_create2(&gMutex, _FMC_SHARED, "closed");
        _fmutex_close(&gMutex);
        _fmutex_checked_open(&gMutex);
        out("opened\n");
    }
    return 1;
}
