// What the bootstrap made of the machine's version and virtual address
// limit. Each case runs in a machine instance created with its own
// OS2_VERSION and OS2_VALIMIT (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <os2.h>

extern "C" {
extern unsigned char _osmajor, _osminor;
extern unsigned long _sys_gcbVirtualAddressLimit;
}

namespace {

void expectState(ULONG major, ULONG minor, unsigned long limit)
{
    ULONG ver[2];
    ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, ver, sizeof(ver)), NO_ERROR);
    ASSERT_EQ(ver[0], major) << "the instance was not made with this case's settings";
    ASSERT_EQ(ver[1], minor);
    EXPECT_EQ(_osmajor, major);
    EXPECT_EQ(_osminor, minor);
    EXPECT_EQ(_sys_gcbVirtualAddressLimit, limit);
}

}  // namespace

TEST(StartupLimits, HighMemoryFromVersion2040)
{
    expectState(20, 40, 1024ul << 20);
}

TEST(StartupLimits, HighMemoryOnLaterMajorVersions)
{
    expectState(21, 0, 768ul << 20);
}

TEST(StartupLimits, NoHighMemoryBeforeVersion2040)
{
    expectState(20, 39, 0);
}

TEST(StartupLimits, NoHighMemoryAtExactly512MB)
{
    expectState(20, 45, 0);
}
