// Installs a handler for process flag A through the 16-bit DosSetSigHandler,
// reports "ready" and waits on standard input. The argument tail picks the
// behaviour:
//   accept  the handler reports the flag and the thread it runs on,
//           acknowledges it and ends the process with the flag's argument;
//   refuse  the flag is refused (SIGA_ERROR);
//   hold    the handler reports the flag and leaves it unacknowledged; each
//           byte 'a' read from standard input acknowledges it ("acked").
#include "programs/out.h"

namespace {

PTR16 gSetSigHandler;
bool gHold;

struct __attribute__((packed)) SetSigHandlerBlock {
    ULONG  cb;
    USHORT sigNum;
    USHORT action;
    PTR16  pfAction;
    PTR16  ppfnPrev;
    PTR16  pfnHandler;
};

ULONG setSigHandler(PTR16 handler, USHORT action, USHORT sigNum)
{
    SetSigHandlerBlock b = {16, sigNum, action, 0, 0, handler};
    return os2CallFar16(&b, gSetSigHandler);
}

ULONG APIENTRY onFlag(const void *args, ULONG cb)
{
    const unsigned char *a = static_cast<const unsigned char *>(args);
    USHORT sigNum = USHORT(a[0] | (a[1] << 8)), arg = USHORT(a[2] | (a[3] << 8));
    out("flag sig=");
    outHex(sigNum);
    out(" arg=");
    outHex(arg);
    out(" tid=");
    outHex(os2CurrentTid());
    out(" cb=");
    outHex(cb);
    out("\n");
    if (gHold)
        return 0;
    setSigHandler(0, SIGA_ACKNOWLEDGE, sigNum);
    DosExit(EXIT_PROCESS, arg);
}

bool startsWith(const char *s, const char *prefix)
{
    while (*prefix)
        if (*s++ != *prefix++)
            return false;
    return true;
}

}  // namespace

int main()
{
    HMODULE doscalls;
    PFN pfn;
    if (DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls) ||
        DosQueryProcAddr(doscalls, ORD_DOSCALLS_DosSetSigHandler, nullptr, &pfn))
        return 1;
    gSetSigHandler = PTR16(ULONG(pfn));
    PTR16 handler;
    if (os2MakeEntry16(onFlag, &handler))
        return 2;
    USHORT action = startsWith(commandTail(), "refuse") ? SIGA_ERROR : SIGA_ACCEPT;
    gHold = startsWith(commandTail(), "hold");
    out("ready rc=");
    outHex(setSigHandler(handler, action, SIG_PFLG_A));
    out("\n");
    char c;
    ULONG n;
    for (;;) {
        APIRET rcRead = DosRead(HF_STDIN, &c, 1, &n);  // a flag ends a read that waits
        if (rcRead == ERROR_INTERRUPT)
            continue;
        if (rcRead != NO_ERROR || n != 1)
            break;
        if (c == 'a') {
            ULONG rc = setSigHandler(0, SIGA_ACKNOWLEDGE, SIG_PFLG_A);  // a waiting flag arrives here
            out("acked rc=");
            outHex(rc);
            out("\n");
        }
    }
    return 0xEE;
}
