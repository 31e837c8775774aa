// A program built for the runtime calls the wide routines through the
// library's <wchar.h>, with its 16-bit wchar_t.
#include <gtest/gtest.h>
#include <os2.h>

#include "os2test.h"

TEST(WideHeader, AProgramOfTheRuntimeCallsThePlainNames)
{
    RESULTCODES rc{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "wide_header\0\0", nullptr, &rc, os2test::program("wide_header").c_str()),
              NO_ERROR);
    EXPECT_EQ(rc.codeTerminate, TC_EXIT);
    EXPECT_EQ(rc.codeResult, 0u) << "the first check that failed";
}
