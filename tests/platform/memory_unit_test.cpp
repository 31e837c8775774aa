// The refusal of buffers above the 512 MB line, which the file, pipe and
// country services ask for before they make their calls; and the memory
// calls in a host tool that links the platform without starting it.
#include <gtest/gtest.h>
#include <os2.h>
#include <stdlib.h>

#include "arena.h"

using namespace os2;

namespace {

const void *at(uintptr_t a) { return reinterpret_cast<const void *>(a); }

}  // namespace

TEST(HighBuffers, RefusedOnlyWhenTheInstanceSaysSo)
{
    setenv("OS2_REFUSE_HIGH", "1", 1);  // read when the instance is created, on first use
    struct Case {
        uintptr_t address;
        size_t size;
        APIRET want;
    } cases[] = {
        {0x00010000, 16, NO_ERROR},
        {0x1FFFFFF0, 16, NO_ERROR},               // ends on the last byte below the line
        {0x1FFFFFF0, 17, ERROR_INVALID_ADDRESS},  // its last byte is above
        {0x20000000, 1, ERROR_INVALID_ADDRESS},
        {0x20000000, 0, ERROR_INVALID_ADDRESS},
        {0x38400000, 4, ERROR_INVALID_ADDRESS},
        {0xFFFFFFF0, 64, ERROR_INVALID_ADDRESS},  // wraps around
        {0, 100, NO_ERROR},                        // null buffers pass
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkLowBuffer(at(c.address), c.size), c.want) << std::hex << c.address << " " << c.size;
    EXPECT_EQ(checkLowString(nullptr), NO_ERROR);
    char low[] = "low";
    EXPECT_EQ(checkLowString(low), uintptr_t(low) < 0x20000000 ? NO_ERROR : ERROR_INVALID_ADDRESS);
}

TEST(HighBuffers, AcceptedByDefault)
{
    unsetenv("OS2_REFUSE_HIGH");
    EXPECT_EQ(checkLowBuffer(at(0x20000000), 16), NO_ERROR);
    EXPECT_EQ(checkLowBuffer(at(0x40000000), 4096), NO_ERROR);
}

TEST(UnstartedPlatform, MemoryCallsRefuseAndTheHostViewStillAnswers)
{
    PVOID p = nullptr;
    PULONG word = nullptr;
    EXPECT_EQ(DosAllocMem(&p, 0x1000, PAG_COMMIT | PAG_READ), ULONG(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(DosAllocSharedMem(&p, nullptr, 0x1000, OBJ_GETTABLE | PAG_COMMIT | PAG_READ), ULONG(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(DosGetNamedSharedMem(&p, "\\SHAREMEM\\X", PAG_READ), ULONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DosFreeMem(reinterpret_cast<PVOID>(0x10000000)), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(DosAllocThreadLocalMemory(1, &word), ULONG(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(arenaAllocPrivateLow(0x1000, PAG_READ), nullptr);
    ULONG local = 0, cb = 4, fl = 0;
    ASSERT_EQ(DosQueryMem(&local, &cb, &fl), NO_ERROR);
    EXPECT_EQ(fl, PAG_COMMIT | PAG_READ | PAG_WRITE);
}
