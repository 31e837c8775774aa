// Creates a file with the Unix attributes of a new file, or holds one
// open denying reading and writing, as the program of the runtime that the
// attribute tests read against. The first word says what, the rest is the
// native path.
//   create  reports "uid", "gid", "mode", "inohi" and "inolo" of the list
//   hold    reports "held" and keeps the file open until standard input ends
#include <os2.h>
#include <string.h>
#include <PellanLIBC/unixattribs.h>

#include "../../../platform/programs/out.h"

int main()
{
    const char *pszPath = commandArgument();
    ULONG ulAction = 0;
    HFILE h = 0;
    if (commandIs("create")) {
        __LIBC_FSUNIXATTRIBSCREATEFEA2LIST List;
        memcpy(&List, &__libc_gFsUnixAttribsCreateFEA2List, sizeof(List));
        __libc_back_fsUnixAttribsInit(&List, pszPath, 0100640);
        EAOP2 EaOp2 = {nullptr, reinterpret_cast<PFEA2LIST>(&List), 0};
        ULONG rc = DosOpen(pszPath, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS,
                           OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, &EaOp2);
        outKey("created", rc);
        DosClose(h);
        outKey("uid", List.uUID);
        outKey("gid", List.uGID);
        outKey("mode", List.uMode);
        outKey("inohi", ULONG(List.uINO >> 32));
        outKey("inolo", ULONG(List.uINO));
        return 0;
    }
    if (commandIs("hold")) {
        ULONG rc = DosOpen(pszPath, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                           OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
        outKey("held", rc);
        char c;
        ULONG n;
        DosRead(HF_STDIN, &c, 1, &n);
        return 0;
    }
    return 1;
}
