// A program built for the runtime calls the string routines through the
// library's <string.h> and <strings.h>.
#include <gtest/gtest.h>
#include <os2.h>

#include "os2test.h"

TEST(StringHeader, AProgramOfTheRuntimeCallsThePlainNames)
{
    RESULTCODES rc{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, "string_header\0\0", nullptr, &rc,
                         os2test::program("string_header").c_str()),
              NO_ERROR);
    EXPECT_EQ(rc.codeTerminate, TC_EXIT);
    EXPECT_EQ(rc.codeResult, 0u) << "the first check that failed";
}
