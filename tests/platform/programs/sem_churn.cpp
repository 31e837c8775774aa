// Opens (or creates) the named mutex given on the command line, says
// "ready", then requests and releases it until it is killed.
#include "out.h"

int main()
{
    const char *name = commandTail();
    while (*name == ' ')
        ++name;
    HMTX h;
    APIRET rc = DosCreateMutexSem(name, &h, 0, FALSE);
    if (rc == ERROR_DUPLICATE_NAME)
        rc = DosOpenMutexSem(name, &h);
    if (rc != NO_ERROR) {
        out("failed\n");
        return int(rc);
    }
    out("ready\n");
    for (;;) {
        if (DosRequestMutexSem(h, SEM_INDEFINITE_WAIT) != NO_ERROR || DosReleaseMutexSem(h) != NO_ERROR)
            return 1;
    }
}
