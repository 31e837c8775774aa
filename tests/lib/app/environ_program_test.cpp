// The environment of a program started with DosExecPgm: the array start-up
// built over the block, with the block's duplicates, and unsetenv on it.
#include <gtest/gtest.h>
#include <os2.h>

#include <string>

#include "os2test.h"

using os2test::program;
using os2test::StdoutCapture;

TEST(EnvironProgram, UnsetenvRemovesEveryDuplicateTheBlockHeld)
{
    const char args[] = "environ_unset\0D\0";
    const char env[] = "D=1\0X=2\0D=3\0DD=4\0D=\0\0";
    StdoutCapture cap;
    RESULTCODES rc{};
    char fail[64] = "";
    ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, args, env, &rc, program("environ_unset").c_str()), NO_ERROR)
        << fail;
    std::string out = cap.readAll();
    EXPECT_EQ(rc.codeResult, 0u);
    // Removing needs no new array: the start-up array shrinks in place.
    EXPECT_EQ(out, "env=X=2\nenv=DD=4\narray=start-up\n");
}
