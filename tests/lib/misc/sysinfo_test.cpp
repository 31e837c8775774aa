// The system-information calls in programs of the runtime.
#include <unistd.h>

#include <filesystem>

#include "misc_program.h"

#include "../../../lib/sys/loadavg_decay.h"

TEST(SysInfo, UnameNamesTheSystemAndTheHost)
{
    misc::expectChecksPass("sysinfo", "uname 2.45");
    misc::expectChecksPass("sysinfo", "uname 2.45", {"HOSTNAME=abcdefghijklmnopqrst"});
}

// The instance of this case is made with OS2_VERSION=20.40 (CMakeLists.txt).
TEST(SysInfo, UnameOfAnInstanceOfVersion2040) { misc::expectChecksPass("sysinfo", "uname 2.40"); }

TEST(SysInfo, LimitsAndFileSystems) { misc::expectChecksPass("sysinfo", "limits"); }

// A fresh instance that holds the program alone (os2run becomes the
// program): the first call sets every average to its runnable threads.
TEST(SysInfo, LoadAverageOfAFreshInstance)
{
    namespace fs = std::filesystem;
    const std::string key = std::string(getenv("OS2_INSTANCE")) + "-alone";
    const char *pszDir = getenv("OS2_INSTANCE_DIR");
    const std::string prefix = "os2-" + std::to_string(getuid()) + "-" + key;
    auto removeInstance = [&] {
        for (const auto &e : fs::directory_iterator(pszDir ? pszDir : "/dev/shm"))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                fs::remove_all(e.path());
    };
    removeInstance();
    os2test::Os2runResult r = os2test::runThroughOs2run("sysinfo", {"loadavg"}, {{"OS2_INSTANCE", key}});
    removeInstance();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(SysInfo, LoadAverageDecayStep)
{
    using corvx0::loadavg::decayStep;
    struct Step {
        unsigned average, load, dt, window, want;
    };
    // Fixed point, 2048 = 1.0: e = trunc(2048 exp(-dt / window)), then
    // (average e + load (2048 - e)) / 2048; a whole window or more gives the load.
    const Step steps[] = {
        {0, 8192, 5000, 60000, 656},       {8192, 0, 5000, 60000, 7536},    {2048, 6144, 30000, 300000, 2438},
        {8192, 2048, 100000, 900000, 7544}, {4096, 0, 59999, 60000, 1506},   {4096, 0, 60000, 60000, 0},
        {4096, 2048, 900000, 900000, 2048}, {6144, 6144, 7000, 300000, 6144}, {2048, 0, 0, 60000, 2048},
        {4096, 2048, 300001, 300000, 2048},
    };
    for (const Step &s : steps)
        EXPECT_EQ(decayStep(s.average, s.load, s.dt, s.window, false), s.want)
            << s.average << " " << s.load << " " << s.dt << " " << s.window;
    EXPECT_EQ(decayStep(1000, 6144, 10, 60000, true), 6144u) << "no earlier sample";
}
