// The system-information calls in programs of the runtime.
#include "misc_program.h"

TEST(SysInfo, UnameNamesTheSystemAndTheHost)
{
    misc::expectChecksPass("sysinfo", "uname 2.45");
    misc::expectChecksPass("sysinfo", "uname 2.45", {"HOSTNAME=abcdefghijklmnopqrst"});
}

// The instance of this case is made with OS2_VERSION=20.40 (CMakeLists.txt).
TEST(SysInfo, UnameOfAnInstanceOfVersion2040) { misc::expectChecksPass("sysinfo", "uname 2.40"); }

TEST(SysInfo, LimitsAndFileSystems) { misc::expectChecksPass("sysinfo", "limits"); }
