// Symbolic links in programs of the runtime: made and read in one, their
// attributes read as any program would in another.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <unistd.h>

#include "../sys/run_program.h"

TEST(Symlinks, CreatedReadAndFollowed)
{
    EXPECT_EQ(diag::runClean("symlink_calls", "links").out, "");
    EXPECT_EQ(diag::runClean("symlink_calls", "eas").out, "") << "another process";
}

TEST(Symlinks, ADriveWithoutUnixAttributesRefusesThem)
{
    char *pszCwd = getcwd(nullptr, 0);
    ASSERT_EQ(os2SetDrive(12, pszCwd, "LAN"), NO_ERROR);   // L:
    free(pszCwd);
    EXPECT_EQ(diag::runClean("symlink_calls", "lan").out, "");
}
