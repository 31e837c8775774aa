// chmod and chown with their l and f forms in programs of the runtime,
// each group of checks in a process of its own.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <unistd.h>

#include "../sys/run_program.h"

namespace {

void expectGroup(const char *pszWord)
{
    EXPECT_EQ(diag::runClean("mode_calls", pszWord).out, "");
}

}  // namespace

TEST(ModeOwner, ModesReadOnlyAttributeAndMode) { expectGroup("mode"); }
TEST(ModeOwner, OwnersAndGroups) { expectGroup("owner"); }
TEST(ModeOwner, OnlyOwnersChangeModesAndGiveTheirGroups) { expectGroup("rights"); }
TEST(ModeOwner, DescriptorKinds) { expectGroup("kinds"); }
TEST(ModeOwner, AccessAndModificationTimes) { expectGroup("times"); }

TEST(ModeOwner, ADriveWithoutUnixAttributes)
{
    char *pszCwd = getcwd(nullptr, 0);
    ASSERT_EQ(os2SetDrive(12, pszCwd, "LAN"), NO_ERROR);   // L:
    free(pszCwd);
    expectGroup("lan");
}
