// File information and times, read-only and sharing across processes,
// directories and names, and a process's current directory that others
// may not take away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fs_support.h"
#include "os2test.h"

using namespace fstest;
using namespace os2test;

namespace {

// Read-write access that denies others nothing, so a refusal comes from the file's read-only
// attribute or from another open's deny mode, not from sharing asked for here.
constexpr ULONG kRW = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;

// The date is a structure of bit-fields, which the EXPECT macros can't compare directly. Copying
// its two bytes gives a number that can be tested against zero or another date, and memcpy does it
// without an aliasing cast.
USHORT word(const FDATE &d)
{
    USHORT w;
    memcpy(&w, &d, 2);
    return w;
}

// The same copy for a time of day. It compares the packed bits, so two times are equal only when
// hour, minute and two-second count all match.
USHORT word(const FTIME &t)
{
    USHORT w;
    memcpy(&w, &t, 2);
    return w;
}

}  // namespace

TEST(FsFiles, StatusLevelsOfFilesDirectoriesAndRoots)
{
    makeFile("plain.txt", "hello", FILE_HIDDEN | FILE_SYSTEM);
    mkdir("folder", 0755);
    FILESTATUS3 s3{};
    // Asks in another case than the file was made in, so the test also fails if name lookup heeds
    // case.
    ASSERT_EQ(DosQueryPathInfo("PLAIN.TXT", FIL_STANDARD, &s3, sizeof(s3)), NO_ERROR);
    EXPECT_EQ(s3.cbFile, 5u);
    // Only a lower bound, since the space allocated for five bytes depends on the host's file
    // system.
    EXPECT_GE(s3.cbFileAlloc, s3.cbFile);
    EXPECT_EQ(s3.attrFile, ULONG(FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED)) << "archived at creation";
    EXPECT_NE(word(s3.fdateCreation), 0);
    FILESTATUS4 s4{};
    ASSERT_EQ(DosQueryPathInfo("plain.txt", FIL_QUERYEASIZE, &s4, sizeof(s4)), NO_ERROR);
    // An empty attribute list still counts its own four-byte length field, so a file without
    // attributes gives 4 and not 0.
    EXPECT_EQ(s4.cbList, 4u) << "no attributes";
    FILESTATUS4L s4l{};
    ASSERT_EQ(DosQueryPathInfo("plain.txt", FIL_QUERYEASIZEL, &s4l, sizeof(s4l)), NO_ERROR);
    EXPECT_EQ(s4l.cbFile, 5);
    EXPECT_EQ(s4l.attrFile, s3.attrFile);
    EXPECT_EQ(s4l.cbList, 4u);
    // Twelve bytes are the six two-byte dates and times that open both structures. The fields
    // after them differ in width between the levels, so the comparison must stop there.
    EXPECT_EQ(memcmp(&s4l, &s3, 12), 0) << "the same times at every level";

    // Reuses s3, which still holds the file's size 5 and its hidden and system bits. The directory
    // query must overwrite both to pass.
    ASSERT_EQ(DosQueryPathInfo("folder", FIL_STANDARD, &s3, sizeof(s3)), NO_ERROR);
    EXPECT_EQ(s3.attrFile, ULONG(FILE_DIRECTORY));
    EXPECT_EQ(s3.cbFile, 0u);
    FILESTATUS3L root{};
    ASSERT_EQ(DosQueryPathInfo("C:\\", FIL_STANDARDL, &root, sizeof(root)), NO_ERROR);
    // Tests just the directory bit, so other attributes that a root may carry don't matter.
    EXPECT_TRUE(root.attrFile & FILE_DIRECTORY);

    // By handle, whatever the handle's access.
    HFILE h;
    // A write-only handle can't read the data, yet the query below must still succeed on it.
    ASSERT_EQ(openPath("plain.txt", kOpen, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    FILESTATUS3 byHandle{};
    ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &byHandle, sizeof(byHandle)), NO_ERROR);
    EXPECT_EQ(byHandle.cbFile, 5u);
    EXPECT_EQ(byHandle.attrFile, ULONG(FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED));
    DosClose(h);
    // After the close h keeps its old number, which must no longer reach the file.
    EXPECT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &byHandle, sizeof(byHandle)), ULONG(ERROR_INVALID_HANDLE));

    // cb is the buffer length claimed in the call. A level 1 record takes 24 bytes, six two-byte
    // words and three four-byte ones, so 23 is one short; 31 is likewise one short at the long
    // level. The other rows claim enough room, so that the path or the level is what gets refused.
    // A missing last name gives "file not found", a missing directory before it "path not found".
    struct Case {
        const char *path;
        ULONG level, cb;
        APIRET rc;
    } cases[] = {
        {"missing.txt", FIL_STANDARD, 24, ERROR_FILE_NOT_FOUND},
        {"missing\\x.txt", FIL_STANDARD, 24, ERROR_PATH_NOT_FOUND},
        {"plain.txt", FIL_STANDARD, 23, ERROR_BUFFER_OVERFLOW},
        {"plain.txt", FIL_STANDARDL, 31, ERROR_BUFFER_OVERFLOW},
        {"plain.txt", 4, 64, ERROR_INVALID_LEVEL},
        {"Q:\\x", FIL_STANDARD, 24, ERROR_INVALID_DRIVE},
    };
    // As long as the largest length in the table, and aligned for the 64-bit sizes of the long
    // level.
    alignas(8) char buf[64];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DosQueryPathInfo(c.path, c.level, buf, c.cb), c.rc);
    }
}

// A sparse file past 4 GiB through every call that looks at it: each
// reaches it and tells its size whole at the long levels.
TEST(FsFiles, FilesPastFourGibibytes)
{
    // The LL suffix keeps the shifts in 64 bits. Both values show truncation: cut to 32 bits, 5
    // GiB would read as 1 GiB, and 4 GiB + 7 would become offset 7.
    constexpr LONGLONG k5G = 5LL << 30, kPast4G = (4LL << 30) + 7;
    HFILE h;
    ULONG action, cb;
    // The size is given at creation, so no data has to be written. The handle stays open through
    // the whole table, and the queries by path therefore run on an open file.
    ASSERT_EQ(DosOpenL("huge.dat", &h, &action, k5G, FILE_NORMAL, kCreate, kRW, nullptr), NO_ERROR);
    // Each check is a function of its own, so a failed ASSERT leaves only that check and the later
    // ones still run. Order matters: the checks that expect exactly 5 GiB come before the one that
    // grows the file.
    struct Case {
        const char *what;
        std::function<void()> check;
    } cases[] = {
        {"status by path, the long level, another case",
         [] {
             FILESTATUS3L s{};
             ASSERT_EQ(DosQueryPathInfo("HUGE.DAT", FIL_STANDARDL, &s, sizeof(s)), NO_ERROR);
             EXPECT_EQ(s.cbFile, k5G);
             EXPECT_EQ(s.attrFile, ULONG(FILE_ARCHIVED));
         }},
        {"status by path, the 32-bit level saturates",
         [] {
             FILESTATUS3 s{};
             ASSERT_EQ(DosQueryPathInfo("huge.dat", FIL_STANDARD, &s, sizeof(s)), NO_ERROR);
             // A size that doesn't fit is reported as the largest 32-bit value, and the call still
             // succeeds. Wrapping would give 0x40000000, a believable but wrong 1 GiB.
             EXPECT_EQ(s.cbFile, 0xFFFFFFFFu);
         }},
        {"status by handle",
         [h] {
             FILESTATUS4L s{};
             ASSERT_EQ(DosQueryFileInfo(h, FIL_QUERYEASIZEL, &s, sizeof(s)), NO_ERROR);
             EXPECT_EQ(s.cbFile, k5G);
         }},
        {"listed by a search",
         [] {
             HDIR dir = HDIR_CREATE;
             FILEFINDBUF3L f{};
             // On input, the number of entries wanted. One is enough, because huge.dat is the only
             // match until a later check makes ro.dat, which that check deletes again.
             ULONG count = 1;
             ASSERT_EQ(DosFindFirst("*.dat", &dir, FILE_NORMAL, &f, sizeof(f), &count, FIL_STANDARDL), NO_ERROR);
             EXPECT_EQ(std::string(f.achName, f.cchName), "huge.dat");
             EXPECT_EQ(f.cbFile, k5G);
             DosFindClose(dir);
         }},
        {"handle type",
         [h] {
             // Starts from values that aren't expected, so an output the call leaves untouched
             // fails the test.
             ULONG type = 99, attr = 99;
             ASSERT_EQ(DosQueryHType(h, &type, &attr), NO_ERROR);
             EXPECT_EQ(type, ULONG(HANDTYPE_FILE));
             EXPECT_EQ(attr, 0u);
         }},
        {"data past 4 GiB",
         [h] {
             LONGLONG pos;
             ULONG n;
             ASSERT_EQ(DosSetFilePtrL(h, kPast4G, FILE_BEGIN, &pos), NO_ERROR);
             // Writes inside the existing 5 GiB, so the file's size stays as the other checks
             // expect it.
             ASSERT_EQ(DosWrite(h, "far", 3, &n), NO_ERROR);
             char back[4] = {};
             // The write left the pointer at 4 GiB + 10, and three back is 4 GiB + 7 again. This
             // proves that a relative move also works on the full 64-bit position.
             ASSERT_EQ(DosSetFilePtrL(h, -3, FILE_CURRENT, &pos), NO_ERROR);
             EXPECT_EQ(pos, kPast4G);
             ASSERT_EQ(DosRead(h, back, 3, &n), NO_ERROR);
             EXPECT_STREQ(back, "far");
         }},
        {"a lock past 4 GiB",
         [h] {
             FILELOCKL range{kPast4G, 3};
             // The first range is the one to unlock and the second the one to lock, so this call
             // locks and the next releases the same range.
             ASSERT_EQ(DosSetFileLocksL(h, nullptr, &range, 0, 0), NO_ERROR);
             EXPECT_EQ(DosSetFileLocksL(h, &range, nullptr, 0, 0), NO_ERROR);
         }},
        {"a size past 4 GiB",
         [h] {
             ASSERT_EQ(DosSetFileSizeL(h, k5G + 4096), NO_ERROR);
             FILESTATUS3L s{};
             ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARDL, &s, sizeof(s)), NO_ERROR);
             EXPECT_EQ(s.cbFile, k5G + 4096);
         }},
        {"read-only from its creation",
         [] {
             HFILE ro;
             ULONG made;
             // The read-only attribute doesn't stop the creating open from getting read-write
             // access; it binds the later open below.
             ASSERT_EQ(DosOpenL("ro.dat", &ro, &made, k5G, FILE_READONLY, kCreate, kRW, nullptr), NO_ERROR);
             DosClose(ro);
             struct stat64 st;
             ASSERT_EQ(stat64("ro.dat", &st), 0);
             // The attribute must also show on the host, with no write bit left for owner, group
             // or others.
             EXPECT_EQ(st.st_mode & 0222, 0u);
             EXPECT_EQ(openPath("ro.dat", kOpen, kRW, &ro), ULONG(ERROR_ACCESS_DENIED));
             // Gives the write permission back through the host, which ends the read-only state;
             // otherwise DosDelete would be refused.
             chmod("ro.dat", 0644);
             EXPECT_EQ(DosDelete("ro.dat"), NO_ERROR);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
    // Closed before the rename and the delete, so that neither meets an open file.
    ASSERT_EQ(DosClose(h), NO_ERROR);
    EXPECT_EQ(DosMove("huge.dat", "moved.dat"), NO_ERROR);
    EXPECT_EQ(DosDelete("moved.dat"), NO_ERROR);
    EXPECT_NE(access("moved.dat", F_OK), 0);
}

// Times set at level 1 read back at level 11 and on the host: local time of
// the instance's zone (this test's instance is three hours west of UTC).
TEST(FsFiles, TimesAreLocalInTheInstancesZone)
{
    makeFile("times.txt", "x");
    FILESTATUS3 set{};
    // Dates are day, month and years since 1980; times are two-second units, minutes and hours.
    // This pair is 3 April 2001 at 07:06:10.
    set.fdateCreation = FDATE{3, 4, 2001 - 1980};
    set.ftimeCreation = FTIME{5, 6, 7};
    set.fdateLastAccess = FDATE{15, 6, 2010 - 1980};
    set.ftimeLastAccess = FTIME{10, 30, 12};
    set.fdateLastWrite = FDATE{31, 12, 2020 - 1980};
    // 29 two-second units are 58 seconds, so this is 23:59:58 on New Year's Eve. Shifting it by
    // three hours changes day, month and year at once, so a conversion that moves only the hour
    // fails.
    set.ftimeLastWrite = FTIME{29, 59, 23};
    set.attrFile = FILE_ARCHIVED;
    ASSERT_EQ(DosSetPathInfo("times.txt", FIL_STANDARD, &set, sizeof(set), 0), NO_ERROR);
    FILESTATUS3L got{};
    ASSERT_EQ(DosQueryPathInfo("times.txt", FIL_STANDARDL, &got, sizeof(got)), NO_ERROR);
    EXPECT_EQ(memcmp(&got, &set, 12), 0) << "all six words come back";
    struct stat st;
    ASSERT_EQ(stat("times.txt", &st), 0);
    // timegm reads these fields as UTC, so the expected value doesn't depend on the zone of the
    // process running the test. Years count from 1900 and months from 0.
    struct tm utc = {};
    utc.tm_year = 2021 - 1900;
    utc.tm_mon = 0;
    utc.tm_mday = 1;
    utc.tm_hour = 2;
    utc.tm_min = 59;
    utc.tm_sec = 58;
    EXPECT_EQ(st.st_mtime, timegm(&utc)) << "23:59:58 three hours west is 02:59:58 UTC the next day";

    // A zero pair leaves its stamp; the others change.
    FILESTATUS3 some{};
    // Creation and last access stay zero from the initialiser, and those are the two stamps that
    // must keep their values.
    some.fdateLastWrite = FDATE{1, 2, 2003 - 1980};
    some.ftimeLastWrite = FTIME{0, 0, 9};
    some.attrFile = FILE_ARCHIVED;
    ASSERT_EQ(DosSetPathInfo("times.txt", FIL_STANDARD, &some, sizeof(some), 0), NO_ERROR);
    ASSERT_EQ(DosQueryPathInfo("times.txt", FIL_STANDARDL, &got, sizeof(got)), NO_ERROR);
    EXPECT_EQ(word(got.fdateCreation), word(set.fdateCreation));
    EXPECT_EQ(word(got.fdateLastAccess), word(set.fdateLastAccess));
    EXPECT_EQ(word(got.fdateLastWrite), word(some.fdateLastWrite));
    EXPECT_EQ(word(got.ftimeLastWrite), word(some.ftimeLastWrite));

    FILESTATUS3 bad = some;
    // 30 February 2010: each number fits its bit-field, but there is no such day, so the date must
    // be checked against the calendar.
    bad.fdateLastWrite = FDATE{30, 2, 30};
    EXPECT_EQ(DosSetPathInfo("times.txt", FIL_STANDARD, &bad, sizeof(bad), 0), ULONG(ERROR_INVALID_PARAMETER));
    // Starts again from the good record, so the attribute is the only thing left to refuse.
    bad = some;
    bad.attrFile = 0x40;
    EXPECT_EQ(DosSetPathInfo("times.txt", FIL_STANDARD, &bad, sizeof(bad), 0), ULONG(ERROR_INVALID_PARAMETER));

    // The handle form needs a handle that may write.
    HFILE h;
    ASSERT_EQ(openPath("times.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    // The record is the one accepted by path above, so the refusal is due to the handle's access
    // alone.
    EXPECT_EQ(DosSetFileInfo(h, FIL_STANDARD, &set, sizeof(set)), ULONG(ERROR_ACCESS_DENIED));
    DosClose(h);
    ASSERT_EQ(openPath("times.txt", kOpen, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    // Leaves out the archived bit the file has now. The exact comparison at the end shows that a
    // set replaces the attributes and doesn't add to them.
    set.attrFile = FILE_HIDDEN;
    EXPECT_EQ(DosSetFileInfo(h, FIL_STANDARD, &set, sizeof(set)), NO_ERROR);
    DosClose(h);
    ASSERT_EQ(DosQueryPathInfo("times.txt", FIL_STANDARDL, &got, sizeof(got)), NO_ERROR);
    EXPECT_EQ(got.attrFile, ULONG(FILE_HIDDEN));
}

TEST(FsFiles, ReadOnlyIsTheSystemsToEnforce)
{
    HFILE h;
    ULONG cb;
    // The attribute governs later opens, not this one, so a program can fill a read-only file
    // through the handle that made it.
    ASSERT_EQ(openPath("ro.txt", kCreate, kRW, &h, FILE_READONLY), NO_ERROR);
    EXPECT_EQ(DosWrite(h, "made", 4, &cb), NO_ERROR) << "the creating handle writes";
    DosClose(h);
    FILESTATUS3 st{};
    ASSERT_EQ(DosQueryPathInfo("ro.txt", FIL_STANDARD, &st, sizeof(st)), NO_ERROR);
    EXPECT_EQ(st.attrFile, ULONG(FILE_READONLY | FILE_ARCHIVED));
    EXPECT_EQ(st.cbFile, 4u);

    EXPECT_EQ(openPath("ro.txt", kOpen, kRW, &h), ULONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(openPath("ro.txt", kOpen, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h), ULONG(ERROR_ACCESS_DENIED));
    // Asks only to read, but the create action would replace the contents, so it counts as a
    // change and is refused.
    EXPECT_EQ(openPath("ro.txt", kCreate, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), ULONG(ERROR_ACCESS_DENIED))
        << "nor replaced";
    ASSERT_EQ(openPath("ro.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    DosClose(h);
    EXPECT_EQ(DosDelete("ro.txt"), ULONG(ERROR_ACCESS_DENIED));
    // Forcing doesn't override the read-only attribute.
    EXPECT_EQ(DosForceDelete("ro.txt"), ULONG(ERROR_ACCESS_DENIED));

    // Attributes, times and extended attributes of a read-only file change.
    EXPECT_EQ(setEas("ro.txt", {{"NOTE", "kept"}}), NO_ERROR);
    // st still holds the times and sizes queried above, so the set writes the same times back and
    // changes just the attributes.
    st.attrFile = FILE_READONLY | FILE_HIDDEN;
    EXPECT_EQ(DosSetPathInfo("ro.txt", FIL_STANDARD, &st, sizeof(st), 0), NO_ERROR);
    EXPECT_EQ(DosMove("ro.txt", "still-ro.txt"), NO_ERROR) << "moving is no write";
    // No attribute bits at all, which clears read-only. The read-write open and the delete below
    // depend on it.
    st.attrFile = FILE_NORMAL;
    EXPECT_EQ(DosSetPathInfo("still-ro.txt", FIL_STANDARD, &st, sizeof(st), 0), NO_ERROR);
    ASSERT_EQ(openPath("still-ro.txt", kOpen, kRW, &h), NO_ERROR);
    DosClose(h);
    EXPECT_EQ(DosDelete("still-ro.txt"), NO_ERROR);
}

// Another process holds the file in each deny mode; what this one may do.
TEST(FsFiles, SharingAgainstAnotherProcess)
{
    makeFile("shared.txt", "data");
    // The codes are 0 for success and 32 for a sharing violation. With a holder that denies
    // writing, for example, reading gives 0 while writing and read-write give 32, as the latter
    // needs both rights.
    struct Case {
        ULONG mode;                         // the holder's open mode
        APIRET read, write, readWrite;      // this process's opens, deny none
        // In these rows eaSize equals read and set equals write: asking for the attribute size
        // counts as reading the file, and setting its information counts as writing it.
        APIRET eaSize, set;                 // level 2 query, level 1 set by path
    } cases[] = {
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0, 0, 0, 0, 0},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, 0, 32, 32, 0, 32},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREAD, 32, 0, 32, 32, 0},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE, 32, 32, 32, 32, 32},
        {OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        char mode[16];
        // The mode travels to the other process as text, in hexadecimal.
        snprintf(mode, sizeof(mode), "0x%lx", c.mode);
        // Lives for one row, so the next row's holder doesn't meet this one's deny mode. Its reply
        // must report a successful open before the results below mean anything.
        Holder holder(std::string("open,") + mode + "," + cwd() + "/shared.txt");
        ASSERT_EQ(field(holder.said, "open"), "00000000") << holder.said;
        HFILE h;
        APIRET rc = openPath("shared.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h);
        EXPECT_EQ(rc, c.read);
        // A successful open is closed at once, so our own handle can't affect the next one.
        if (rc == NO_ERROR)
            DosClose(h);
        rc = openPath("shared.txt", kOpen, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h);
        EXPECT_EQ(rc, c.write);
        if (rc == NO_ERROR)
            DosClose(h);
        rc = openPath("shared.txt", kOpen, kRW, &h);
        EXPECT_EQ(rc, c.readWrite);
        if (rc == NO_ERROR)
            DosClose(h);
        // A deny-none open of ours still conflicts with what the holder does.
        rc = openPath("shared.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, &h);
        // This open denies writing to others, so it also fails when the holder itself has write
        // access. The low bits of the mode give that access: in the last row the holder is
        // read-write, and the result is 32 although a plain read open gives 0. For read-only
        // holders the answer is the same as for the plain read.
        EXPECT_EQ(rc, (c.mode & 3) == OPEN_ACCESS_READONLY ? c.read : 32u);
        if (rc == NO_ERROR)
            DosClose(h);
        FILESTATUS3 s3;
        EXPECT_EQ(DosQueryPathInfo("shared.txt", FIL_STANDARD, &s3, sizeof(s3)), NO_ERROR) << "level 1 always";
        FILESTATUS4 s4;
        EXPECT_EQ(DosQueryPathInfo("shared.txt", FIL_QUERYEASIZE, &s4, sizeof(s4)), c.eaSize);
        // Puts back the record just read, so a set that succeeds leaves the file as it was for the
        // next row.
        EXPECT_EQ(DosSetPathInfo("shared.txt", FIL_STANDARD, &s3, sizeof(s3), 0), c.set);
        // A search tells the attributes whatever the holder denies.
        alignas(4) char buf[512];
        // The request goes in at the start of the same buffer that receives the result. The name
        // list it points to stays in gea, which must outlive the search call.
        EAOP2 *op = reinterpret_cast<EAOP2 *>(buf);
        Bytes gea = geaList({"X"});
        op->fpGEA2List = reinterpret_cast<PGEA2LIST>(gea.data());
        op->fpFEA2List = nullptr;
        HDIR hdir = HDIR_CREATE;
        ULONG count = 1;
        EXPECT_EQ(DosFindFirst("shared.txt", &hdir, 0, buf, sizeof(buf), &count, FIL_QUERYEASFROMLIST), NO_ERROR);
        DosFindClose(hdir);
        EXPECT_EQ(DosDelete("shared.txt"), ULONG(ERROR_SHARING_VIOLATION)) << "open files stay";
        EXPECT_EQ(DosMove("shared.txt", "moved.txt"), ULONG(ERROR_SHARING_VIOLATION));
    }
    // The last holder went out of scope with its row, so the delete now succeeds.
    EXPECT_EQ(DosDelete("shared.txt"), NO_ERROR) << "once nobody holds it";
}

TEST(FsFiles, DirectoriesAndNames)
{
    ASSERT_EQ(DosCreateDir("Made", nullptr), NO_ERROR);
    struct stat st;
    // The host's stat heeds case, so here and below it checks the exact spelling stored on disk.
    EXPECT_EQ(stat("Made", &st), 0);
    EXPECT_EQ(DosCreateDir("made", nullptr), ULONG(ERROR_ACCESS_DENIED)) << "exists in another case";
    EXPECT_EQ(DosCreateDir("no\\such\\made", nullptr), ULONG(ERROR_PATH_NOT_FOUND));
    makeFile("Made\\inside.txt", "x");
    EXPECT_EQ(DosDeleteDir("made"), ULONG(ERROR_ACCESS_DENIED)) << "not empty: 5, never 145";
    EXPECT_EQ(DosDeleteDir("nothing"), ULONG(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(DosDeleteDir("made\\inside.txt"), ULONG(ERROR_PATH_NOT_FOUND)) << "a file is no directory";
    EXPECT_EQ(DosDelete("made"), ULONG(ERROR_ACCESS_DENIED)) << "a directory is no file";
    EXPECT_EQ(DosDelete("made\\nothing.txt"), ULONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DosDelete("nothing\\nothing.txt"), ULONG(ERROR_PATH_NOT_FOUND));

    // Case-only renames of files and directories keep the new spelling.
    ASSERT_EQ(DosMove("made\\inside.txt", "made\\INSIDE.TXT"), NO_ERROR);
    EXPECT_EQ(stat("Made/INSIDE.TXT", &st), 0);
    // The old spelling must be gone as well, or the rename would have left two files that differ
    // only in case.
    EXPECT_NE(stat("Made/inside.txt", &st), 0);
    ASSERT_EQ(DosMove("made", "MADE"), NO_ERROR);
    EXPECT_EQ(stat("MADE/INSIDE.TXT", &st), 0);

    makeFile("other.txt", "y");
    // The target exists as INSIDE.TXT, so the check for an existing target must ignore case too.
    EXPECT_EQ(DosMove("other.txt", "made\\inside.txt"), ULONG(ERROR_ACCESS_DENIED)) << "an existing target stays";
    EXPECT_EQ(DosMove("made", "made\\deeper"), ULONG(ERROR_CIRCULARITY_REQUESTED));
    EXPECT_EQ(DosMove("nothing.txt", "x.txt"), ULONG(ERROR_FILE_NOT_FOUND));
    mkdir("elsewhere", 0755);
    // Drive 7 is G:. Its folder lies below the current directory, so the move is refused for
    // crossing drive letters, even though the host has both on one tree.
    ASSERT_EQ(os2SetDrive(7, (cwd() + "/elsewhere").c_str(), "JFS"), NO_ERROR);
    EXPECT_EQ(DosMove("other.txt", "G:\\other.txt"), ULONG(ERROR_NOT_SAME_DEVICE));
    ASSERT_EQ(DosMove("other.txt", "made\\Other.txt"), NO_ERROR);
    EXPECT_EQ(stat("MADE/Other.txt", &st), 0);

    // Both files must go before DosDeleteDir, which refuses a directory that isn't empty.
    EXPECT_EQ(DosDelete("made\\other.txt"), NO_ERROR);
    EXPECT_EQ(DosForceDelete("made\\inside.txt"), NO_ERROR);
    EXPECT_EQ(DosDeleteDir("made"), NO_ERROR);
    EXPECT_NE(stat("MADE", &st), 0);
    EXPECT_EQ(DosShutdown(1), NO_ERROR);
}

// DosDelete in a process whose DELDIR names a recovery folder of the drive
// keeps the file there; DosForceDelete never does.
TEST(FsFiles, DeletedFilesGoToTheRecoveryFolder)
{
    mkdir("deleted", 0755);
    makeFile("gone.txt", "keep me");
    makeFile("forced.txt", "lose me");
    std::string env = "DELDIR=C:" + cwd() + "/deleted,512;";
    // The environment block needs two zero bytes, one to end the variable and one to end the
    // block. They are appended singly because a string literal would be cut at the first.
    env += '\0';
    env += '\0';
    // DELDIR is passed in the child's own environment, so the delete has to run in that process to
    // see it.
    ChildRun r = runChild("fs_agent", "del," + cwd() + "/gone.txt", env.c_str());
    EXPECT_EQ(field(r.out, "del"), "00000000") << r.out << r.err;
    struct stat st;
    EXPECT_NE(stat("gone.txt", &st), 0);
    EXPECT_EQ(stat("deleted/gone.txt", &st), 0);
    // Seven bytes is the length of "keep me", so the contents were kept and not just the name.
    EXPECT_EQ(st.st_size, 7);
    // The same name again, which is already taken in the recovery folder. The second file must get
    // a numbered suffix and not overwrite the first.
    makeFile("gone.txt", "again");
    r = runChild("fs_agent", "del," + cwd() + "/gone.txt", env.c_str());
    EXPECT_EQ(stat("deleted/gone.txt.001", &st), 0) << "a second one beside the first";
    EXPECT_EQ(DosForceDelete("forced.txt"), NO_ERROR);
    EXPECT_EQ(stat("deleted/forced.txt", &st), -1);
}

// A directory that is another process's current directory is neither
// deleted nor moved, nor is any directory above it moved.
TEST(FsFiles, AnotherProcesssCurrentDirectoryStays)
{
    mkdir("top", 0755);
    mkdir("top/held", 0755);
    {
        // The other process stays in the directory until this block ends. The deletes at the end
        // of the test rely on its being gone by then.
        Holder holder("cd," + cwd() + "/top/held");
        ASSERT_EQ(field(holder.said, "cd"), "00000000") << holder.said;
        EXPECT_EQ(DosDeleteDir("top\\held"), ULONG(ERROR_CURRENT_DIRECTORY));
        // Deleting and moving a directory in use give different codes, so the two can't share one
        // expected value.
        EXPECT_EQ(DosMove("top\\held", "top\\moved"), ULONG(ERROR_DIRECTORY_IN_CDS));
        EXPECT_EQ(DosMove("top", "top2"), ULONG(ERROR_DIRECTORY_IN_CDS)) << "nor one above it";
        // Made while top is held, to show that the hold covers the directory and those above it,
        // but not its neighbours.
        mkdir("top/sibling", 0755);
        EXPECT_EQ(DosMove("top\\sibling", "top\\sib2"), NO_ERROR) << "others move";
    }
    // Our own current directory too.
    ASSERT_EQ(DosSetCurrentDir("top\\sib2"), NO_ERROR);
    // Names the current directory by going up and back down, so the path must be resolved before
    // it is compared.
    EXPECT_EQ(DosDeleteDir("..\\sib2"), ULONG(ERROR_CURRENT_DIRECTORY));
    // Two levels up is where the test began. That frees sib2 and makes the relative paths below
    // valid again.
    ASSERT_EQ(DosSetCurrentDir("..\\.."), NO_ERROR);
    EXPECT_EQ(DosDeleteDir("top\\sib2"), NO_ERROR);
    EXPECT_EQ(DosDeleteDir("top\\held"), NO_ERROR) << "once the holder is gone";
    // Last, because top must be empty before it can be deleted.
    EXPECT_EQ(DosDeleteDir("top"), NO_ERROR);
}
