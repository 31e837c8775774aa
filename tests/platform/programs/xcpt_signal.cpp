// Signal exceptions on thread 1. Its handler reports each XCPT_SIGNAL,
// acknowledges it, continues after an interrupt or break, and lets a kill
// end the process.
//   0: sleeps, reporting every sleep an event ends;
//   1: runs a must-complete section until a byte arrives on its input,
//      then ends;
//   2: holds the signal focus of its session and sleeps.
#include "out.h"

static ULONG APIENTRY onSignal(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->ExceptionNum != XCPT_SIGNAL || (rep->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)))
        return XCPT_CONTINUE_SEARCH;
    ULONG n = rep->ExceptionInfo[0];
    out("signal ");
    outHex(n);
    out("\n");
    DosAcknowledgeSignalException(n);
    return n == XCPT_SIGNAL_KILLPROC ? XCPT_CONTINUE_SEARCH : XCPT_CONTINUE_EXECUTION;
}

int main()
{
    platformAlone();
    EXCEPTIONREGISTRATIONRECORD reg = {nullptr, onSignal};
    DosSetExceptionHandler(&reg);
    ULONG mode = parseNumber(commandTail());
    if (mode == 2) {
        ULONG cTimes;
        DosSetSignalExceptionFocus(SIG_SETFOCUS, &cTimes);
        out("focus\n");
        for (;;)
            DosSleep(SEM_INDEFINITE_WAIT);
    }
    if (mode == 1) {
        ULONG n;
        DosEnterMustComplete(&n);
        out("in\n");
        char c;
        DosRead(HF_STDIN, &c, 1, &n);
        out("out\n");
        DosExitMustComplete(&n);
        out("ended\n");
        return 0;
    }
    out("ready\n");
    for (;;) {
        APIRET rc = DosSleep(SEM_INDEFINITE_WAIT);
        out("woke ");
        outHex(rc);
        out("\n");
    }
}
