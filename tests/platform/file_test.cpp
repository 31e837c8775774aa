// Handles: DosOpen's actions, names and deny modes (also across
// processes), duplication and the handle limit, inheritance by children,
// handle state and type, drives and the current directory, and the NLS
// defaults.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "killed_in_call.h"
#include "os2test.h"

using namespace os2test;

namespace {

// Opens, duplicates, queries and closes handles through the OS/2 calls and compares the outcome
// with what the host sees through stat, streams and getcwd. Most opens go through openFile, and
// many tests walk a table of cases, where a row may start from the file the row before it left.
// Handle numbers, the handle limit, drives and current directories belong to the whole process, so
// a test that expects the starting limit of 20 cannot follow one that raised it in the same
// process. The last test passes its open, close and clean-up functions to a helper that kills
// threads inside them.
constexpr ULONG kCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG kOpen = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
// Each set of open flags answers two questions: what to do when the file exists and what to do
// when it does not. kReplace therefore fails on a missing file, while kCreateOrReplace accepts
// both cases.
constexpr ULONG kReplace = OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr ULONG kCreateOrReplace = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
constexpr ULONG kRW = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;

// Fills in the arguments that stay the same in these tests. The action is copied out on failure as
// well, where it is the 0 set here unless the call wrote it; size is the length a created or
// replaced file starts with.
APIRET openFile(const char *name, ULONG flags, ULONG mode, HFILE *h, ULONG *action = nullptr, ULONG size = 0)
{
    ULONG a = 0;
    APIRET rc = DosOpen(name, h, &a, size, FILE_NORMAL, flags, mode, nullptr);
    if (action)
        *action = a;
    return rc;
}

// A missing file reads as an empty string, just like an empty one, so a test that has to tell them
// apart also asks stat.
std::string hostRead(const char *path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void hostWrite(const char *path, const std::string &text)
{
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next call.
    std::ofstream(path, std::ios::binary) << text;
}

// The result begins with '/'. With "C:" before it, it is a full name; without its first character
// it is the form DosQueryCurrentDir reports, apart from the slashes.
std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

}  // namespace

TEST(Files, OpenActionsCreateOpenReplaceAndFail)
{
    // The rows share one file, which does not exist at first. Open and replace fail on it, create
    // makes it with 3 zero bytes, and a second create fails and leaves those 3. Opening with size
    // 0 does not shorten it, replacing with size 0 empties it, and replacing with size 2 leaves 2
    // zero bytes.
    struct Step {
        ULONG flags;
        ULONG size;
        APIRET rc;
        ULONG action;
        int contentAfter;   // bytes of zeros the file holds afterwards, -1: no file
    } steps[] = {
        {kOpen, 0, ERROR_OPEN_FAILED, 0, -1},
        {kReplace, 0, ERROR_OPEN_FAILED, 0, -1},
        {kCreate, 3, NO_ERROR, FILE_CREATED, 3},
        {kCreate, 0, ERROR_OPEN_FAILED, 0, 3},
        {kOpen, 0, NO_ERROR, FILE_EXISTED, 3},
        {kReplace, 0, NO_ERROR, FILE_TRUNCATED, 0},
        {kCreateOrReplace, 2, NO_ERROR, FILE_TRUNCATED, 2},
    };
    for (const Step &s : steps) {
        HFILE h = 0xDEAD;
        ULONG action = 0;
        EXPECT_EQ(openFile("actions.txt", s.flags, kRW, &h, &action, s.size), s.rc) << std::hex << s.flags;
        if (s.rc == NO_ERROR) {
            EXPECT_EQ(action, s.action) << std::hex << s.flags;
            EXPECT_EQ(DosClose(h), NO_ERROR);
        }
        struct stat st;
        // Comparing with a string of zeros checks the length and the contents together.
        if (s.contentAfter >= 0)
            EXPECT_EQ(hostRead("actions.txt"), std::string(size_t(s.contentAfter), '\0')) << std::hex << s.flags;
        else
            EXPECT_NE(stat("actions.txt", &st), 0);
    }
}

TEST(Files, NamesMatchWithoutCaseAndKeepTheirSpelling)
{
    HFILE h;
    ULONG action;
    ASSERT_EQ(openFile("Mixed Case.TXT", kCreate, kRW, &h, &action), NO_ERROR);
    ULONG done;
    ASSERT_EQ(DosWrite(h, "abc", 3, &done), NO_ERROR);
    DosClose(h);
    struct stat st;
    EXPECT_EQ(stat("Mixed Case.TXT", &st), 0) << "created with the caller's spelling";
    ASSERT_EQ(openFile("mixed case.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h, &action), NO_ERROR);
    EXPECT_EQ(action, ULONG(FILE_EXISTED));
    char buf[8];
    // The buffer has room for 8 bytes and the file holds 3, so done is 3 and limits the
    // comparison.
    ASSERT_EQ(DosRead(h, buf, sizeof(buf), &done), NO_ERROR);
    EXPECT_EQ(std::string(buf, done), "abc");
    // Reading a write-only handle and writing a read-only one are refused.
    EXPECT_EQ(DosWrite(h, "x", 1, &done), ULONG(ERROR_ACCESS_DENIED));
    DosClose(h);

    mkdir("Sub", 0755);
    // Both spellings have to find the folder "Sub", and "sub/.." has to cancel out, so the new
    // file must appear as Sub/inner.txt.
    std::string full = "C:" + cwd() + "/sub/../SUB/./inner.txt";
    ASSERT_EQ(openFile(full.c_str(), kCreate, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    EXPECT_EQ(DosRead(h, buf, 1, &done), ULONG(ERROR_ACCESS_DENIED));
    DosClose(h);
    EXPECT_EQ(stat("Sub/inner.txt", &st), 0);

    // Each name fails for one reason: a missing folder, a folder in place of a file, a character
    // or wildcard not allowed in names, an unknown drive, and an empty name, which counts as not
    // found even when creating.
    struct Case {
        const char *name;
        ULONG flags;
        APIRET rc;
    } cases[] = {
        {"nodir\\x.txt", kCreate, ERROR_PATH_NOT_FOUND},
        {"Sub", kOpen, ERROR_ACCESS_DENIED},
        {"bad|name", kCreate, ERROR_INVALID_NAME},
        {"wild*.txt", kCreate, ERROR_INVALID_NAME},
        {"Q:\\x.txt", kCreate, ERROR_INVALID_DRIVE},
        {"", kCreate, ERROR_FILE_NOT_FOUND},
    };
    for (const Case &c : cases)
        EXPECT_EQ(openFile(c.name, c.flags, kRW, &h), c.rc) << c.name;
    // A host FIFO holds nothing up: without a reader, writing is refused.
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    // A plain host open of a FIFO for writing waits until a reader comes, which would hang the
    // test.
    EXPECT_EQ(openFile("fifo", kOpen, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h), ULONG(ERROR_PIPE_NOT_CONNECTED));
    // The usual Linux file systems allow 255 bytes for one part of a name; 300 is beyond that.
    std::string tooLong(300, 'a');
    EXPECT_EQ(openFile(tooLong.c_str(), kCreate, kRW, &h), ULONG(ERROR_FILENAME_EXCED_RANGE));
}

TEST(Files, OpenRefusesBadArguments)
{
    HFILE h;
    ULONG action;
    // Each row spoils one of the flags, the mode or the attributes. They share one name, so the
    // single stat at the end shows that none of the refused calls created the file.
    struct Case {
        ULONG flags, mode, attr;
    } cases[] = {
        {0x03, kRW, 0},                                      // no such action
        {0x20, kRW, 0},
        {kCreate, OPEN_ACCESS_READWRITE, 0},                 // no share mode
        {kCreate, 3 | OPEN_SHARE_DENYNONE, 0},               // no such access
        {kCreate, kRW | OPEN_FLAGS_DASD, 0},                 // no direct disk access
        {kCreate, kRW, FILE_DIRECTORY},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DosOpen("bad.txt", &h, &action, 0, c.attr, c.flags, c.mode, nullptr), ULONG(ERROR_INVALID_PARAMETER))
            << std::hex << c.flags << " " << c.mode;
    EXPECT_EQ(DosOpen(nullptr, &h, &action, 0, 0, kCreate, kRW, nullptr), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosOpen("bad.txt", nullptr, &action, 0, 0, kCreate, kRW, nullptr), ULONG(ERROR_INVALID_PARAMETER));
    struct stat st;
    EXPECT_NE(stat("bad.txt", &st), 0);
}

TEST(Files, DenyModesHoldBetweenOpens)
{
    hostWrite("shared.txt", "keep");
    // Two opens conflict in both directions: what the first denies against what the second wants,
    // and what the second denies against what the first already has. In the first row the deny
    // mode comes first and the writer is refused; in the sixth a reader is there already, so
    // denying reading is refused. Two readers that both deny writing go together.
    struct Case {
        ULONG first, second;
        APIRET rc;
    } cases[] = {
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, NO_ERROR},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, NO_ERROR},
        {OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREAD, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, NO_ERROR},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREAD, ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, NO_ERROR},
    };
    for (const Case &c : cases) {
        HFILE a, b;
        ASSERT_EQ(openFile("shared.txt", kOpen, c.first, &a), NO_ERROR);
        EXPECT_EQ(openFile("shared.txt", kOpen, c.second, &b), c.rc) << std::hex << c.first << " then " << c.second;
        if (c.rc == NO_ERROR)
            DosClose(b);
        // A refused replace leaves the contents alone.
        EXPECT_EQ(openFile("shared.txt", kReplace, c.second, &b), c.rc);
        // A granted replace has emptied the file, so the text is put back for the check below and
        // for the next row.
        if (c.rc == NO_ERROR) {
            DosClose(b);
            hostWrite("shared.txt", "keep");
        }
        EXPECT_EQ(hostRead("shared.txt"), "keep");
        DosClose(a);
        // Once the first open is gone, the second is granted.
        ASSERT_EQ(openFile("shared.txt", kOpen, c.second, &b), NO_ERROR);
        DosClose(b);
    }
    // A duplicate holds the open: it still denies after the original closes.
    HFILE a, dup = DUP_NEW_HANDLE, b;
    // This open denies reading and writing to others, so even a plain read-only open shows whether
    // it still counts.
    ASSERT_EQ(openFile("shared.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE, &a), NO_ERROR);
    ASSERT_EQ(DosDupHandle(a, &dup), NO_ERROR);
    DosClose(a);
    EXPECT_EQ(openFile("shared.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &b), ULONG(ERROR_SHARING_VIOLATION));
    DosClose(dup);
    EXPECT_EQ(openFile("shared.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &b), NO_ERROR);
    DosClose(b);
}

TEST(Files, DenyModesHoldAcrossProcesses)
{
    hostWrite("held.txt", "data");
    StdinHold hold;
    StdoutCapture cap;
    RESULTCODES rc{};
    // The helper opens the file in capitals and this process in small letters, so the deny mode
    // has to follow the file and not the spelling of its name. The length 10 keeps the zero behind
    // "file_hold", and two more zeros close the block.
    std::string args = std::string("file_hold\0", 10) + "C:" + cwd() + "/HELD.TXT";
    args.push_back('\0');
    args.push_back('\0');
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, args.data(), nullptr, &rc, program("file_hold").c_str()), NO_ERROR);
    PID child = rc.codeTerminate;
    // The first line of output means that the child has opened the file; an earlier attempt could
    // come before its deny mode is in force.
    ASSERT_EQ(field(cap.readUntil("\n"), "held rc"), "00000000");
    HFILE h;
    // The child reads and denies writing: a writer is refused here, while a reader that denies
    // nothing is let in.
    EXPECT_EQ(openFile("held.txt", kOpen, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h), ULONG(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(openFile("held.txt", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    DosClose(h);
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR);
    PID ended;
    // The kill alone does not show that the child is gone. Its deny mode has to end with it, and
    // the write open below relies on that.
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, child), NO_ERROR);
    EXPECT_EQ(openFile("held.txt", kOpen, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    DosClose(h);
}

TEST(Files, DuplicatesTakeTheLowestFreeNumberOrTheOneAsked)
{
    HFILE h;
    ASSERT_EQ(openFile("dup.txt", kCreate, kRW, &h), NO_ERROR);
    // Nothing is closed in the loop, so the lowest free number has to climb. Ten rising numbers
    // that start above 0 reach at least 10.
    HFILE last = 0;
    for (int i = 0; i < 10; ++i) {
        HFILE d = DUP_NEW_HANDLE;
        ASSERT_EQ(DosDupHandle(h, &d), NO_ERROR);
        EXPECT_GT(d, last);
        last = d;
    }
    EXPECT_GE(last, 10u);

    // Onto a given number: an open one is closed first; the position is shared.
    HFILE other, target;
    ASSERT_EQ(openFile("other.txt", kCreate, kRW, &other), NO_ERROR);
    // DosDupHandle reads the wanted number from the variable and stores the result there, so a
    // copy is passed and the original number stays for the comparison.
    target = other;
    ASSERT_EQ(DosDupHandle(h, &target), NO_ERROR);
    EXPECT_EQ(target, other);
    ULONG done;
    ASSERT_EQ(DosWrite(h, "ab", 2, &done), NO_ERROR);
    // The two handles share one position: "ab" moves it to 2 and "cd" lands behind it. With a
    // position of its own, the second handle would overwrite the start and leave "cd".
    ASSERT_EQ(DosWrite(target, "cd", 2, &done), NO_ERROR);
    EXPECT_EQ(hostRead("dup.txt"), "abcd");
    EXPECT_EQ(hostRead("other.txt"), "");

    // A target beyond the handle limit needs the limit raised first.
    HFILE beyond = 100;
    EXPECT_EQ(DosDupHandle(h, &beyond), ULONG(ERROR_TOO_MANY_OPEN_FILES));
    // Handle 100 needs a limit of 101, since the numbers run from 0 to one below the limit.
    ASSERT_EQ(DosSetMaxFH(101), NO_ERROR);
    EXPECT_EQ(DosDupHandle(h, &beyond), NO_ERROR);
    EXPECT_EQ(beyond, 100u);
    DosClose(beyond);
    // Refused with a code of its own, not as a number above the limit: this one lies in the range
    // the platform keeps for itself.
    HFILE platformOwn = 10300;
    EXPECT_EQ(DosDupHandle(h, &platformOwn), ULONG(ERROR_INVALID_TARGET_HANDLE));
    HFILE any = DUP_NEW_HANDLE;
    EXPECT_EQ(DosDupHandle(4000, &any), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosDupHandle(h, nullptr), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(Files, HandleLimitGrowsOnRequest)
{
    LONG delta = 0;
    ULONG max = 0;
    ASSERT_EQ(DosSetRelMaxFH(&delta, &max), NO_ERROR);
    EXPECT_EQ(max, 20u);
    HFILE h;
    ASSERT_EQ(openFile("limit.txt", kCreate, kRW, &h), NO_ERROR);
    APIRET rc = NO_ERROR;
    HFILE d = 0;
    // Uses up the free numbers with duplicates. Each one granted has to be below 20, and the first
    // refusal ends the loop.
    while (rc == NO_ERROR) {
        d = DUP_NEW_HANDLE;
        rc = DosDupHandle(h, &d);
        if (rc == NO_ERROR)
            ASSERT_LT(d, 20u);
    }
    EXPECT_EQ(rc, ULONG(ERROR_TOO_MANY_OPEN_FILES));
    HFILE o;
    // An open draws on the same numbers as a duplicate, so it is refused as well.
    EXPECT_EQ(openFile("limit.txt", kOpen, kRW, &o), ULONG(ERROR_TOO_MANY_OPEN_FILES));
    EXPECT_EQ(DosSetMaxFH(10), ULONG(ERROR_INVALID_PARAMETER)) << "the limit never shrinks";
    ASSERT_EQ(DosSetMaxFH(24), NO_ERROR);
    EXPECT_EQ(openFile("limit.txt", kOpen, kRW, &o), NO_ERROR);
    // Numbers 0 to 19 are taken, so the first of the four new ones is 20.
    EXPECT_EQ(o, 20u);
    // This form adds to the limit instead of setting it: 24 + 4 = 28.
    delta = 4;
    ASSERT_EQ(DosSetRelMaxFH(&delta, &max), NO_ERROR);
    EXPECT_EQ(max, 28u);

    // Well beyond 10000 handles on request, and a handle at the top of them.
    ASSERT_EQ(DosSetMaxFH(10050), NO_ERROR);
    HFILE top = 10049;
    EXPECT_EQ(DosDupHandle(h, &top), NO_ERROR);
    EXPECT_EQ(top, 10049u);
    EXPECT_EQ(DosClose(top), NO_ERROR);
}

TEST(Files, ChildrenGetInheritableHandlesAtTheSameNumber)
{
    // One file is open three times: keep can be inherited, hide is barred from it at the open, and
    // later is barred afterwards through DosSetFHState. Both ways have to keep the handle from the
    // child.
    HFILE keep, hide, later;
    ASSERT_EQ(openFile("inherit.txt", kCreate, kRW, &keep), NO_ERROR);
    ASSERT_EQ(openFile("inherit.txt", kOpen, kRW | OPEN_FLAGS_NOINHERIT, &hide), NO_ERROR);
    ASSERT_EQ(openFile("inherit.txt", kOpen, kRW, &later), NO_ERROR);
    ASSERT_EQ(DosSetFHState(later, OPEN_FLAGS_NOINHERIT), NO_ERROR);
    // The last handle a program can have.
    ASSERT_EQ(DosSetMaxFH(10240), NO_ERROR);
    HFILE top = 10239;
    ASSERT_EQ(DosDupHandle(keep, &top), NO_ERROR);
    char args[64];
    // The name, a zero, the four numbers as the argument tail and two closing zeros; %c writes the
    // zeros in the middle, and n counts them.
    int n = snprintf(args, sizeof(args), "file_probe%c%lu %lu %lu %lu%c", 0, keep, hide, later, top, 0);
    args[n] = 0;
    StdoutCapture cap;
    RESULTCODES rc{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, args, nullptr, &rc, program("file_probe").c_str()), NO_ERROR);
    std::string text = cap.readAll();
    // The child set up its own descriptors: the parent's stay as they were.
    EXPECT_EQ(fcntl(10240, F_GETFD), -1);
    EXPECT_EQ(fcntl(10241, F_GETFD), -1);
    EXPECT_EQ(DosClose(top), NO_ERROR);
    // Builds the name under which file_probe reports a handle, h and eight hexadecimal digits:
    // 10239 becomes "h000027ff".
    auto key = [](HFILE h) {
        char k[16];
        snprintf(k, sizeof(k), "h%08lx", h);
        return std::string(k);
    };
    EXPECT_EQ(field(text, key(keep)), "00000000") << text;
    // 6 is ERROR_INVALID_HANDLE: the number is not open in the child.
    EXPECT_EQ(field(text, key(hide)), "00000006") << text;
    EXPECT_EQ(field(text, key(later)), "00000006") << text;
    EXPECT_EQ(field(text, key(top)), "00000000") << text;
}

TEST(Files, HandleStateAndType)
{
    HFILE h;
    ASSERT_EQ(openFile("state.txt", kCreate, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD | OPEN_FLAGS_WRITE_THROUGH, &h),
              NO_ERROR);
    ULONG st = 0;
    ASSERT_EQ(DosQueryFHState(h, &st), NO_ERROR);
    EXPECT_EQ(st, ULONG(OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD | OPEN_FLAGS_WRITE_THROUGH));
    // Setting the state replaces the flags that can be changed and keeps the access and share
    // modes. Write-through is not named here, so it is gone from the state read next.
    ASSERT_EQ(DosSetFHState(h, OPEN_FLAGS_NOINHERIT | OPEN_FLAGS_FAIL_ON_ERROR), NO_ERROR);
    ASSERT_EQ(DosQueryFHState(h, &st), NO_ERROR);
    EXPECT_EQ(st, ULONG(OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD | OPEN_FLAGS_NOINHERIT | OPEN_FLAGS_FAIL_ON_ERROR));
    // The access mode is fixed at the open and cannot be changed here.
    EXPECT_EQ(DosSetFHState(h, OPEN_ACCESS_READWRITE), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosResetBuffer(h), NO_ERROR);

    // Starting from 9 shows that the call really stores both values, since the attribute is
    // expected to be 0.
    ULONG type = 9, attr = 9;
    ASSERT_EQ(DosQueryHType(h, &type, &attr), NO_ERROR);
    EXPECT_EQ(type, ULONG(HANDTYPE_FILE));
    EXPECT_EQ(attr, 0u);
    HFILE nul;
    ULONG action;
    ASSERT_EQ(DosOpen("\\DEV\\NUL", &nul, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE,
                      nullptr),
              NO_ERROR);
    ASSERT_EQ(DosQueryHType(nul, &type, &attr), NO_ERROR);
    EXPECT_EQ(type, ULONG(HANDTYPE_DEVICE));
    // The mask keeps the low four bits of the attribute, where the kind of device is told.
    EXPECT_EQ(attr & 0xF, ULONG(DEVATTR_NUL));
    EXPECT_EQ(DosResetBuffer(nul), NO_ERROR);
    // A descriptor made by the host serves directly as a handle, since both use the same numbers.
    // After the host's close, that number has to be invalid for the OS/2 calls too.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(DosQueryHType(HFILE(fds[0]), &type, &attr), NO_ERROR);
    EXPECT_EQ(type, ULONG(HANDTYPE_PIPE));
    close(fds[0]);
    EXPECT_EQ(DosQueryHType(HFILE(fds[0]), &type, &attr), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosQueryFHState(HFILE(fds[0]), &st), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosClose(HFILE(fds[0])), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosClose(10300), ULONG(ERROR_INVALID_HANDLE)) << "the platform's own range";
    close(fds[1]);
}

TEST(Files, DrivesAndTheCurrentDirectory)
{
    // Works on its own copy of the string, so the caller's text keeps its backslashes.
    auto hostSlashes = [](std::string p) {
        for (char &c : p)
            if (c == '\\')
                c = '/';
        return p;
    };
    ULONG disk = 0, map = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    // Drives count from 1 for A:, so C: is 3. In the map A: is bit 0, so C: is bit 2 and the map
    // is 4.
    EXPECT_EQ(disk, 3u);
    EXPECT_EQ(map, 1u << 2);
    char dir[512];
    ULONG cb = sizeof(dir);
    ASSERT_EQ(DosQueryCurrentDir(0, dir, &cb), NO_ERROR);
    // DosQueryCurrentDir reports the path without the drive and the leading backslash, hence the
    // dropped first character and the turned slashes.
    std::string expect = cwd().substr(1);
    for (char &c : expect)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(std::string(dir), expect);
    // Too small for the scratch folder's path. The call then stores the size it needs, counting
    // the closing zero.
    cb = 4;
    EXPECT_EQ(DosQueryCurrentDir(3, dir, &cb), ULONG(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(cb, expect.size() + 1);
    cb = sizeof(dir);
    // Drive 4 is D:, which is not set up until further down.
    EXPECT_EQ(DosQueryCurrentDir(4, dir, &cb), ULONG(ERROR_INVALID_DRIVE));

    // Drive D: is a folder of the scratch area; inside it, D: is current.
    mkdir("ddrive", 0755);
    mkdir("ddrive/Inner", 0755);
    std::string root = cwd() + "/ddrive";
    ASSERT_EQ(os2SetDrive(4, root.c_str(), "hpfs"), NO_ERROR);
    HFILE h;
    ASSERT_EQ(openFile("D:\\inner\\on-d.txt", kCreate, kRW, &h), NO_ERROR);
    DosClose(h);
    struct stat st;
    EXPECT_EQ(stat("ddrive/Inner/on-d.txt", &st), 0);
    // Both ".." stay at the root of D:, so the search is for a folder ddrive inside ddrive, and
    // there is none.
    EXPECT_EQ(openFile("D:\\..\\..\\ddrive\\Inner\\on-d.txt", kOpen, kRW, &h), ULONG(ERROR_PATH_NOT_FOUND))
        << "\"..\" stops at the drive's root";
    cb = sizeof(dir);
    ASSERT_EQ(DosQueryCurrentDir(4, dir, &cb), NO_ERROR);
    EXPECT_STREQ(dir, "") << "a drive starts at its root";
    // The directory is set while C: is still current, to show that each drive remembers its own;
    // it takes effect for relative names after the switch to D:.
    ASSERT_EQ(DosSetCurrentDir("D:inner"), NO_ERROR);
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    EXPECT_EQ(disk, 3u) << "setting D:'s directory leaves the current drive";
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    EXPECT_EQ(disk, 4u);
    EXPECT_EQ(map, (1u << 2) | (1u << 3));
    EXPECT_EQ(cwd(), root + "/Inner") << "the host's working directory follows";
    cb = sizeof(dir);
    ASSERT_EQ(DosQueryCurrentDir(0, dir, &cb), NO_ERROR);
    EXPECT_STREQ(dir, "Inner") << "in the spelling of the disk";
    cb = sizeof(dir);
    ASSERT_EQ(DosQueryCurrentDir(3, dir, &cb), NO_ERROR);
    EXPECT_EQ(std::string(dir), expect) << "C: keeps its own directory";
    // This name and the next one reach the same file, one from the current directory Inner and one
    // from the root.
    ASSERT_EQ(openFile("on-d.txt", kOpen, kRW, &h), NO_ERROR) << "relative to D:'s current directory";
    DosClose(h);
    ASSERT_EQ(openFile("\\Inner\\ON-D.TXT", kOpen, kRW, &h), NO_ERROR) << "from D:'s root";
    DosClose(h);
    ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    EXPECT_EQ(cwd(), "/" + hostSlashes(expect)) << "back in C:'s directory";
    // There are 26 drive letters, so 30 names none. The next call has a valid drive but a folder
    // that does not exist.
    EXPECT_EQ(os2SetDrive(30, root.c_str(), nullptr), ULONG(ERROR_INVALID_DRIVE));
    EXPECT_EQ(os2SetDrive(5, "/no/such/folder", nullptr), ULONG(ERROR_PATH_NOT_FOUND));
}

TEST(Files, CodePagesAndCountryOfTheDefaultCountry)
{
    ULONG cps[4] = {}, cb = 0;
    ASSERT_EQ(DosQueryCp(sizeof(cps), cps, &cb), NO_ERROR);
    // Two code pages of 4 bytes each: the current one first, then the other prepared one.
    EXPECT_EQ(cb, 8u);
    EXPECT_EQ(cps[0], 850u);
    EXPECT_EQ(cps[1], 437u);
    ULONG one = 0;
    // With room for one entry the call fills it and still reports that the list was cut short; cb
    // counts the bytes stored.
    EXPECT_EQ(DosQueryCp(sizeof(one), &one, &cb), ULONG(ERROR_CPLIST_TOO_SMALL));
    EXPECT_EQ(one, 850u);
    EXPECT_EQ(cb, 4u);

    COUNTRYCODE cc = {0, 0};
    COUNTRYINFO ci;
    // Filled with 0xFF, the text fields have no closing zero of their own, so the string
    // comparisons hold only if the call wrote both text and zero.
    memset(&ci, 0xFF, sizeof(ci));
    ULONG got = 0;
    ASSERT_EQ(DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got), NO_ERROR);
    EXPECT_EQ(got, sizeof(COUNTRYINFO));
    // The caller's structure and the one the call fills have to agree on the layout, so its size
    // is pinned.
    EXPECT_EQ(sizeof(COUNTRYINFO), 44u);
    EXPECT_EQ(ci.country, 1u);
    EXPECT_EQ(ci.codepage, 850u);
    EXPECT_STREQ(ci.szCurrency, "$");
    EXPECT_STREQ(ci.szDecimal, ".");
    EXPECT_STREQ(ci.szThousandsSeparator, ",");
    EXPECT_EQ(ci.cDecimalPlace, 2);
    cc.codepage = 437;
    // 8 bytes cover the first two fields, country and code page, so this is enough to see that the
    // asked code page 437 comes back.
    ASSERT_EQ(DosQueryCtryInfo(8, &cc, &ci, &got), NO_ERROR);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(ci.codepage, 437u);
    cc = {49, 0};
    EXPECT_EQ(DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got), ULONG(ERROR_NO_COUNTRY_OR_CODEPAGE));
    // Country 1 is known, as shown above, so here it is the code page that is refused.
    cc = {1, 1252};
    EXPECT_EQ(DosQueryCtryInfo(sizeof(ci), &cc, &ci, &got), ULONG(ERROR_NO_COUNTRY_OR_CODEPAGE));
}

// Runs in an instance that refuses buffers above the 512 MB line
// (OS2_REFUSE_HIGH, set for this test in CMakeLists.txt).
TEST(Files, HighBuffersRefusedWhenTheInstanceSaysSo)
{
    // OBJ_ANY lets the first block lie above 0x20000000, which is 512 MB; without it the second
    // stays below. The two checks after the allocations confirm this, since the rest of the test
    // means nothing otherwise.
    PVOID hi = nullptr, lo = nullptr;
    ASSERT_EQ(DosAllocMem(&hi, 0x10000, PAG_COMMIT | PAG_READ | PAG_WRITE | OBJ_ANY), NO_ERROR);
    ASSERT_EQ(DosAllocMem(&lo, 0x10000, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    ASSERT_GE(uintptr_t(hi), 0x20000000u);
    ASSERT_LT(uintptr_t(lo), 0x20000000u);
    // The driver's stack lies above the line too: every record is placed.
    char *highName = static_cast<char *>(hi);
    char *lowName = static_cast<char *>(lo);
    strcpy(highName, "high.txt");
    strcpy(lowName, "high.txt");
    // The output values sit 256 bytes into each block, well clear of the name at its start.
    auto *highOut = reinterpret_cast<ULONG *>(highName + 256);
    auto *lowOut = reinterpret_cast<ULONG *>(lowName + 256);
    // Each refused call gets one high pointer and otherwise low ones, so the error can be tied to
    // that argument.
    EXPECT_EQ(DosOpen(highName, lowOut, lowOut + 1, 0, 0, kCreate, kRW, nullptr), ULONG(ERROR_INVALID_ADDRESS));
    struct stat st;
    EXPECT_NE(stat("high.txt", &st), 0) << "nothing was created";
    EXPECT_EQ(DosOpen(lowName, highOut, lowOut + 1, 0, 0, kCreate, kRW, nullptr), ULONG(ERROR_INVALID_ADDRESS));
    // kCreate fails on an existing file, so this success also shows that the refused open before
    // it created nothing.
    ASSERT_EQ(DosOpen(lowName, lowOut, lowOut + 1, 0, 0, kCreate, kRW, nullptr), NO_ERROR);
    // Copied out because later calls use the low record for their own results and overwrite the
    // handle.
    HFILE h = lowOut[0];
    EXPECT_EQ(DosQueryHType(h, highOut, lowOut + 1), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(DosQueryHType(h, lowOut, lowOut + 1), NO_ERROR);
    EXPECT_EQ(DosQueryFHState(h, highOut), ULONG(ERROR_INVALID_ADDRESS));
    *highOut = DUP_NEW_HANDLE;
    EXPECT_EQ(DosDupHandle(h, highOut), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(DosQueryCp(8, highOut, lowOut), ULONG(ERROR_INVALID_ADDRESS));
    // The two code pages go to the third and fourth slot and their size to the first, so the
    // outputs do not overlap.
    EXPECT_EQ(DosQueryCp(8, lowOut + 2, lowOut), NO_ERROR);
    DosClose(h);
    DosFreeMem(hi);
    DosFreeMem(lo);
}

// Runs in an instance whose drive table comes from OS2_DRIVES (set for this
// test in CMakeLists.txt): E: is the test modules' folder, F: a folder that
// does not exist.
TEST(Files, DrivesFromTheEnvironment)
{
    ULONG disk = 0, map = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    // Bit 2 is C: and bit 4 is E:, 4 + 16 = 20. F: would be bit 5; its folder does not exist, so
    // it gets no drive.
    EXPECT_EQ(map, (1u << 2) | (1u << 4));
    HFILE h;
    ASSERT_EQ(openFile("E:\\MODTEST.DLL", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), NO_ERROR);
    DosClose(h);
    EXPECT_EQ(openFile("F:\\x", kOpen, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, &h), ULONG(ERROR_INVALID_DRIVE));
    char dir[16];
    ULONG cb = sizeof(dir);
    // Drive 5 is E:, which starts at its root, so the path is empty and fits in 16 bytes.
    ASSERT_EQ(DosQueryCurrentDir(5, dir, &cb), NO_ERROR);
    EXPECT_STREQ(dir, "");
}

namespace {

// The handle the looping thread holds, closed after its kill: an open that
// the kill ends after its work keeps the file open as in any thread.
struct OpenSubject {
    // ~HFILE(0) stands for no handle held.
    HFILE h;
};

// Denies everything to others, so an open left behind conflicts with the next one even inside the
// same process.
constexpr ULONG kExclusive = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE;

// Creates the file or opens the one already there, because in repeated rounds it exists from the
// second on. The handle goes straight to the caller's variable, where it can be found if the
// thread ends before returning.
APIRET openKilled(HFILE *h)
{
    ULONG action;
    return DosOpen("killed.dat", h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, kExclusive, nullptr);
}

// One round of work: open, then close if the open succeeded. The subject is reset on both paths,
// and the first failing code is returned.
APIRET openAndClose(void *arg)
{
    auto *s = static_cast<OpenSubject *>(arg);
    APIRET rc = openKilled(&s->h);
    if (rc == NO_ERROR)
        rc = DosClose(s->h);
    s->h = ~HFILE(0);
    return rc;
}

// Closes what an interrupted round may have left in the subject. The result is ignored, because
// the round may have ended with no handle held.
void closeLeftHandle(void *arg)
{
    auto *s = static_cast<OpenSubject *>(arg);
    DosClose(s->h);
    s->h = ~HFILE(0);
}

}  // namespace

TEST(Files, AThreadKilledInACallLeavesTheCallsWorking)
{
    // An exclusive open: a handle or a share mark that a kill left behind
    // would refuse the next one.
    OpenSubject subject{~HFILE(0)};
    // The subject lives on this stack and is shared by both functions, so the handle stored in one
    // can be closed by the other.
    expectCallsWorkAfterKills(openAndClose, &subject, closeLeftHandle);
}
