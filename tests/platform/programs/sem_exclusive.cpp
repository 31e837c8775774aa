// Enters a section guarded by a named mutex, shared with other copies of
// itself, many times: each entry writes "<", sleeps, and writes ">". Two
// copies that exclude each other never write "<<".
#include "out.h"

int main()
{
    static const char kName[] = "\\SEM32\\CORVX0\\TEST\\EXCLUSIVE";
    ULONG rounds = parseNumber(commandTail());
    HMTX h;
    APIRET rc = DosCreateMutexSem(kName, &h, 0, FALSE);
    if (rc == ERROR_DUPLICATE_NAME)
        rc = DosOpenMutexSem(kName, &h);
    if (rc != NO_ERROR) {
        out("open failed\n");
        return 1;
    }
    for (ULONG i = 0; i < rounds; ++i) {
        if (DosRequestMutexSem(h, 10000) != NO_ERROR) {
            out("request failed\n");
            return 2;
        }
        out("<");
        DosSleep(1);
        out(">");
        DosReleaseMutexSem(h);
    }
    DosCloseMutexSem(h);
    return 0;
}
