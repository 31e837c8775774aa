// The 16-bit calls of DOSCALLS, KBDCALLS and VIOCALLS, made through the
// call gate: each builds its argument block in 16-bit stack order (the
// first argument at the highest address), with its pointers as 16:16 far
// pointers, and returns the 16-bit result code.
//
// A 16-bit entry reaches only memory below the 512 MB line. The callers
// keep their records on their stacks, but the main thread's stack is the
// host's, above the line, on this machine: a record that lies high goes
// through a low copy, in and out.
#include <PellanLIBC/os2calls.h>

#include "safe/low_copy.h"

using corvx0::safe::LowScalar;

namespace {

// The far address of a 16-bit entry, looked up once; 0 when there is none.
class Entry16 {
public:
    constexpr Entry16(const char *pszModule, ULONG ulOrdinal) : pszModule_(pszModule), ulOrdinal_(ulOrdinal) {}

    ULONG address()
    {
        ULONG fp = __atomic_load_n(&fp_, __ATOMIC_ACQUIRE);
        if (fp)
            return fp;
        HMODULE hmod = 0;
        PFN pfn = nullptr;
        if (DosQueryModuleHandle(pszModule_, &hmod) != NO_ERROR
            || DosQueryProcAddr(hmod, ulOrdinal_, nullptr, &pfn) != NO_ERROR)
            return 0;
        fp = (ULONG)pfn;
        __atomic_store_n(&fp_, fp, __ATOMIC_RELEASE);
        return fp;
    }

private:
    const char *pszModule_;
    ULONG ulOrdinal_;
    ULONG fp_ = 0;
};

Entry16 gDosSetSigHandler("DOSCALLS", ORD_DOSCALLS_DosSetSigHandler);
Entry16 gDosFlagProcess("DOSCALLS", ORD_DOSCALLS_DosFlagProcess);
Entry16 gKbdCharIn("KBDCALLS", ORD_KBDCALLS_KbdCharIn);
Entry16 gKbdGetStatus("KBDCALLS", ORD_KBDCALLS_KbdGetStatus);
Entry16 gKbdSetStatus("KBDCALLS", ORD_KBDCALLS_KbdSetStatus);
Entry16 gVioGetMode("VIOCALLS", ORD_VIOCALLS_VioGetMode);

ULONG far16(void *pv)
{
    return pv ? _libc_32to16(pv) : 0;
}

#pragma pack(push, 1)
template <typename Args>
struct Block {
    ULONG cb = sizeof(Args);
    Args args;
};
struct SigHandlerArgs {
    USHORT usSigNum;
    USHORT fAction;
    ULONG fpPrevAction;
    ULONG fpPrevHandler;
    ULONG fpHandler;
};
struct FlagProcessArgs {
    USHORT usFlagArg;
    USHORT usFlagNum;
    USHORT fScope;
    USHORT pid;
};
struct CharInArgs {
    USHORT hkbd;
    USHORT fWait;
    ULONG fpKey;
};
struct RecordArgs {
    USHORT handle;
    ULONG fpRecord;
};
#pragma pack(pop)
static_assert(sizeof(SigHandlerArgs) == 16 && sizeof(FlagProcessArgs) == 8 && sizeof(CharInArgs) == 8
                  && sizeof(RecordArgs) == 6,
              "the block sizes of the 16-bit calls");

template <typename Args>
USHORT call(Entry16 &entry, const Args &args)
{
    ULONG fp = entry.address();
    if (!fp)
        return ERROR_PROC_NOT_FOUND;
    Block<Args> block;
    block.args = args;
    return USHORT(_libc_thunk1(&block, fp));
}

}  // namespace

USHORT DosSetSigHandler(PTR16 pfnSigHandler, PTR16 *ppfnPrev, PUSHORT pfAction, USHORT fAction, USHORT usSigNum)
{
    LowScalar<PTR16> prev(ppfnPrev, false);
    LowScalar<USHORT> action(pfAction, false);
    if (prev.failed() || action.failed())
        return ERROR_NOT_ENOUGH_MEMORY;
    return call(gDosSetSigHandler,
                SigHandlerArgs{usSigNum, fAction, far16(action.get()), far16(prev.get()), pfnSigHandler});
}

USHORT DosFlagProcess(USHORT pid, USHORT fScope, USHORT usFlagNum, USHORT usFlagArg)
{
    return call(gDosFlagProcess, FlagProcessArgs{usFlagArg, usFlagNum, fScope, pid});
}

USHORT KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, USHORT hkbd)
{
    LowScalar<KBDKEYINFO> key(pkbci, false);
    if (key.failed())
        return ERROR_NOT_ENOUGH_MEMORY;
    return call(gKbdCharIn, CharInArgs{hkbd, fWait, far16(key.get())});
}

USHORT KbdGetStatus(PKBDINFO pkbdinfo, USHORT hkbd)
{
    LowScalar<KBDINFO> info(pkbdinfo, false);
    if (info.failed())
        return ERROR_NOT_ENOUGH_MEMORY;
    return call(gKbdGetStatus, RecordArgs{hkbd, far16(info.get())});
}

USHORT KbdSetStatus(PKBDINFO pkbdinfo, USHORT hkbd)
{
    LowScalar<KBDINFO> info(pkbdinfo, false);
    if (info.failed())
        return ERROR_NOT_ENOUGH_MEMORY;
    return call(gKbdSetStatus, RecordArgs{hkbd, far16(info.get())});
}

USHORT VioGetMode(PVIOMODEINFO pvioModeInfo, USHORT hvio)
{
    LowScalar<VIOMODEINFO> mode(pvioModeInfo, false);
    if (mode.failed())
        return ERROR_NOT_ENOUGH_MEMORY;
    return call(gVioGetMode, RecordArgs{hvio, far16(mode.get())});
}
