// The descriptor table in this process: adoption of handles opened through
// the platform, the number range, growth with the handle limit, entries
// with operations tables, the no-inherit flag in its three places, and a
// close racing reads and writes on other threads.
#include <gtest/gtest.h>
#include <os2.h>

#include <string>

#include "corvx0_files.h"

namespace {

// Checks how the library's descriptor table follows the platform's handles. Handles come from
// openFile, from a pipe or from DosDupHandle, and the first __libc_FH on a number creates its
// entry; __libc_FHAllocate makes entries without a handle from the caller. The tests then compare
// the entry with the system's own answer about type, state or limit. They change process-wide
// state, namely the handle limit, _fmode_bin and the handles left open. The last test closes and
// reopens a few numbers while two threads transfer through them, then checks the heap.
HFILE openFile(const char *name, ULONG mode, ULONG action = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS)
{
    HFILE h = 0;
    ULONG ulAction = 0;
    EXPECT_EQ(DosOpen(name, &h, &ulAction, 0, FILE_NORMAL, action, mode, nullptr), NO_ERROR) << name;
    return h;
}

TEST(DescriptorTable, AdoptsHandlesByTheirKind)
{
    HFILE hRead = 0, hWrite = 0;
    ASSERT_EQ(DosCreatePipe(&hRead, &hWrite, 4096), NO_ERROR);
    // Each row holds a source handle that stays open through both rounds, and what its entry must
    // contain. The kind comes from the system's handle type, since no flags are passed in.
    struct Case {
        const char *what;
        HFILE h;
        unsigned fKind, Dev, fAccess;
        bool fNoInherit;
    } cases[] = {
        {"read-only file", openFile("adopt.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY), libc::kF_FILE, 0,
         libc::kO_RDONLY, false},
        {"write-only file", openFile("adopt.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY), libc::kF_FILE, 0,
         libc::kO_WRONLY, false},
        {"read-write file", openFile("adopt.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE), libc::kF_FILE, 0,
         libc::kO_RDWR, false},
        {"pipe, read end", hRead, libc::kF_PIPE, 0x7000, libc::kO_RDONLY, false},
        {"pipe, write end", hWrite, libc::kF_PIPE, 0x7000, libc::kO_WRONLY, false},
        {"null device", openFile("\\DEV\\NUL", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, OPEN_ACTION_OPEN_IF_EXISTS),
         libc::kF_DEV, 0x6304, libc::kO_RDWR, false},
        {"no-inherit file",
         openFile("adopt.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE | OPEN_FLAGS_NOINHERIT), libc::kF_FILE, 0,
         libc::kO_RDWR, true},
    };
    for (int fBinary = 0; fBinary < 2; fBinary++) {
        _fmode_bin = fBinary;
        for (const Case &c : cases) {
            // A second handle of the same kind, new to the table each round.
            HFILE h = DUP_NEW_HANDLE;
            ASSERT_EQ(DosDupHandle(c.h, &h), NO_ERROR) << c.what;
            // The state is set on the duplicate, because that is the handle the table adopts, not
            // the one opened with the flag.
            if (c.fNoInherit)
                ASSERT_EQ(DosSetFHState(h, OPEN_FLAGS_NOINHERIT), NO_ERROR);
            LibcFH *pFH = __libc_FH(int(h));
            ASSERT_NE(pFH, nullptr) << c.what;
            EXPECT_EQ(pFH->fFlags & libc::kTYPEMASK, c.fKind) << c.what;
            EXPECT_EQ(pFH->Dev, c.Dev) << c.what;
            EXPECT_EQ(pFH->fFlags & 3, c.fAccess) << c.what;
            // Text or binary is decided at adoption from _fmode_bin, which is why the rows run
            // twice with fresh handles.
            EXPECT_EQ((pFH->fFlags & libc::kO_TEXT) != 0, !fBinary) << c.what;
            EXPECT_EQ((pFH->fFlags & libc::kCLOEXEC) != 0, c.fNoInherit) << c.what;
            EXPECT_EQ((pFH->fFlags & libc::kO_NOINHERIT) != 0, c.fNoInherit) << c.what;
            EXPECT_EQ(pFH->iLookAhead, -1);
            EXPECT_EQ(pFH->pOps, nullptr);
            EXPECT_EQ(__libc_FH(int(h)), pFH) << "adopted once";
            // Frees the entry and closes the duplicate, leaving the row's source handle for the
            // next round.
            EXPECT_EQ(__libc_FHClose(int(h)), 0);
        }
    }
    _fmode_bin = 0;
    // The standard handles have entries from the start.
    EXPECT_NE(__libc_FH(0), nullptr);
}

TEST(DescriptorTable, NumbersOutsideTheTableAreBad)
{
    // 9999 is a possible number without an open handle, unlike the other three; all have to give
    // the same error.
    for (int fh : {65536, -1, 70000, 9999}) {
        libc::err() = 0;
        EXPECT_EQ(__libc_FH(fh), nullptr) << fh;
        EXPECT_EQ(libc::err(), libc::kEBADF) << fh;
        LibcFH *pFH = reinterpret_cast<LibcFH *>(1);
        EXPECT_EQ(__libc_FHEx(fh, &pFH), -libc::kEBADF);
        EXPECT_EQ(__libc_FHClose(fh), -1);
    }
}

ULONG currentLimit()
{
    // A change of 0 leaves the limit alone and only reports it.
    LONG lDelta = 0;
    ULONG cLimit = 0;
    EXPECT_EQ(DosSetRelMaxFH(&lDelta, &cLimit), NO_ERROR);
    return cLimit;
}

TEST(DescriptorTable, AutomaticGrowthStopsAt10000WhileExplicitRequestsGoOn)
{
    ULONG cBefore = currentLimit();
    ASSERT_EQ(__libc_FHMoreHandles(), NO_ERROR);
    EXPECT_EQ(currentLimit(), cBefore + 64);
    int rc;
    int cSteps = 0;
    // Steps of 64 need at most 157 rounds to reach 10000, so the bound of 200 only stops a loop
    // that makes no progress.
    while ((rc = __libc_FHMoreHandles()) == NO_ERROR)
        ASSERT_LT(++cSteps, 200);
    EXPECT_EQ(rc, ERROR_TOO_MANY_OPEN_FILES);
    // Steps of 64 need not land on 10000, so the last one may have to be shorter.
    EXPECT_EQ(currentLimit(), 10000u);
    // An explicit request beyond is honoured (the platform stops at 10240).
    EXPECT_EQ(__libc_FHEnsureHandles(10100), NO_ERROR);
    // Numbers start at 0, so handle 10100 needs 10101 places.
    EXPECT_GE(currentLimit(), 10101u);
    // A handle the platform put at a high number is found.
    HFILE h = openFile("high.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE);
    // A value other than DUP_NEW_HANDLE asks DosDupHandle for that very number.
    HFILE hHigh = 10050;
    ASSERT_EQ(DosDupHandle(h, &hHigh), NO_ERROR);
    EXPECT_NE(__libc_FH(10050), nullptr);
    EXPECT_EQ(__libc_FHClose(10050), 0);
}

TEST(DescriptorTable, NumbersAboveTheTableGrowIt)
{
    // The platform's limit is raised without telling the library, so 290 is a valid handle that
    // the table may have no room for yet.
    ASSERT_EQ(DosSetMaxFH(300), NO_ERROR);
    HFILE h = openFile("grow.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE);
    HFILE hHigh = 290;
    ASSERT_EQ(DosDupHandle(h, &hHigh), NO_ERROR);
    LibcFH *pFH = __libc_FH(290);
    ASSERT_NE(pFH, nullptr);
    EXPECT_EQ(pFH->fFlags & libc::kTYPEMASK, libc::kF_FILE);
}

// An operations table whose close gives what the test asks for.
int gCloseResult;
// Lets the test see that each __libc_FHClose calls the operation exactly once, also when it fails.
int gcCloses;
int fakeClose(LibcFH *, int)
{
    gcCloses++;
    return gCloseResult;
}
const LibcFHOps kFakeOps = {1, fakeClose, nullptr, nullptr, {}};

TEST(DescriptorTable, EntriesWithOperationsHoldANullDeviceHandle)
{
    LibcFH *pFH = nullptr;
    int fh = -1;
    // The record may be larger than LibcFH: 40 bytes leave 8 behind the 32 of the common part.
    ASSERT_EQ(__libc_FHAllocate(-1, libc::kF_SOCKET | libc::kO_RDWR, 40, &kFakeOps, &pFH, &fh), 0);
    ASSERT_GE(fh, 0);
    EXPECT_EQ(pFH->pOps, &kFakeOps);
    EXPECT_EQ(__libc_FH(fh), pFH);
    ULONG ulType = 0, fulAttr = 0;
    // A real handle has to occupy the number, or the platform would give it to the next open. The
    // type is in the low byte, hence the mask.
    ASSERT_EQ(DosQueryHType(HFILE(fh), &ulType, &fulAttr), NO_ERROR);
    EXPECT_EQ(ulType & 0xFF, ULONG(HANDTYPE_DEVICE));
    // The number stays taken: a new open gets another.
    HFILE h = openFile("other.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE);
    EXPECT_NE(h, HFILE(fh));
    DosClose(h);

    // At a chosen number, also one the platform has not handed out.
    int fhChosen = -1;
    LibcFH *pChosen = nullptr;
    ASSERT_EQ(__libc_FHAllocate(77, libc::kF_SOCKET, 40, &kFakeOps, &pChosen, &fhChosen), 0);
    EXPECT_EQ(fhChosen, 77);
    EXPECT_EQ(DosQueryHType(77, &ulType, &fulAttr), NO_ERROR);

    // Closing: -EBADF and -ENOTSOCK free the entry, -EIO keeps it.
    struct Case {
        // What fakeClose returns. The two negative codes that free the entry say there is nothing
        // left to close, and the positive 6 counts as closed too.
        int rcClose;
        bool fFreed;
    } cases[] = {{-libc::kEIO, false}, {-libc::kEBADF, true}, {0, true}, {-libc::kENOTSOCK, true}, {6, true}};
    for (const Case &c : cases) {
        int fhCase = -1;
        LibcFH *pCase = nullptr;
        ASSERT_EQ(__libc_FHAllocate(-1, libc::kF_SOCKET, 40, &kFakeOps, &pCase, &fhCase), 0);
        gCloseResult = c.rcClose;
        gcCloses = 0;
        int rc = __libc_FHClose(fhCase);
        EXPECT_EQ(gcCloses, 1);
        if (c.fFreed) {
            EXPECT_EQ(rc, 0) << c.rcClose;
            // The null-device handle that held the number has to go along with the entry.
            EXPECT_EQ(DosQueryHType(HFILE(fhCase), &ulType, &fulAttr), ULONG(ERROR_INVALID_HANDLE));
            EXPECT_EQ(__libc_FH(fhCase), nullptr);
        } else {
            // The negative code itself comes back, not -1, while errno gets the positive number.
            EXPECT_EQ(rc, c.rcClose);
            EXPECT_EQ(libc::err(), libc::kEIO);
            EXPECT_EQ(__libc_FH(fhCase), pCase);
            // The entry survived the failure, so it is closed again with a close that succeeds;
            // otherwise it would stay in the table.
            gCloseResult = 0;
            EXPECT_EQ(__libc_FHClose(fhCase), 0);
        }
    }
}

TEST(DescriptorTable, NoInheritStaysInStepWithTheHandleState)
{
    HFILE h = openFile("inherit.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE);
    LibcFH *pFH = __libc_FH(int(h));
    ASSERT_NE(pFH, nullptr);
    // The flags as adopted, used below to take the no-inherit bits away again.
    unsigned fPlain = pFH->fFlags;
    ULONG fulState = 0;
    ASSERT_EQ(__libc_FHSetFlags(pFH, int(h), fPlain | libc::kO_NOINHERIT | libc::kCLOEXEC), 0);
    ASSERT_EQ(DosQueryFHState(h, &fulState), NO_ERROR);
    EXPECT_TRUE(fulState & OPEN_FLAGS_NOINHERIT);
    EXPECT_EQ(pFH->fFlags & (libc::kO_NOINHERIT | libc::kCLOEXEC), libc::kO_NOINHERIT | libc::kCLOEXEC);
    ASSERT_EQ(__libc_FHSetFlags(pFH, int(h), fPlain), 0);
    ASSERT_EQ(DosQueryFHState(h, &fulState), NO_ERROR);
    EXPECT_FALSE(fulState & OPEN_FLAGS_NOINHERIT);

    // The program changes the state behind the table: the next change
    // still works.
    ASSERT_EQ(DosSetFHState(h, OPEN_FLAGS_NOINHERIT), NO_ERROR);
    // The entry already has these flags, so comparing with the entry alone would find nothing to
    // do. The system's state has to be cleared all the same.
    EXPECT_EQ(__libc_FHSetFlags(pFH, int(h), fPlain), 0);
    ASSERT_EQ(DosQueryFHState(h, &fulState), NO_ERROR);
    EXPECT_FALSE(fulState & OPEN_FLAGS_NOINHERIT);
    // And a handle it closed itself closes without harm.
    ASSERT_EQ(DosClose(h), NO_ERROR);
    // The platform no longer knows the handle, but the stale entry still has to be dropped and the
    // call to succeed. The lookup below then finds nothing to adopt.
    EXPECT_EQ(__libc_FHClose(int(h)), 0);
    EXPECT_EQ(__libc_FH(int(h)), nullptr);
}

// One thread closes and opens descriptors again and again while two others
// read and write them.
constexpr int kRaceFirst = 100, kRaceCount = 6;
// Volatile makes the threads read it again in each round, so they notice when the main thread sets
// it.
volatile int gfStop;
// Counts completed transfers and those refused with kEBADF, as a sign that the threads really ran
// against the closes.
volatile unsigned gcTransfers;

// The argument chooses the direction: thread 0 reads and thread 1 writes, both over the same six
// numbers.
void APIENTRY transferThread(ULONG fWrite)
{
    char buf[16] = {};
    while (!gfStop)
        for (int fh = kRaceFirst; fh < kRaceFirst + kRaceCount; fh++) {
            int rc = fWrite ? libc_write(fh, buf, sizeof(buf)) : libc_read(fh, buf, sizeof(buf));
            // kEBADF is a normal outcome here: the main thread may have closed the number and not
            // yet reopened it.
            if (rc >= 0 || libc::err() == libc::kEBADF)
                __atomic_add_fetch(&gcTransfers, 1, __ATOMIC_RELAXED);
        }
}

TEST(DescriptorTable, CloseRacingTransfersFreesNothingInUse)
{
    // The race uses numbers 100 to 105, which have to lie below the handle limit.
    ASSERT_EQ(DosSetMaxFH(128), NO_ERROR);
    HFILE hFile = openFile("race.txt", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE);
    // The preallocated records are all taken, so the racing entries live
    // on the heap.
    for (int i = 0; i < 40; i++) {
        HFILE h = DUP_NEW_HANDLE;
        ASSERT_EQ(DosDupHandle(hFile, &h), NO_ERROR);
        // The lookup is what creates the entry; the duplicate alone would use up no record.
        ASSERT_NE(__libc_FH(int(h)), nullptr);
    }
    TID tids[2];
    for (ULONG i = 0; i < 2; i++)
        ASSERT_EQ(DosCreateThread(&tids[i], transferThread, i, 0, 65536), NO_ERROR);
    ULONG msStart = 0, msNow = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &msStart, sizeof(msStart));
    unsigned cRounds = 0;
    do {
        for (int fh = kRaceFirst; fh < kRaceFirst + kRaceCount; fh++) {
            // The result is not checked, because in the first round the number may hold nothing
            // yet.
            libc_close(fh);
            HFILE hNew = HFILE(fh);
            // Reuses the same number at once, so a thread can meet the old entry, none, or a new
            // one adopted by its own call.
            ASSERT_EQ(DosDupHandle(hFile, &hNew), NO_ERROR);
            ULONG ulPos;
            // All duplicates share one position. Rewinding it lets reads find data and keeps the
            // writes from making the file ever longer.
            DosSetFilePtr(hNew, 0, FILE_BEGIN, &ulPos);
        }
        cRounds++;
        // The unsigned difference stays right when the millisecond counter wraps: 0x10 -
        // 0xFFFFFFF0 gives 32.
        DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &msNow, sizeof(msNow));
    } while (msNow - msStart < 2000);
    // Has to come before the wait, as the threads leave their loop only on this flag.
    gfStop = 1;
    for (TID tid : tids) {
        // DosWaitThread takes a pointer that it also writes through, so it gets a copy.
        TID t = tid;
        DosWaitThread(&t, DCWW_WAIT);
    }
    // Low bounds, meant only to show that both sides did some work, whatever the machine's speed.
    EXPECT_GT(cRounds, 10u);
    EXPECT_GT(gcTransfers, 10u);
    // Checked after both threads have ended. A record freed while a transfer still used it could
    // leave the heap damaged.
    EXPECT_EQ(_heapchk(), 0);
}

}  // namespace
