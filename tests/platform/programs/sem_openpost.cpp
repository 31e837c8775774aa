// Opens the shared event whose handle is given in hexadecimal, by that
// handle alone, and posts it. Prints the results of both calls.
#include "out.h"

int main()
{
    HEV h = parseNumber(commandTail());
    APIRET before = DosPostEventSem(h);
    APIRET opened = DosOpenEventSem(nullptr, &h);
    APIRET posted = DosPostEventSem(h);
    out("before=");
    outHex(before);
    out("\nopen=");
    outHex(opened);
    out("\npost=");
    outHex(posted);
    out("\n");
    DosCloseEventSem(h);
    return 0;
}
