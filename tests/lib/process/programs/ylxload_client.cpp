// The preloader client in a program of the runtime. The first word of the
// command tail:
//   planted   no server along PATH or beside the library: a load fails and
//             starts nothing (a "ylxload.exe" in the current directory stays
//             unused)
//   session   with the server along PATH: the calls in order, then stop
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ylxload.h>

#include "../../../platform/programs/out.h"

namespace {

bool pipeExists()
{
    APIRET rc = DosWaitNPipe("\\PIPE\\YLX\\YLXLOAD", 1);
    return rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND;
}

ULONG result(int rc)
{
    return ULONG(rc);
}

void planted()
{
    outKey("this", result(_ylxload_this(10)));
    outKey("connect", result(_ylxload_connect()));
    outKey("pipe", pipeExists());
}

void session()
{
    char szSelf[260];
    _execname(szSelf, sizeof(szSelf));
    outKey("minus2", result(_ylxload_prog(szSelf, -2)));
    outKey("stop_none", result(_ylxload_stop(0)));
    outKey("list_none", result(_ylxload_list_start()));
    outKey("pipe_before", pipeExists());
    outKey("load", result(_ylxload_this(100)));
    outKey("pipe_after", pipeExists());

    // 259 characters go; 260 do not.
    char szLong[262];
    memset(szLong, 'a', sizeof(szLong));
    szLong[259] = '\0';
    outKey("load259", result(_ylxload_request(_YLXLOAD_LOAD, szLong, 5)));
    szLong[259] = 'a';
    szLong[260] = '\0';
    outKey("load260", result(_ylxload_request(_YLXLOAD_LOAD, szLong, 5)));

    // The listing: each entry 0, then 1 and the level given back.
    outKey("list_start", result(_ylxload_list_start()));
    ULONG cEntries = 0, fSelf = 0, cSeconds = 0;
    for (;;) {
        char szPath[300];
        int c = 0;
        int rc = _ylxload_list_get(szPath, 8, &c);  // cut to 7 characters and terminated
        if (rc != 0) {
            outKey("list_end", result(rc));
            break;
        }
        cEntries++;
        if (strlen(szPath) == 7 && c == 100)
            fSelf = 1;
        if (c == 5)
            cSeconds += 5;
    }
    outKey("entries", cEntries);
    outKey("self_listed", fSelf);
    outKey("long_listed", cSeconds);
    outKey("disconnect_after_list", result(_ylxload_disconnect()));

    // Two connects and one disconnect close the pipe.
    outKey("connect1", result(_ylxload_connect()));
    outKey("connect2", result(_ylxload_connect()));
    outKey("disconnect1", result(_ylxload_disconnect()));
    outKey("disconnect2", result(_ylxload_disconnect()));

    outKey("unload", result(_ylxload_unload(szSelf, 1)));
    _ylxload_list_start();
    ULONG cLeft = 0;
    char szPath[260];
    int c;
    while (_ylxload_list_get(szPath, sizeof(szPath), &c) == 0)
        cLeft++;
    outKey("left", cLeft);
    outKey("stop", result(_ylxload_stop(1)));
}

}  // namespace

int main()
{
    if (commandIs("planted"))
        planted();
    else if (commandIs("session"))
        session();
    return 0;
}
