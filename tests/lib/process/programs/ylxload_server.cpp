// A preloader server for the client's tests, not part of the system: with
// "-server" it serves the pipe "/pipe/ylx/ylxload" (loads kept with their
// seconds, unloads, lists, stop on 3 and 7), closes the standard handles it
// inherited and ends after a minute without a request.
#include <os2.h>
#include <string.h>

#include "../../../platform/programs/out.h"

namespace {

struct Record {
    ULONG uCode;
    LONG cSeconds;
    char szPath[260];
};

constexpr unsigned kEntries = 16;
Record gaEntries[kEntries];
volatile ULONG gulLastRequest;

void APIENTRY idleWatch(ULONG)
{
    for (;;) {
        DosSleep(1000);
        if (os2MsCount() - gulLastRequest > 60000)
            DosExit(EXIT_PROCESS, 0);
    }
}

Record *find(const char *pszPath)
{
    for (Record &e : gaEntries)
        if (e.szPath[0] && !strcmp(e.szPath, pszPath))
            return &e;
    return nullptr;
}

void answer(HPIPE h, ULONG uCode, LONG cSeconds, const char *pszPath)
{
    Record r = {uCode, cSeconds, ""};
    strcpy(r.szPath, pszPath);
    ULONG cb;
    DosWrite(h, &r, sizeof(r), &cb);
}

// One request; false to stop.
bool serve(HPIPE h, const Record &r)
{
    switch (r.uCode) {
    case 1:
        if (Record *p = find(r.szPath)) {
            p->cSeconds = r.cSeconds;
        } else {
            for (Record &e : gaEntries)
                if (!e.szPath[0]) {
                    e = r;
                    break;
                }
        }
        return true;
    case 2:
    case 6:
        if (Record *p = find(r.szPath))
            p->szPath[0] = '\0';
        if (r.uCode == 6)
            answer(h, 0, 0, "");
        return true;
    case 8:
        for (const Record &e : gaEntries)
            if (e.szPath[0])
                answer(h, 0, e.cSeconds, e.szPath);
        answer(h, 1, 0, "");
        return true;
    case 7:
        answer(h, 0, 0, "");
        return false;
    default:  // 3 and anything unknown
        return r.uCode != 3;
    }
}

}  // namespace

int main()
{
    if (!commandIs("-server"))
        return 1;
    for (HFILE hf = 0; hf < 3; hf++)
        DosClose(hf);
    HPIPE h;
    if (DosCreateNPipe("\\PIPE\\YLX\\YLXLOAD", &h, NP_ACCESS_DUPLEX | NP_NOINHERIT,
                       NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1, 16 * sizeof(Record), 16 * sizeof(Record),
                       0) != NO_ERROR)
        return 2;
    gulLastRequest = os2MsCount();
    TID tid;
    DosCreateThread(&tid, idleWatch, 0, 0, 0x10000);
    for (;;) {
        if (DosConnectNPipe(h) != NO_ERROR)
            return 3;
        for (;;) {
            Record r;
            ULONG cb = 0;
            if (DosRead(h, &r, sizeof(r), &cb) != NO_ERROR || cb != sizeof(r))
                break;
            gulLastRequest = os2MsCount();
            if (!serve(h, r)) {
                DosDisConnectNPipe(h);
                return 0;
            }
        }
        DosDisConnectNPipe(h);
    }
}
