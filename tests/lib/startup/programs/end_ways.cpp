// Ends the process in the way its first argument names, after loading the
// module whose termination logs a line and taking the named mutex
// "\SEM32\ENDWAYS" that the test made:
//   return      main returns 5
//   exit        exit(6)
//   dosexit     DosExit(EXIT_PROCESS, 7)
//   thread      DosExit(EXIT_THREAD, 8) on thread 1, the only thread
//   underscore  _exit(9)
//   killed      posts "\SEM32\ENDWAYS.READY" and waits to be killed
#include <os2.h>
#include <stdlib.h>

#include "../../../platform/programs/mem_args.h"
#include "../../../platform/programs/out.h"

int main()
{
    char mode[16];
    argWord(0, mode, sizeof(mode));
    char szFailing[CCHMAXPATH];
    HMODULE hmod = 0;
    if (DosLoadModule(szFailing, sizeof(szFailing), "C:" END_MODULE_PATH, &hmod) != NO_ERROR)
        return 100;
    HMTX hmtx = 0;
    if (DosOpenMutexSem("\\SEM32\\ENDWAYS", &hmtx) != NO_ERROR || DosRequestMutexSem(hmtx, 0) != NO_ERROR)
        return 101;
    if (sameText(mode, "return"))
        return 5;
    if (sameText(mode, "exit"))
        exit(6);
    if (sameText(mode, "dosexit"))
        DosExit(EXIT_PROCESS, 7);
    if (sameText(mode, "thread"))
        DosExit(EXIT_THREAD, 8);
    if (sameText(mode, "underscore"))
        _exit(9);
    if (sameText(mode, "killed")) {
        HEV hev = 0;
        if (DosOpenEventSem("\\SEM32\\ENDWAYS.READY", &hev) != NO_ERROR || DosPostEventSem(hev) != NO_ERROR)
            return 102;
        for (;;)
            DosSleep(SEM_INDEFINITE_WAIT);
    }
    return 103;
}
