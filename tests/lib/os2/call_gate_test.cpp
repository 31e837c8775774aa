// The 32-to-16-bit call gate and the 16-bit calls behind it.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "corvx0_os2.h"

// Calls pfn with ESP set to pvTop and hands its EAX back. The old stack pointer waits in EBP,
// which the callee must preserve, so the caller's stack returns even though ESP was replaced. No
// arguments are pushed on the new stack, so what pfn needs has to come through globals; pvUnused
// is not read.
extern "C" ULONG callOnStack(void *pvTop, ULONG (*pfn)(void), void *pvUnused);
asm(R"(
        .text
        .globl  callOnStack
        .type   callOnStack, @function
callOnStack:
        pushl   %ebp
        movl    %esp, %ebp
        movl    8(%ebp), %eax
        movl    12(%ebp), %ecx
        movl    %eax, %esp
        call    *%ecx
        movl    %ebp, %esp
        popl    %ebp
        ret
        .size   callOnStack, .-callOnStack
)");

namespace {

// What the 16-bit entry saw of its frame.
struct Seen {
    // Points into a frame that is gone once the gate returns, so the tests compare the address and
    // read the bytes from ab.
    const unsigned char *pArgs = nullptr;
    ULONG cb = 0;
    unsigned char ab[16] = {};
    // Starts at 1 so that the alignment checks fail when the entry was never called.
    uintptr_t uCallSite = 1;  // the stack pointer at the call of the entry
} gSeen;

// The result has different halves, 0x0012 for DX and 0x0034 for AX, so a lost or swapped half
// shows.
ULONG APIENTRY recordFrame(const void *pArgs, ULONG cb)
{
    gSeen.pArgs = static_cast<const unsigned char *>(pArgs);
    gSeen.cb = cb;
    // The CFA is the stack pointer before the call pushed its return address, the value that must
    // be a multiple of 16.
    gSeen.uCallSite = uintptr_t(__builtin_dwarf_cfa());
    // The copy stops at 16 bytes, while cb keeps the full count.
    memcpy(gSeen.ab, pArgs, cb < sizeof(gSeen.ab) ? cb : sizeof(gSeen.ab));
    return 0x00120034;
}

// cb counts only the argument bytes after it, 5 * 2 = 10; sizeof would also take in the tail
// padding.
struct Block {
    ULONG cb;
    USHORT aus[5];
} gBlock = {10, {1, 2, 3, 4, 5}};
ULONG gfpEntry;

// Takes its inputs from gBlock and gfpEntry because callOnStack passes no arguments.
ULONG gateCall()
{
    return _libc_thunk1(&gBlock, gfpEntry);
}

// Runs the gate with the stack pointer cbAbove bytes above a 64 KB
// boundary of a low stack; returns the boundary.
ULONG runAbove(ULONG cbAbove, ULONG *pulResult)
{
    char *stack = allocArea(false, 0x40000);
    // Rounding down leaves at least 0x20000 bytes of the area below the boundary for the frames
    // and 0x10000 above it, so cbAbove must stay under 0x10000.
    ULONG boundary = ((ULONG)stack + 0x30000) & ~0xFFFFUL;
    *pulResult = callOnStack(reinterpret_cast<void *>(boundary + cbAbove), gateCall, nullptr);
    return boundary;
}

class CallGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        PTR16 fp = 0;
        ASSERT_EQ(os2MakeEntry16(recordFrame, &fp), NO_ERROR);
        gfpEntry = fp;
        // Clears what an earlier test recorded, so each test sees only its own call.
        gSeen = Seen{};
    }
};

TEST_F(CallGate, ArgumentsArriveInStackOrderAndDxAxComesBack)
{
    EXPECT_EQ(_libc_thunk1(&gBlock, gfpEntry), 0x00120034UL);
    ASSERT_EQ(gSeen.cb, 10u);
    EXPECT_EQ(memcmp(gSeen.ab, gBlock.aus, 10), 0);
    EXPECT_NE((const void *)gSeen.pArgs, (const void *)gBlock.aus) << "the arguments are copied onto the stack";
    EXPECT_EQ(gSeen.uCallSite % 16, 0u) << "the entry is called on a stack aligned as the calling convention wants";
}

TEST_F(CallGate, FrameNearA64KBoundaryStartsBelowIt)
{
    ULONG ulResult = 0;
    // 100 is a multiple of 4 but not of 16, so the gate must align the stack itself as well as
    // move the frame below the boundary.
    ULONG boundary = runAbove(100, &ulResult);
    EXPECT_EQ(ulResult, 0x00120034UL);
    ASSERT_EQ(gSeen.cb, 10u);
    EXPECT_EQ(memcmp(gSeen.ab, gBlock.aus, 10), 0);
    ULONG uArgs = (ULONG)gSeen.pArgs;
    EXPECT_LT(uArgs, boundary);
    EXPECT_GE(uArgs, boundary - 0x1000) << "the frame starts right below the boundary";
    // Compares the 64 KB blocks of the first and last byte. The -1 matters for a frame that ends
    // exactly at the boundary: 10 bytes from 0xFFF6 end at 0xFFFF and do not cross.
    EXPECT_EQ(uArgs >> 16, (uArgs + gSeen.cb - 1) >> 16) << "the frame does not cross a boundary";
    EXPECT_EQ(gSeen.uCallSite % 16, 0u) << "aligned also for a caller that kept 4-byte alignment only";
}

TEST_F(CallGate, FrameFarFromABoundaryStaysWhereItIs)
{
    ULONG ulResult = 0;
    // Half a block above the boundary there is ample room, so the arguments must lie within 0x1000
    // bytes below the starting stack pointer.
    ULONG boundary = runAbove(0x8000, &ulResult);
    EXPECT_EQ(ulResult, 0x00120034UL);
    EXPECT_GT((ULONG)gSeen.pArgs, boundary + 0x7000);
    EXPECT_LT((ULONG)gSeen.pArgs, boundary + 0x8000);
}

TEST(FarPointers, TiledBothWays)
{
    char *low = allocArea(false);
    ULONG fp = _libc_32to16(low + 0x1234);
    // The upper half of the address becomes a selector and the lower half stays the offset:
    // 0x00121234 gives 0x12 << 3 | 7 = 0x97, so 0x00971234. The formula relies on the area
    // starting at a 64 KB boundary.
    EXPECT_EQ(fp, ((((ULONG)low >> 16) << 3 | 7) << 16) | 0x1234);
    EXPECT_EQ(_libc_16to32(fp), low + 0x1234);
    EXPECT_EQ(_libc_32to16(allocArea(true)), OS2_FAR16_REFUSED);
}

// Each 16-bit wrapper answers as the far call of its entry does with a
// record below the line, also when the caller's record lies above it
// (the main thread's stack does, on this machine).
TEST(Calls16, WrappersAnswerAsTheirEntries)
{
    HMODULE hmodVio = 0, hmodKbd = 0, hmodDos = 0;
    ASSERT_EQ(DosQueryModuleHandle("VIOCALLS", &hmodVio), NO_ERROR);
    ASSERT_EQ(DosQueryModuleHandle("KBDCALLS", &hmodKbd), NO_ERROR);
    ASSERT_EQ(DosQueryModuleHandle("DOSCALLS", &hmodDos), NO_ERROR);
    // Looks the entry up by ordinal; the returned value is used as a 16:16 pointer, not as a flat
    // address to call.
    auto entry = [](HMODULE hmod, ULONG ord) {
        PFN pfn = nullptr;
        EXPECT_EQ(DosQueryProcAddr(hmod, ord, nullptr, &pfn), NO_ERROR);
        return (PTR16)(ULONG)pfn;
    };
    char *low = allocArea(false);
    char *high = allocArea(true);

    VIOMODEINFO *pLowMode = reinterpret_cast<VIOMODEINFO *>(low);
    memset(pLowMode, 0, sizeof(*pLowMode));
    pLowMode->cb = sizeof(*pLowMode);
    // Packed so that fp follows h directly, making 2 + 4 = 6 argument bytes; padding would shift
    // the far pointer. The fields run in the reverse order of the wrapper's parameters, the handle
    // first.
    struct __attribute__((packed)) {
        ULONG cb = 6;
        USHORT h = 0;
        ULONG fp;
    } recordBlock;
    recordBlock.fp = _libc_32to16(pLowMode);
    // Only the low 16 bits are the return code, so the DX half is dropped before comparing.
    USHORT rcDirect = USHORT(os2CallFar16(&recordBlock, entry(hmodVio, ORD_VIOCALLS_VioGetMode)));
    VIOMODEINFO mode{};
    mode.cb = sizeof(mode);
    EXPECT_EQ(VioGetMode(&mode, 0), rcDirect);
    EXPECT_EQ(mode.col, pLowMode->col);
    EXPECT_EQ(mode.row, pLowMode->row);
    VIOMODEINFO *pHighMode = reinterpret_cast<VIOMODEINFO *>(high);
    pHighMode->cb = sizeof(*pHighMode);
    EXPECT_EQ(VioGetMode(pHighMode, 0), rcDirect);
    EXPECT_EQ(pHighMode->row, pLowMode->row);

    KBDINFO *pLowKbd = reinterpret_cast<KBDINFO *>(low + 0x100);
    pLowKbd->cb = sizeof(KBDINFO);
    // KbdGetStatus takes the same pair of handle and far pointer, so only fp changes in the block.
    recordBlock.fp = _libc_32to16(pLowKbd);
    rcDirect = USHORT(os2CallFar16(&recordBlock, entry(hmodKbd, ORD_KBDCALLS_KbdGetStatus)));
    KBDINFO kbd{};
    kbd.cb = sizeof(kbd);
    EXPECT_EQ(KbdGetStatus(&kbd, 0), rcDirect);
    EXPECT_EQ(kbd.fsMask, pLowKbd->fsMask);

    // A flag to a process that does not exist.
    struct __attribute__((packed)) {
        // Four USHORTs make 8 bytes, again last parameter first: the wrapper call below passes
        // pid, scope, flag, arg.
        ULONG cb = 8;
        USHORT arg = 1, flag = PFLG_A, scope = FLGP_PID, pid = 0x7FF0;
    } flagBlock;
    rcDirect = USHORT(os2CallFar16(&flagBlock, entry(hmodDos, ORD_DOSCALLS_DosFlagProcess)));
    // Makes sure the comparison that follows is between two failures with the same code, not two
    // successes.
    EXPECT_NE(rcDirect, NO_ERROR);
    EXPECT_EQ(DosFlagProcess(0x7FF0, FLGP_PID, PFLG_A, 1), rcDirect);
}

// The handler registered for flag A through the wrapper is what the
// previous-handler output of the next registration reports.
TEST(Calls16, SetSigHandlerReportsThePreviousHandler)
{
    PTR16 fpHandler = 0;
    ASSERT_EQ(os2MakeEntry16(recordFrame, &fpHandler), NO_ERROR);
    PTR16 fpPrev = 0xDEAD;
    // Holds no valid action beforehand, so the SIGA_KILL check proves that the call wrote the
    // output.
    USHORT fPrevAction = 0xBEEF;
    ASSERT_EQ(DosSetSigHandler(fpHandler, &fpPrev, &fPrevAction, SIGA_ACCEPT, SIG_PFLG_A), NO_ERROR);
    EXPECT_EQ(fPrevAction, SIGA_KILL);
    // Registers no handler and ignores the flag, which also takes the test's entry out of use
    // after its address is reported.
    ASSERT_EQ(DosSetSigHandler(0, &fpPrev, &fPrevAction, SIGA_IGNORE, SIG_PFLG_A), NO_ERROR);
    EXPECT_EQ(fpPrev, fpHandler);
    EXPECT_EQ(fPrevAction, SIGA_ACCEPT);
}

}  // namespace
