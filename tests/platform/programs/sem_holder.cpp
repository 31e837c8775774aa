// Takes the named mutex given on the command line and holds it until the
// process is killed (it blocks reading standard input).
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
    if (rc == NO_ERROR)
        rc = DosRequestMutexSem(h, SEM_INDEFINITE_WAIT);
    out(rc == NO_ERROR ? "owned\n" : "failed\n");
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
    return 0;
}
