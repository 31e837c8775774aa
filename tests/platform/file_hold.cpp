// Opens the file named by the argument tail for reading, denying writers,
// reports "held rc=<rc>" and keeps it open until standard input ends.
#include "programs/out.h"

int main()
{
    HFILE h;
    ULONG action;
    ULONG rc = DosOpen(commandTail(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                       OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
    out("held rc=");
    outHex(rc);
    out("\n");
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
    return 0;
}
