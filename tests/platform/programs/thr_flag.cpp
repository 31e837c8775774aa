// Takes process flag A through the 16-bit DosSetSigHandler, then runs a
// must-complete section between "in" and "out" that lasts until a byte
// arrives on its standard input. The flag's
// handler reports it and ends the process with the flag's argument, so a
// flag sent during the section shows after "out".
#include "out.h"

namespace {

PTR16 gSetSigHandler;

struct __attribute__((packed)) SetSigHandlerBlock {
    ULONG  cb;
    USHORT sigNum;
    USHORT action;
    PTR16  pfAction;
    PTR16  ppfnPrev;
    PTR16  pfnHandler;
};

ULONG setSigHandler(PTR16 handler, USHORT action)
{
    SetSigHandlerBlock b = {16, SIG_PFLG_A, action, 0, 0, handler};
    return os2CallFar16(&b, gSetSigHandler);
}

ULONG APIENTRY onFlag(const void *args, ULONG)
{
    const unsigned char *a = static_cast<const unsigned char *>(args);
    out("flag\n");
    setSigHandler(0, SIGA_ACKNOWLEDGE);
    DosExit(EXIT_PROCESS, ULONG(a[2] | (a[3] << 8)));
}

}  // namespace

int main()
{
    HMODULE doscalls;
    PFN pfn;
    PTR16 handler;
    if (DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls) ||
        DosQueryProcAddr(doscalls, ORD_DOSCALLS_DosSetSigHandler, nullptr, &pfn))
        return 1;
    gSetSigHandler = PTR16(ULONG(pfn));
    if (os2MakeEntry16(onFlag, &handler) || setSigHandler(handler, SIGA_ACCEPT))
        return 2;
    ULONG n;
    DosEnterMustComplete(&n);
    out("in\n");
    char c;
    DosRead(HF_STDIN, &c, 1, &n);
    out("out\n");
    DosExitMustComplete(&n);
    DosSleep(5000);
    out("no flag\n");
    return 0;
}
