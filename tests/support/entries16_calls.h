// The 16-bit entries of the platform's modules as a test driver reaches
// them, and the process-flag calls drivers make through them.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <string.h>

namespace os2test {

// The 16:16 address of entry `ordinal` of `module`.
inline PTR16 entry16(const char *module, ULONG ordinal)
{
    HMODULE h = 0;
    PFN pfn = nullptr;
    EXPECT_EQ(DosLoadModule(nullptr, 0, module, &h), NO_ERROR);
    EXPECT_EQ(DosQueryProcAddr(h, ordinal, nullptr, &pfn), NO_ERROR);
    return PTR16(uintptr_t(pfn));
}

// DosFlagProcess of flag A to process `pid` through its 16-bit entry.
inline ULONG flagProcessA(PID pid, USHORT arg)
{
    USHORT words[4] = {arg, PFLG_A, FLGP_PID, USHORT(pid)};  // pushed first to last: from the lowest address up
    unsigned char block[4 + sizeof(words)];
    ULONG cb = sizeof(words);
    memcpy(block, &cb, 4);
    memcpy(block + 4, words, sizeof(words));
    return os2CallFar16(block, entry16("DOSCALLS", ORD_DOSCALLS_DosFlagProcess));
}

// DosSetSigHandler for flag A: `handler` (a 16-bit entry, 0 for none) with
// `action`, no previous handler or action asked back.
inline ULONG setFlagAHandler(PTR16 handler, USHORT action)
{
    struct __attribute__((packed)) {
        ULONG cb;
        USHORT sigNum, action;
        PTR16 pfAction, ppfnPrev, pfnHandler;
    } b = {16, SIG_PFLG_A, action, 0, 0, handler};
    return os2CallFar16(&b, entry16("DOSCALLS", ORD_DOSCALLS_DosSetSigHandler));
}

}  // namespace os2test
