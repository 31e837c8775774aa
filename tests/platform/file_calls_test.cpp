// File positions, 64-bit sizes, unnamed pipes (also inherited by a child),
// deleting (refused while another process holds the file), the empty
// extended-attribute lists, the named-pipe calls on a system without named
// pipes, and setting the clock.
#include <gtest/gtest.h>
#include <os2.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "os2test.h"

using namespace os2test;

namespace {

// Calls the OS/2 file, pipe and clock functions directly and compares each return code and result
// with the expected one. Files are made in the current directory, and several outcomes are checked
// a second time from the host's side with stat64 or access. Two tests start a helper program, hand
// it a name or handle numbers in its argument block and read its report through a StdoutCapture
// set up before the start. Steps inside a test depend on their order: a position, an open handle
// or a file left by one step is what the next one works on.
constexpr ULONG kRW = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
constexpr ULONG kCreateOrReplace = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;

// Creates or empties the file, writes the text and returns the handle still open, so its position
// is behind the text (10 after ten bytes) and the caller has to close it. The checks are EXPECT
// because gtest's ASSERT leaves with a plain return, which a function with a result cannot do.
HFILE openWith(const char *name, const std::string &text)
{
    HFILE h = 0;
    ULONG action = 0, cb = 0;
    EXPECT_EQ(DosOpen(name, &h, &action, 0, FILE_NORMAL, kCreateOrReplace, kRW, nullptr), NO_ERROR);
    EXPECT_EQ(DosWrite(h, text.data(), ULONG(text.size()), &cb), NO_ERROR);
    return h;
}

// The host's path starts with '/', so putting "C:" before it gives a full name that a child can
// open. A failing getcwd, for example on a path too long for the buffer, gives an empty string.
std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

}  // namespace

TEST(FileCalls, SeekFromBeginCurrentAndEnd)
{
    HFILE h = openWith("seek.txt", "0123456789");
    // The rows build on each other over a file of 10 bytes: 3, then 3 + 4 = 7, then 10 - 2 = 8.
    // There 8 - 9 would be -1, and 10 + 5 gives 15. The last row would reach 15 + 0x7FFFFFFF =
    // 0x8000000E, more than a signed 32-bit position can hold. Moving or removing a row changes
    // what the later ones expect.
    struct Step {
        LONG ib;
        ULONG method;
        APIRET rc;
        ULONG pos;  // the position afterwards
    } steps[] = {
        {3, FILE_BEGIN, NO_ERROR, 3},
        {4, FILE_CURRENT, NO_ERROR, 7},
        {-2, FILE_END, NO_ERROR, 8},
        {-9, FILE_CURRENT, ERROR_NEGATIVE_SEEK, 8},  // refused, the position stays
        {5, FILE_END, NO_ERROR, 15},                 // past the end is allowed
        {0, 3, ERROR_INVALID_FUNCTION, 15},
        {0x7FFFFFFF, FILE_CURRENT, ERROR_INVALID_PARAMETER, 15},  // beyond what the 32-bit form reports
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.ib) + " from " + std::to_string(s.method));
        ULONG pos = 0xDEAD;
        EXPECT_EQ(DosSetFilePtr(h, s.ib, s.method, &pos), s.rc);
        ULONG now = 0;
        // A move by 0 from the current position reads the position without changing it, so a
        // refused seek can be checked too.
        ASSERT_EQ(DosSetFilePtr(h, 0, FILE_CURRENT, &now), NO_ERROR);
        EXPECT_EQ(now, s.pos);
        if (s.rc == NO_ERROR)
            EXPECT_EQ(pos, s.pos);
    }
    // A read at the position sees the file's bytes there.
    ULONG pos, cb;
    char c = 0;
    // Each byte is the digit of its own offset, so offset 6 has to give '6'.
    ASSERT_EQ(DosSetFilePtr(h, 6, FILE_BEGIN, &pos), NO_ERROR);
    ASSERT_EQ(DosRead(h, &c, 1, &cb), NO_ERROR);
    EXPECT_EQ(c, '6');
    EXPECT_EQ(DosClose(h), NO_ERROR);
    EXPECT_EQ(DosSetFilePtr(h, 0, FILE_BEGIN, &pos), ULONG(ERROR_INVALID_HANDLE));
    // h is closed by now, so the null result pointer is tried on another handle.
    EXPECT_EQ(DosSetFilePtr(HF_STDIN, 0, FILE_BEGIN, nullptr), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(FileCalls, LargeFilesThroughTheLongForms)
{
    // 5 * 2^30 = 5368709120 does not fit in 32 bits. The LL makes the shift 64 bits wide; as an
    // int it would overflow.
    constexpr LONGLONG k5G = 5LL << 30;
    HFILE h = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpenL("big.dat", &h, &action, k5G, FILE_NORMAL, kCreateOrReplace, kRW, nullptr), NO_ERROR);
    EXPECT_EQ(action, ULONG(FILE_CREATED));
    struct stat64 st;
    ASSERT_EQ(stat64("big.dat", &st), 0);
    EXPECT_EQ(st.st_size, k5G);
    LONGLONG pos = 0;
    // One byte before the end is 5368709119. Writing one byte there fills the last place and moves
    // the position to exactly k5G.
    ASSERT_EQ(DosSetFilePtrL(h, -1, FILE_END, &pos), NO_ERROR);
    EXPECT_EQ(pos, k5G - 1);
    ULONG cb = 0;
    ASSERT_EQ(DosWrite(h, "z", 1, &cb), NO_ERROR);
    ASSERT_EQ(DosSetFilePtrL(h, 0, FILE_CURRENT, &pos), NO_ERROR);
    EXPECT_EQ(pos, k5G);
    // The 32-bit form cannot tell a position beyond 2 GB.
    ULONG pos32 = 0;
    EXPECT_EQ(DosSetFilePtr(h, 0, FILE_CURRENT, &pos32), ULONG(ERROR_INVALID_PARAMETER));
    // From k5G, a move by -k5G - 1 would land on -1.
    EXPECT_EQ(DosSetFilePtrL(h, -k5G - 1, FILE_CURRENT, &pos), ULONG(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(DosClose(h), NO_ERROR);
    // A negative initial size has to be refused before the file is made, which the access check
    // confirms.
    EXPECT_EQ(DosOpenL("neg.dat", &h, &action, -1, FILE_NORMAL, kCreateOrReplace, kRW, nullptr),
              ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_NE(access("neg.dat", F_OK), 0);
    unlink("big.dat");
}

// The library finds the long forms by their DOSCALLS ordinals.
TEST(FileCalls, LongFormsAnswerByOrdinal)
{
    HMODULE doscalls;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    PFN open = nullptr, seek = nullptr;
    ASSERT_EQ(DosQueryProcAddr(doscalls, ORD_DOSCALLS_DosOpenL, nullptr, &open), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(doscalls, ORD_DOSCALLS_DosSetFilePtrL, nullptr, &seek), NO_ERROR);
    HFILE h = 0;
    ULONG action = 0;
    // PFN carries no parameter types, so the pointer is cast to the type of the declared function
    // before the call. The size 3 * 2^31 = 6442450944 lies above 4 GB: cut to 32 bits it would
    // come back as 2147483648, and the position check below would fail.
    ASSERT_EQ(reinterpret_cast<decltype(&DosOpenL)>(open)("ord.dat", &h, &action, 3LL << 31, FILE_NORMAL,
                                                           kCreateOrReplace, kRW, nullptr),
              NO_ERROR);
    LONGLONG pos = 0;
    EXPECT_EQ(reinterpret_cast<decltype(&DosSetFilePtrL)>(seek)(h, 0, FILE_END, &pos), NO_ERROR);
    EXPECT_EQ(pos, 3LL << 31);
    DosClose(h);
    unlink("ord.dat");
}

TEST(FileCalls, UnnamedPipeCarriesDataAndIsInherited)
{
    HFILE r = 0, w = 0;
    ASSERT_EQ(DosCreatePipe(&r, &w, 8192), NO_ERROR);
    ULONG type = 99, attr = 99, cb = 0;
    ASSERT_EQ(DosQueryHType(r, &type, &attr), NO_ERROR);
    EXPECT_EQ(type, ULONG(HANDTYPE_PIPE));
    ULONG state = 0;
    ASSERT_EQ(DosQueryFHState(w, &state), NO_ERROR);
    // The mask keeps the access bits (0x07) and the no-inherit flag (0x80). Comparing both at once
    // shows that the access is write-only and the flag is clear.
    EXPECT_EQ(state & 0x87, ULONG(OPEN_ACCESS_WRITEONLY)) << "write-only and inherited";
    ASSERT_EQ(DosWrite(w, "ping", 4, &cb), NO_ERROR);
    char buf[8] = {};
    // The read asks for 8 bytes while 4 are waiting and the write end is still open. It has to
    // return with cb = 4 instead of waiting for the rest.
    ASSERT_EQ(DosRead(r, buf, sizeof(buf), &cb), NO_ERROR);
    EXPECT_EQ(std::string(buf, cb), "ping");
    ULONG pos;
    EXPECT_EQ(DosSetFilePtr(r, 0, FILE_BEGIN, &pos), ULONG(ERROR_SEEK_ON_DEVICE));
    EXPECT_EQ(DosWrite(r, "x", 1, &cb), ULONG(ERROR_ACCESS_DENIED));

    // A child finds both ends open at the same numbers.
    char args[64];
    // The block is the program name, a zero, the argument tail and two more zeros. %c with 0 puts
    // a zero inside the text, and n counts it: for handles 3 and 4, n is 11 + 3 + 1 = 15, and
    // args[15] is the closing zero.
    int n = snprintf(args, sizeof(args), "file_probe%c%lu %lu%c", 0, r, w, 0);
    args[n] = 0;
    StdoutCapture cap;
    RESULTCODES rc{};
    // EXEC_SYNC returns after the child has ended, so its report is complete and its inherited
    // pipe ends are closed. The broken-pipe check below needs that: a reader left in the child
    // would keep the pipe whole.
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, args, nullptr, &rc, program("file_probe").c_str()), NO_ERROR);
    std::string text = cap.readAll();
    char key[16];
    // file_probe prints the handle in hexadecimal, so handle 3 is looked up as "h00000003". The
    // value behind it is the return code of DosQueryHType.
    snprintf(key, sizeof(key), "h%08lx", r);
    EXPECT_EQ(field(text, key), "00000000") << text;
    snprintf(key, sizeof(key), "h%08lx", w);
    EXPECT_EQ(field(text, key), "00000000") << text;

    // Without a reader, a write breaks the pipe.
    EXPECT_EQ(DosClose(r), NO_ERROR);
    EXPECT_EQ(DosWrite(w, "x", 1, &cb), ULONG(ERROR_BROKEN_PIPE));
    EXPECT_EQ(DosClose(w), NO_ERROR);
    EXPECT_EQ(DosCreatePipe(&r, nullptr, 0), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(FileCalls, PipeHandlesCountAgainstTheLimit)
{
    LONG delta = 0;
    ULONG cMax = 0;
    // A delta of 0 asks for the present limit without raising it.
    ASSERT_EQ(DosSetRelMaxFH(&delta, &cMax), NO_ERROR);
    std::vector<HFILE> ends;
    HFILE r, w;
    APIRET rc;
    // The bound on the size ends the loop when no limit takes effect; rc is then NO_ERROR and the
    // check after the loop fails. With a limit of 20 that would be at 40 ends.
    while ((rc = DosCreatePipe(&r, &w, 0)) == NO_ERROR && ends.size() < 2 * cMax) {
        ends.push_back(r);
        ends.push_back(w);
    }
    EXPECT_EQ(rc, ULONG(ERROR_TOO_MANY_OPEN_FILES));
    for (HFILE h : ends) {
        // Numbers start at 0, so the highest handle is one below the limit.
        EXPECT_LT(h, cMax);
        DosClose(h);
    }
}

TEST(FileCalls, ForceDeleteRefusesDirectoriesReadOnlyAndOpenFiles)
{
    HFILE h = openWith("gone.txt", "x");
    // The upper-case name has to reach the lower-case file, both for the refusal and for the
    // deletion after the close.
    EXPECT_EQ(DosForceDelete("GONE.TXT"), ULONG(ERROR_SHARING_VIOLATION)) << "open here";
    DosClose(h);
    EXPECT_EQ(DosForceDelete("GONE.TXT"), NO_ERROR);
    EXPECT_NE(access("gone.txt", F_OK), 0);
    EXPECT_EQ(DosForceDelete("gone.txt"), ULONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DosForceDelete("nodir\\gone.txt"), ULONG(ERROR_PATH_NOT_FOUND));
    ASSERT_EQ(mkdir("adir", 0755), 0);
    EXPECT_EQ(DosForceDelete("adir"), ULONG(ERROR_ACCESS_DENIED));
    // Closed at once, so that the refusal below comes from the read-only mode and not from an open
    // handle. The host's own unlink goes by the folder's permissions and would not mind the mode
    // 0444.
    DosClose(openWith("locked.txt", "x"));
    ASSERT_EQ(chmod("locked.txt", 0444), 0);
    EXPECT_EQ(DosForceDelete("locked.txt"), ULONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DosForceDelete(nullptr), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(FileCalls, ForceDeleteRefusesAFileAnotherProcessHolds)
{
    DosClose(openWith("held.txt", "data"));
    // file_hold waits in a read of standard input after its report. The hold has to live until the
    // kill, or the child could end and release the file early.
    StdinHold hold;
    StdoutCapture cap;
    RESULTCODES rc{};
    // The length 10 takes in the zero after the nine letters; without it the string would stop
    // before that zero. The two zeros pushed below end the tail and the block.
    std::string args = std::string("file_hold\0", 10) + "C:" + cwd() + "/held.txt";
    args.push_back('\0');
    args.push_back('\0');
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, args.data(), nullptr, &rc, program("file_hold").c_str()), NO_ERROR);
    PID child = rc.codeTerminate;
    // The child runs at its own pace, so the test waits for its line. Before that the file may not
    // be open yet, and the deletion could succeed.
    ASSERT_EQ(field(cap.readUntil("\n"), "held rc"), "00000000");
    EXPECT_EQ(DosForceDelete("held.txt"), ULONG(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(access("held.txt", F_OK), 0);
    ASSERT_EQ(DosKillProcess(DKP_PROCESS, child), NO_ERROR);
    PID ended;
    // Waiting for the child's end makes sure its handle is gone before the deletion is tried
    // again.
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, child), NO_ERROR);
    EXPECT_EQ(DosForceDelete("held.txt"), NO_ERROR);
}

TEST(FileCalls, EnumAttributeFindsNoneAndChecksItsArguments)
{
    HFILE h = openWith("attrs.txt", "x");
    char buf[64];
    // The pattern shows whether any call in the table writes to the start of the buffer; it is
    // checked once, after the loop.
    memset(buf, 0xEE, sizeof(buf));
    // For a handle, pv points to the handle variable; for a path, it is the name itself. A start
    // beyond the last entry is no error and gives a count of 0, as for entry 7, while entry 0 is
    // refused because entries count from 1.
    struct Case {
        const char *what;
        ULONG refType;
        const void *pv;
        ULONG entry, level;
        APIRET rc;
    } cases[] = {
        {"by handle", ENUMEA_REFTYPE_FHANDLE, &h, 1, ENUMEA_LEVEL_NO_VALUE, NO_ERROR},
        {"by path", ENUMEA_REFTYPE_PATH, "ATTRS.TXT", 1, ENUMEA_LEVEL_NO_VALUE, NO_ERROR},
        {"a directory", ENUMEA_REFTYPE_PATH, ".", 1, ENUMEA_LEVEL_NO_VALUE, NO_ERROR},
        {"from a later entry", ENUMEA_REFTYPE_PATH, "attrs.txt", 7, ENUMEA_LEVEL_NO_VALUE, NO_ERROR},
        {"a missing file", ENUMEA_REFTYPE_PATH, "none.txt", 1, ENUMEA_LEVEL_NO_VALUE, ERROR_FILE_NOT_FOUND},
        {"a missing folder", ENUMEA_REFTYPE_PATH, "none\\x", 1, ENUMEA_LEVEL_NO_VALUE, ERROR_PATH_NOT_FOUND},
        {"entry 0", ENUMEA_REFTYPE_PATH, "attrs.txt", 0, ENUMEA_LEVEL_NO_VALUE, ERROR_INVALID_PARAMETER},
        {"another level", ENUMEA_REFTYPE_PATH, "attrs.txt", 1, 2, ERROR_INVALID_LEVEL},
        {"another reference", 2, "attrs.txt", 1, ENUMEA_LEVEL_NO_VALUE, ERROR_INVALID_PARAMETER},
        {"no reference", ENUMEA_REFTYPE_PATH, nullptr, 1, ENUMEA_LEVEL_NO_VALUE, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ULONG count = 0xFFFFFFFF;
        EXPECT_EQ(DosEnumAttribute(c.refType, c.pv, c.entry, buf, sizeof(buf), &count, c.level), c.rc);
        if (c.rc == NO_ERROR)
            EXPECT_EQ(count, 0u) << "no attributes are stored";
    }
    EXPECT_EQ(UCHAR(buf[0]), 0xEE) << "no record written";
    DosClose(h);
    ULONG count = 1;
    // h still holds the number of the closed handle, so the reference is well formed and the
    // handle itself is what gets refused.
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_FHANDLE, &h, 1, buf, sizeof(buf), &count, ENUMEA_LEVEL_NO_VALUE),
              ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_PATH, "attrs.txt", 1, buf, sizeof(buf), nullptr, ENUMEA_LEVEL_NO_VALUE),
              ULONG(ERROR_INVALID_PARAMETER));
}

TEST(FileCalls, NoNamedPipesOnThisSystem)
{
    ULONG state = 0;
    EXPECT_EQ(DosQueryNPHState(HF_STDERR, &state), ULONG(ERROR_BAD_PIPE));
    HFILE r, w;
    ASSERT_EQ(DosCreatePipe(&r, &w, 0), NO_ERROR);
    EXPECT_EQ(DosQueryNPHState(r, &state), ULONG(ERROR_BAD_PIPE)) << "an unnamed pipe is not a named one";
    DosClose(r);
    DosClose(w);
    // Nothing has been opened since the closes, so the number in r is still free.
    EXPECT_EQ(DosQueryNPHState(r, &state), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosQueryNPHState(HF_STDERR, nullptr), ULONG(ERROR_INVALID_PARAMETER));

    // The prefix is accepted with either slash and in either case, and a name has to follow it. A
    // well-formed name gives "not found", since no such pipe exists; a bare prefix or an ordinary
    // file name is a bad pipe name.
    struct Wait {
        const char *name;
        APIRET rc;
    } waits[] = {
        {"\\PIPE\\server", ERROR_FILE_NOT_FOUND},
        {"/pipe/server", ERROR_FILE_NOT_FOUND},
        {"\\pipe\\a\\b", ERROR_FILE_NOT_FOUND},
        {"\\PIPE\\", ERROR_BAD_PIPE},
        {"C:\\server", ERROR_BAD_PIPE},
        {"server", ERROR_BAD_PIPE},
    };
    for (const Wait &wt : waits)
        EXPECT_EQ(DosWaitNPipe(wt.name, 1000), wt.rc) << wt.name;
    EXPECT_EQ(DosWaitNPipe(nullptr, 0), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(FileCalls, SettingTheClockAcceptsOnlyThePresent)
{
    DATETIME now{};
    ASSERT_EQ(DosGetDateTime(&now), NO_ERROR);
    EXPECT_EQ(DosSetDateTime(&now), NO_ERROR);
    DATETIME local = now;
    // A timezone of -1 stands for an undefined zone, and the fields are then taken as local time.
    local.timezone = -1;
    EXPECT_EQ(DosSetDateTime(&local), NO_ERROR) << "in the local zone";

    DATETIME later = now;
    later.year = USHORT(now.year + 1);
    // From 29 February 2024, adding a year alone would give 29 February 2025, which does not exist
    // and would be reported as a bad date instead of a refused change.
    later.month = 1;  // a valid day in every year
    EXPECT_EQ(DosSetDateTime(&later), ULONG(ERROR_ACCESS_DENIED));
    DATETIME elsewhere = now;
    // The same clock reading in a zone 120 minutes away names another moment.
    elsewhere.timezone = SHORT(now.timezone + 120);
    EXPECT_EQ(DosSetDateTime(&elsewhere), ULONG(ERROR_ACCESS_DENIED)) << "two hours off";

    // Each entry spoils one date: month 13, 30 February, hour 24 and a year before 1980. They are
    // also far from the present, so the expected code shows that the fields are checked before the
    // distance from now.
    DATETIME bad[4] = {now, now, now, now};
    bad[0].month = 13;
    bad[1].month = 2, bad[1].day = 30;
    bad[2].hours = 24;
    bad[3].year = 1979;
    for (DATETIME &dt : bad)
        EXPECT_EQ(DosSetDateTime(&dt), ULONG(ERROR_TS_DATETIME));
    EXPECT_EQ(DosSetDateTime(nullptr), ULONG(ERROR_INVALID_PARAMETER));
}
