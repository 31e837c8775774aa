// Drives and devices as DosQueryFSAttach and DosQueryFSInfo tell them, the
// drive settings, and the current drive and directories of a process and
// of the programs it starts.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "os2test.h"

using namespace os2test;

namespace {

// Gives an empty string when getcwd fails. Callers append host paths such as "/lan" to it, so the
// result has forward slashes and no drive letter.
std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

// Unpacked answer of one attach query. When rc is not NO_ERROR, type stays 0 and the strings stay
// empty, so rc has to be looked at first.
struct Attach {
    APIRET rc;
    USHORT type;
    std::string name, fsd, data;
};

// Asks for one drive or device by name and unpacks the packed answer into strings. cb is the size
// told to the call and must not exceed the 512 bytes of buf; the size the call writes back ends in
// this local copy and is lost to the caller.
Attach queryAttach(const char *name, ULONG cb = 512)
{
    alignas(4) char buf[512] = {};
    Attach a{};
    a.rc = DosQueryFSAttach(name, 0, FSAIL_QUERYNAME, reinterpret_cast<PFSQBUFFER2>(buf), &cb);
    if (a.rc == NO_ERROR) {
        auto *q = reinterpret_cast<FSQBUFFER2 *>(buf);
        // The three texts lie one after another from szName on, and cbName and cbFSDName leave out
        // the closing NUL. For "L:" with "LAN", the file system name starts at p + 3 and the data
        // at p + 3 + 3 + 1 = p + 7, so the fixed members after szName can't be used to find them.
        const char *p = reinterpret_cast<const char *>(q->szName);
        a.type = q->iType;
        a.name.assign(p, q->cbName);
        a.fsd.assign(p + q->cbName + 1, q->cbFSDName);
        // cbFSAData is treated as counting a closing NUL, unlike the other two lengths, so one is
        // taken off. The test for zero keeps an empty item from turning into a huge length.
        a.data.assign(p + q->cbName + 1 + q->cbFSDName + 1, q->cbFSAData ? q->cbFSAData - 1 : 0);
    }
    return a;
}

// Runs fs_agent, named by its C: path so that it is found from any current
// drive, and returns what it wrote.
std::string runAgent(const std::string &tail, ULONG *result = nullptr)
{
    // The argument block is the program name, a NUL, the tail and two NULs. The NULs are appended
    // as characters because a string literal would end at the first one.
    std::string args = std::string("fs_agent") + '\0' + tail + '\0' + '\0';
    std::string exe = "C:" + program("fs_agent");
    // The capture has to stand before the program starts, or its output would go to the test's own
    // stdout. EXEC_SYNC returns after the program has ended, so readAll then finds the whole
    // output.
    StdoutCapture cap;
    RESULTCODES rc{};
    char fail[64] = "";
    APIRET started = DosExecPgm(fail, sizeof(fail), EXEC_SYNC, args.c_str(), nullptr, &rc, exe.c_str());
    EXPECT_EQ(started, NO_ERROR) << fail;
    if (result)
        *result = rc.codeResult;
    return cap.readAll();
}

}  // namespace

TEST(FsDrives, AttachOfDrivesAndDevices)
{
    mkdir("lan", 0755);
    // Drives are numbered from 1 for A:, so 12 is L:, and later 3 is C:, 4 D:, 5 E:, 17 Q: and 18
    // R:.
    ASSERT_EQ(os2SetDrive(12, (cwd() + "/lan").c_str(), "LAN"), NO_ERROR);
    ASSERT_EQ(os2SetDriveOptions(12, "remote=\\\\SERVER\\SHARE"), NO_ERROR);
    struct Case {
        const char *name;
        APIRET rc;
        USHORT type;
        const char *shown, *fsd, *data;
    } cases[] = {
        {"C:", NO_ERROR, FSAT_LOCALDRV, "C:", "JFS", ""},
        {"c:", NO_ERROR, FSAT_LOCALDRV, "C:", "JFS", ""},
        {"L:", NO_ERROR, FSAT_REMOTEDRV, "L:", "LAN", "\\\\SERVER\\SHARE"},
        {"Q:", ERROR_INVALID_DRIVE, 0, "", "", ""},
        {"C:\\", ERROR_INVALID_DRIVE, 0, "", "", ""},
        {"\\DEV\\NUL", NO_ERROR, FSAT_CHARDEV, "NUL", "", ""},
        {"/dev/nul", NO_ERROR, FSAT_CHARDEV, "NUL", "", ""},
        {"\\dev/Con", NO_ERROR, FSAT_CHARDEV, "CON", "", ""},
        {"/DEV/clock$", NO_ERROR, FSAT_CHARDEV, "CLOCK$", "", ""},
        {"\\DEV\\NOSUCH", ERROR_INVALID_DRIVE, 0, "", "", ""},
        {"NUL", ERROR_INVALID_DRIVE, 0, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Attach a = queryAttach(c.name);
        ASSERT_EQ(a.rc, c.rc);
        if (c.rc != NO_ERROR)
            continue;
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.name, c.shown);
        EXPECT_EQ(a.fsd, c.fsd);
        EXPECT_EQ(a.data, c.data);
    }
    // Too small a buffer tells the size it needs.
    alignas(4) char small[8];
    ULONG cb = sizeof(small);
    EXPECT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, reinterpret_cast<PFSQBUFFER2>(small), &cb),
              ULONG(ERROR_BUFFER_OVERFLOW));
    // Eight bytes for the four USHORT fields before the names, 3 for "C:" and 4 for "JFS", each
    // with its NUL: 15 in all. Drive C: has no attach data to add.
    EXPECT_EQ(cb, 8u + 3 + 4);
    EXPECT_EQ(DosQueryFSAttach("C:", 0, 7, reinterpret_cast<PFSQBUFFER2>(small), &cb), ULONG(ERROR_INVALID_LEVEL));
}

TEST(FsDrives, SpaceLabelSerialAndNotReady)
{
    FSALLOCATE a{};
    ASSERT_EQ(DosQueryFSInfo(3, FSIL_ALLOC, &a, sizeof(a)), NO_ERROR);
    struct statvfs vfs;
    // C: is compared with the host's root directory, which is why host paths elsewhere work with
    // "C:" put before them.
    ASSERT_EQ(statvfs("/", &vfs), 0);
    EXPECT_EQ(a.cbSector, 512);
    // A unit must be as large as the host's fragment: with f_frsize 4096 and sectors of 512 bytes,
    // cSectorUnit has to be 8.
    EXPECT_EQ(ULONGLONG(a.cSectorUnit) * a.cbSector, ULONGLONG(vfs.f_frsize));
    EXPECT_EQ(a.cUnit, ULONG(vfs.f_blocks));
    // Free space may change between the two calls, so it is held to a range and not compared with
    // the host's figure.
    EXPECT_GT(a.cUnitAvail, 0u);
    EXPECT_LE(a.cUnitAvail, a.cUnit);

    mkdir("vol", 0755);
    ASSERT_EQ(os2SetDrive(5, (cwd() + "/vol").c_str(), "HPFS"), NO_ERROR);
    ASSERT_EQ(os2SetDriveOptions(5, "label=WORKDATA,serial=1a2b3c4d"), NO_ERROR);
    FSINFO v{};
    ASSERT_EQ(DosQueryFSInfo(5, FSIL_VOLSER, &v, sizeof(v)), NO_ERROR);
    ULONG serial;
    // The serial number fills the first four bytes of the volume answer, where FSINFO declares a
    // date and time, so it is copied out as raw bytes. The option text is read as hexadecimal.
    memcpy(&serial, &v, 4);
    EXPECT_EQ(serial, 0x1a2b3c4du);
    EXPECT_EQ(std::string(v.vol.szVolLabel, v.vol.cch), "WORKDATA");
    FSINFO c{};
    ASSERT_EQ(DosQueryFSInfo(0, FSIL_VOLSER, &c, sizeof(c)), NO_ERROR) << "0 is the current drive";
    EXPECT_EQ(c.vol.cch, 0);
    EXPECT_NE(memcmp(&c, &v, 4), 0) << "each drive has a serial of its own";

    // A drive without a medium answers no space or volume query, and is
    // still attached.
    ASSERT_EQ(os2SetDriveOptions(5, "notready"), NO_ERROR);
    EXPECT_EQ(DosQueryFSInfo(5, FSIL_ALLOC, &a, sizeof(a)), ULONG(ERROR_NOT_READY));
    EXPECT_EQ(DosQueryFSInfo(5, FSIL_VOLSER, &v, sizeof(v)), ULONG(ERROR_NOT_READY));
    EXPECT_EQ(queryAttach("E:").rc, NO_ERROR);
    ASSERT_EQ(os2SetDriveOptions(5, "ready"), NO_ERROR);
    EXPECT_EQ(DosQueryFSInfo(5, FSIL_ALLOC, &a, sizeof(a)), NO_ERROR);

    // The good item comes first on purpose of the check below: were items applied one by one, the
    // label would read "OK" by then.
    EXPECT_EQ(os2SetDriveOptions(5, "label=OK,bogus"), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(os2SetDriveOptions(5, "label=TWELVECHARSX"), ULONG(ERROR_INVALID_PARAMETER)) << "11 at most";
    ASSERT_EQ(DosQueryFSInfo(5, FSIL_VOLSER, &v, sizeof(v)), NO_ERROR);
    EXPECT_EQ(std::string(v.vol.szVolLabel, v.vol.cch), "WORKDATA") << "a refused change changes nothing";
    EXPECT_EQ(os2SetDriveOptions(17, "ready"), ULONG(ERROR_INVALID_DRIVE));
    EXPECT_EQ(DosQueryFSInfo(17, FSIL_ALLOC, &a, sizeof(a)), ULONG(ERROR_INVALID_DRIVE));
    EXPECT_EQ(DosQueryFSInfo(3, FSIL_ALLOC, &a, sizeof(a) - 1), ULONG(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(DosQueryFSInfo(3, 3, &a, sizeof(a)), ULONG(ERROR_INVALID_LEVEL));
}

TEST(FsDrives, SettingsFromTheEnvironment)
{
    // Nothing here attaches R: or S:. The test needs an instance started with both already set up,
    // R: as a remote drive labelled SHARED and S: without a medium.
    Attach a = queryAttach("R:");
    ASSERT_EQ(a.rc, NO_ERROR);
    EXPECT_EQ(a.type, FSAT_REMOTEDRV);
    EXPECT_EQ(a.fsd, "LAN");
    EXPECT_EQ(a.data, "\\\\HOST\\PUB");
    FSINFO v{};
    ASSERT_EQ(DosQueryFSInfo(18, FSIL_VOLSER, &v, sizeof(v)), NO_ERROR);
    EXPECT_EQ(std::string(v.vol.szVolLabel, v.vol.cch), "SHARED");
    FSALLOCATE s{};
    EXPECT_EQ(DosQueryFSInfo(19, FSIL_ALLOC, &s, sizeof(s)), ULONG(ERROR_NOT_READY)) << "S: has no medium";
}

TEST(FsDrives, TheClockDevice)
{
    HFILE h;
    ULONG action, type, attr;
    ASSERT_EQ(DosOpen("\\dev\\clock$", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
              NO_ERROR);
    ASSERT_EQ(DosQueryHType(h, &type, &attr), NO_ERROR);
    EXPECT_EQ(type, ULONG(HANDTYPE_DEVICE));
    // The low four bits tell which device it is; the other attribute bits are left out of the
    // comparison.
    EXPECT_EQ(attr & 0xF, ULONG(DEVATTR_CLOCK));
    // This value asks for a fresh handle; any other would name the handle to be replaced.
    HFILE d = DUP_NEW_HANDLE;
    ASSERT_EQ(DosDupHandle(h, &d), NO_ERROR);
    ASSERT_EQ(DosQueryHType(d, &type, &attr), NO_ERROR);
    EXPECT_EQ(attr & 0xF, ULONG(DEVATTR_CLOCK)) << "a duplicate is the clock too";
    // Both handles are closed before NUL is opened so that their numbers can be given out again. A
    // device kind still remembered under a number would then show up as a clock.
    DosClose(d);
    DosClose(h);
    ASSERT_EQ(DosOpen("/dev/nul", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
              NO_ERROR);
    ASSERT_EQ(DosQueryHType(h, &type, &attr), NO_ERROR);
    EXPECT_EQ(attr & 0xF, ULONG(DEVATTR_NUL)) << "the number freed by the clock is no clock";
    DosClose(h);
}

// Each drive keeps its directory; a started program begins where its
// parent stands and goes its own way.
TEST(FsDrives, ChildrenStartInTheParentsDirectories)
{
    mkdir("d", 0755);
    mkdir("d/Sub", 0755);
    mkdir("c-side", 0755);
    std::string scratch = cwd();
    ASSERT_EQ(os2SetDrive(4, (scratch + "/d").c_str(), "HPFS"), NO_ERROR);
    // A path with a drive letter sets that drive's directory without making the drive current, so
    // the relative "c-side" on the next line still counts from C:. The directory was made as
    // "Sub", and that spelling is what the child reports.
    ASSERT_EQ(DosSetCurrentDir("D:\\SUB"), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("c-side"), NO_ERROR);
    // The current directory is told without drive and leading backslash: "/tmp/t/c-side" on the
    // host becomes "tmp\t\c-side".
    std::string cExpect = (scratch + "/c-side").substr(1);
    for (char &c : cExpect)
        if (c == '/')
            c = '\\';
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);

    int fd = creat((scratch + "/d/Sub/x.txt").c_str(), 0644);
    ASSERT_EQ(write(fd, "xy", 2), 2);
    close(fd);
    ChildRun r;
    // The steps run in order inside one child: it reports what it inherited, finds x.txt through
    // D:'s directory, then moves C: to its root, makes C: current and reports again.
    r.out = runAgent("disk dir,3 dir,4 size,x.txt cd,C:\\ drive,3 dir,3 disk", &r.result.codeResult);
    EXPECT_EQ(r.result.codeResult, 0u) << r.out;
    EXPECT_EQ(field(r.out, "disk"), "00000004");
    EXPECT_EQ(field(r.out, "dir03"), cExpect);
    EXPECT_EQ(field(r.out, "dir04"), "Sub");
    EXPECT_EQ(field(r.out, "size"), "00000000");
    EXPECT_EQ(field(r.out, "cb"), "00000002") << "relative names count from D:\\Sub";
    EXPECT_EQ(field(r.out, "cd"), "00000000");
    EXPECT_EQ(field(r.out, "drive"), "00000000");
    // dir03 and disk are written twice, and field is expected to give the first value, so the
    // second ones are looked for in the whole text. An empty value directly before the line end
    // means the root.
    EXPECT_NE(r.out.find("dir03=\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("disk=00000003"), std::string::npos);

    // The parent's own directories did not move.
    char dir[300];
    ULONG cb = sizeof(dir), disk, map;
    ASSERT_EQ(DosQueryCurrentDir(3, dir, &cb), NO_ERROR);
    EXPECT_EQ(std::string(dir), cExpect);
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    EXPECT_EQ(disk, 4u);
    // C: is made current again because SettingTheCurrentDirectory, if run later in the same
    // process, counts on drive 3.
    ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
}

TEST(FsDrives, SettingTheCurrentDirectory)
{
    mkdir("One", 0755);
    mkdir("One/Two", 0755);
    close(creat("One/file", 0644));
    // The rows build on each other: each starts where the one before it ended, and a refused row
    // must leave the directory alone. "..\file" from One\Two names the existing One\file, so it is
    // refused for not being a directory. Reordering rows changes what they mean.
    struct Case {
        const char *path;
        APIRET rc;
        const char *after;  // C:'s directory below the scratch folder
    } cases[] = {
        {"one", NO_ERROR, "One"},
        {"TWO", NO_ERROR, "One\\Two"},
        {"..", NO_ERROR, "One"},
        {".\\two\\", NO_ERROR, "One\\Two"},
        {"\\no\\such\\dir", ERROR_PATH_NOT_FOUND, "One\\Two"},
        {"..\\file", ERROR_PATH_NOT_FOUND, "One\\Two"},
        {"..\\..", NO_ERROR, ""},
        {"Q:\\", ERROR_INVALID_DRIVE, ""},
    };
    char base[300];
    ULONG cb = sizeof(base);
    ASSERT_EQ(DosQueryCurrentDir(0, base, &cb), NO_ERROR);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DosSetCurrentDir(c.path), c.rc);
        char dir[300];
        // The call may overwrite cb, so the full size is set again for each row.
        cb = sizeof(dir);
        ASSERT_EQ(DosQueryCurrentDir(3, dir, &cb), NO_ERROR);
        // The backslash is added only below the scratch folder: after "..\.." the answer is base
        // itself, with no trailing separator.
        EXPECT_EQ(std::string(dir), std::string(base) + (*c.after ? "\\" : "") + c.after);
    }
    // 0 and 27 lie outside A: to Z:, while 17 is a valid number with no drive behind it. Drive 3
    // must still be current after all three.
    EXPECT_EQ(DosSetDefaultDisk(0), ULONG(ERROR_INVALID_DRIVE));
    EXPECT_EQ(DosSetDefaultDisk(27), ULONG(ERROR_INVALID_DRIVE));
    EXPECT_EQ(DosSetDefaultDisk(17), ULONG(ERROR_INVALID_DRIVE)) << "nothing attached";
    ULONG disk, map;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    EXPECT_EQ(disk, 3u);
}

// Local time by the instance's zone (this test's instance has a zone of
// its own, five and a half hours east of UTC and without summer time).
// The host's clock is read as the platform reads it (time() may still
// give the second before for a tick after a second begins).
TEST(FsDrives, LocalTimeOfTheInstance)
{
    auto hostSeconds = [] {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    time_t before = hostSeconds();
    // The instance's time is read between two host readings, so it must lie between them once both
    // are moved by 19800 seconds, which is 5.5 hours. The fields are copied before the second
    // reading, or the upper bound would not hold.
    PGINFOSEG g = os2RefreshGlobalTime();
    ULONG local = g->SIS_BigTime;
    UCHAR hund = g->SIS_HunTime;
    time_t after = hostSeconds();
    EXPECT_GE(long(local), long(before + 19800));
    EXPECT_LE(long(local), long(after + 19800));
    EXPECT_LT(hund, 100);
    // The zone is told in minutes west of UTC, so 5.5 hours east is -330; the cast brings back the
    // sign.
    EXPECT_EQ(SHORT(g->SIS_TimeZone), -330);
    ULONG big = os2BigTime();
    EXPECT_GE(long(big), long(before + 19800));
    // The host's clock first: a minute may begin between the two readings.
    time_t now = hostSeconds();
    DATETIME dt{};
    ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
    EXPECT_EQ(dt.timezone, -330);
    struct tm utc;
    gmtime_r(&now, &utc);
    int minutesLocal = dt.hours * 60 + dt.minutes, minutesUtc = utc.tm_hour * 60 + utc.tm_min;
    // Wraps the difference into one day, since the local date may be ahead: at 20:00 UTC it is
    // 01:30 local, 90 - 1200 = -1110, and adding 1440 gives 330. 331 is accepted for a minute that
    // begins between the readings.
    int diff = ((minutesLocal - minutesUtc) % 1440 + 1440) % 1440;
    EXPECT_TRUE(diff == 330 || diff == 331) << diff;
}

// Every file-system call answers by its DOSCALLS ordinal, with the entry
// point the platform exports.
TEST(FsDrives, CallsAnswerByOrdinal)
{
    HMODULE doscalls;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    struct Entry {
        ULONG ordinal;
        PFN fn;
    } entries[] = {
        {ORD_DOSCALLS_DosForceDelete, PFN(DosForceDelete)},
        {ORD_DOSCALLS_DosSetFileInfo, PFN(DosSetFileInfo)},
        {ORD_DOSCALLS_DosSetPathInfo, PFN(DosSetPathInfo)},
        {ORD_DOSCALLS_DosSetDefaultDisk, PFN(DosSetDefaultDisk)},
        {ORD_DOSCALLS_DosQueryPathInfo, PFN(DosQueryPathInfo)},
        {ORD_DOSCALLS_DosDeleteDir, PFN(DosDeleteDir)},
        {ORD_DOSCALLS_DosSetCurrentDir, PFN(DosSetCurrentDir)},
        {ORD_DOSCALLS_DosSetFilePtr, PFN(DosSetFilePtr)},
        {ORD_DOSCALLS_DosDelete, PFN(DosDelete)},
        {ORD_DOSCALLS_DosFindClose, PFN(DosFindClose)},
        {ORD_DOSCALLS_DosFindFirst, PFN(DosFindFirst)},
        {ORD_DOSCALLS_DosFindNext, PFN(DosFindNext)},
        {ORD_DOSCALLS_DosCreateDir, PFN(DosCreateDir)},
        {ORD_DOSCALLS_DosMove, PFN(DosMove)},
        {ORD_DOSCALLS_DosSetFileSize, PFN(DosSetFileSize)},
        {ORD_DOSCALLS_DosQueryCurrentDir, PFN(DosQueryCurrentDir)},
        {ORD_DOSCALLS_DosQueryCurrentDisk, PFN(DosQueryCurrentDisk)},
        {ORD_DOSCALLS_DosQueryFSAttach, PFN(DosQueryFSAttach)},
        {ORD_DOSCALLS_DosQueryFSInfo, PFN(DosQueryFSInfo)},
        {ORD_DOSCALLS_DosQueryFileInfo, PFN(DosQueryFileInfo)},
        {ORD_DOSCALLS_DosEnumAttribute, PFN(DosEnumAttribute)},
        {ORD_DOSCALLS_DosShutdown, PFN(DosShutdown)},
        {ORD_DOSCALLS_DosSetFileLocks, PFN(DosSetFileLocks)},
        {ORD_DOSCALLS_DosOpenL, PFN(DosOpenL)},
        {ORD_DOSCALLS_DosSetFileLocksL, PFN(DosSetFileLocksL)},
        {ORD_DOSCALLS_DosSetFilePtrL, PFN(DosSetFilePtrL)},
        {ORD_DOSCALLS_DosSetFileSizeL, PFN(DosSetFileSizeL)},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.ordinal);
        // Cleared for each entry, so a call that reports success without storing an address can't
        // pass with the previous one.
        PFN fn = nullptr;
        ASSERT_EQ(DosQueryProcAddr(doscalls, e.ordinal, nullptr, &fn), NO_ERROR);
        // The addresses must be identical; an entry that merely forwards to the same function
        // would fail.
        EXPECT_EQ(fn, e.fn);
    }
}
