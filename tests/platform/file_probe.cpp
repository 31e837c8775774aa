// Reports, for each handle number of the argument tail, what
// DosQueryHType says: "h<n>=<rc>" lines, then "end".
#include "programs/out.h"

int main()
{
    const char *p = commandTail();
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        ULONG h = parseNumber(p);
        while (*p && *p != ' ')
            ++p;
        ULONG type, attr;
        ULONG rc = DosQueryHType(h, &type, &attr);
        out("h");
        outHex(h);
        out("=");
        outHex(rc);
        out("\n");
    }
    out("end\n");
    return 0;
}
