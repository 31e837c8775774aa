// _os2_bad, the target of an OS/2 call the loader did not fix up, and
// issetugid: no program of this system runs with ids it did not start
// with.
#include <stdlib.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

extern "C" __attribute__((__noreturn__)) void _os2_bad(void)
{
    static const char szMessage[] = "\r\nOS/2 API call not fixed up\r\n";
    __write(2, szMessage, sizeof(szMessage) - 1);
    _exit(2);
}

int issetugid(void)
{
    return 0;
}
