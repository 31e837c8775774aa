// Holds a file in a program of the runtime until it is killed or its
// standard input ends; the first word of the command tail says how, the
// rest is the path. Reports "held=<hex result>".
//   flock    DosOpen read-write, then flock(LOCK_EX)
//   denyall  DosOpen read-only, denying reading and writing
//   denyread DosOpen read-only, denying reading
//   sopen-dw sopen read-only, denying writing
#include <fcntl.h>
#include <io.h>
#include <os2.h>
#include <share.h>
#include <sys/file.h>

#include "../../../platform/programs/out.h"

namespace {

ULONG openDenying(const char *pszPath, ULONG fShare, ULONG fAccess, HFILE *ph)
{
    ULONG ulAction = 0;
    return DosOpen(pszPath, ph, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                   fAccess | fShare | OPEN_FLAGS_NOINHERIT, nullptr);
}

}  // namespace

int main()
{
    const char *pszPath = commandArgument();
    HFILE h = 0;
    ULONG rc;
    if (commandIs("flock")) {
        rc = openDenying(pszPath, OPEN_SHARE_DENYNONE, OPEN_ACCESS_READWRITE, &h);
        if (rc == NO_ERROR)
            rc = ULONG(flock(int(h), LOCK_EX));
    } else if (commandIs("denyall")) {
        rc = openDenying(pszPath, OPEN_SHARE_DENYREADWRITE, OPEN_ACCESS_READONLY, &h);
    } else if (commandIs("denyread")) {
        rc = openDenying(pszPath, OPEN_SHARE_DENYREAD, OPEN_ACCESS_READONLY, &h);
    } else if (commandIs("sopen-dw")) {
        int fh = sopen(pszPath, O_RDONLY, SH_DENYWR);
        rc = fh < 0 ? ULONG(-1) : 0;
    } else {
        rc = ERROR_INVALID_FUNCTION;
    }
    outKey("held", rc);
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
    return 0;
}
