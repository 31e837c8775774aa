// Descriptor operations in this process, and against a second process:
// dup, dup2 and fcntl with the no-inherit flag in the table and in the
// system, byte-range and whole-file locks, pipes, setmode and _imphandle;
// seek, size and the native path; the status of descriptors by kind.
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "corvx0_files.h"
#include "file_support.h"

// Runs the library's descriptor calls on real files and pipes and checks the results against the
// table's entry, the system's handle state or the file's bytes. Most tests get their descriptor
// from adopted(), which creates the file through the platform and has the table take over the
// handle. __read is used where the raw bytes matter, since libc_read translates text. Errno has to
// be read right after the failing call. The tests past 2 GB first assert __libc_gfHaveLFS, because
// the expected results depend on how the process was started.
extern "C" ssize_t __read(int, void *, size_t);

namespace {

using namespace libc;
using filetest::fileBytes;

// Replacing an existing file means a rerun starts with exactly the given bytes.
constexpr ULONG kCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;

// A file with the given bytes, opened by the system and adopted by the
// table.
int adopted(const char *name, const std::string &bytes, ULONG fMode = OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE)
{
    // The file is first opened for reading and writing whatever fMode says, because its bytes have
    // to be written before a read-only handle can see them.
    HFILE h = 0;
    ULONG ulAction = 0, cb = 0;
    EXPECT_EQ(DosOpen(name, &h, &ulAction, 0, FILE_NORMAL, kCreate, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE,
                      nullptr),
              NO_ERROR);
    EXPECT_EQ(DosWrite(h, bytes.data(), bytes.size(), &cb), NO_ERROR);
    if (fMode != (OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE)) {
        // The sharing and access mode are fixed at open, so a different fMode needs a fresh open.
        // It also starts at position 0.
        DosClose(h);
        EXPECT_EQ(DosOpen(name, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, fMode, nullptr), NO_ERROR);
    } else {
        ULONG ulPos;
        // The write left the position behind the last byte, at 3 for "abc"; the tests expect to
        // read from the start.
        DosSetFilePtr(h, 0, FILE_BEGIN, &ulPos);
    }
    // Descriptor numbers are the platform's handle numbers, so adoption has to give back the same
    // number.
    EXPECT_EQ(_imphandle(int(h)), int(h));
    return int(h);
}

// Asks the system and not the table, so that a test can catch the two disagreeing.
bool systemNoInherit(int fh)
{
    ULONG fulState = 0;
    EXPECT_EQ(DosQueryFHState(HFILE(fh), &fulState), NO_ERROR);
    return (fulState & OPEN_FLAGS_NOINHERIT) != 0;
}


TEST(Dup, TheCopyOfACloseOnExecDescriptorIsInherited)
{
    int fh = adopted("dup.txt", "x");
    ASSERT_EQ(libc_fcntl(fh, kF_SETFD, 1), 0);
    EXPECT_EQ(libc_fcntl(fh, kF_GETFD), 1);
    EXPECT_TRUE(systemNoInherit(fh));
    // The copy must be inheritable although its source is not, so the flag has to be clear in the
    // new entry and in the system's state for the new handle.
    int fhDup = libc_dup(fh);
    ASSERT_GE(fhDup, 0);
    EXPECT_EQ(libc_fcntl(fhDup, kF_GETFD), 0);
    EXPECT_FALSE(systemNoInherit(fhDup));
    EXPECT_EQ(__libc_FH(fhDup)->fFlags & kO_NOINHERIT, 0u);
    EXPECT_EQ(__libc_FH(fhDup)->Inode, __libc_FH(fh)->Inode);
    EXPECT_EQ(libc_fcntl(fh, kF_GETFD), 1) << "the original keeps its flag";
    libc_close(fhDup);
    libc_close(fh);
}

TEST(Dup, Dup2OntoItselfAndPastTheTable)
{
    int fh = adopted("dup2.txt", "abc");
    unsigned fFlags = __libc_FH(fh)->fFlags;
    // With equal numbers nothing may be closed, since closing the target would take the source
    // with it.
    EXPECT_EQ(libc_dup2(fh, fh), fh);
    EXPECT_EQ(__libc_FH(fh)->fFlags, fFlags);
    EXPECT_EQ(libc_dup2(fh, -1), -1);
    EXPECT_EQ(err(), kEBADF);
    EXPECT_EQ(libc_dup2(4000, 4001), -1);
    EXPECT_EQ(err(), kEBADF);

    // A number well above the table the process started with.
    constexpr int kHigh = 300;
    // The table has to grow before the handle can be placed at 300.
    ASSERT_EQ(libc_dup2(fh, kHigh), kHigh);
    char c = 0;
    ASSERT_EQ(libc_read(kHigh, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    // The byte was read through kHigh, yet fh moved as well: duplicates share the position of the
    // open file.
    EXPECT_EQ(libc_tell(fh), 1) << "one file position";
    // Onto an open descriptor: the old one goes.
    int fhOther = adopted("other.txt", "z");
    ASSERT_EQ(libc_dup2(fh, fhOther), fhOther);
    // other.txt held "z". Reading 'b' shows that fhOther now refers to dup2.txt, at the position 1
    // left by the earlier read.
    ASSERT_EQ(libc_read(fhOther, &c, 1), 1);
    EXPECT_EQ(c, 'b');
    libc_close(fhOther);
    libc_close(kHigh);
    libc_close(fh);
}

TEST(Fcntl, DupFdTakesTheFirstFreeNumberFromTheMinimum)
{
    int fh = adopted("dupfd.txt", "");
    // Finds the number that the next plain dup will get. Closing it at once makes it free again
    // for the comparison below.
    int fhProbe = libc_dup(fh);
    libc_close(fhProbe);
    EXPECT_EQ(libc_fcntl(fh, kF_DUPFD, 10000), -1);
    EXPECT_EQ(err(), kEINVAL);
    EXPECT_EQ(libc_fcntl(fh, kF_DUPFD, -1), -1);
    EXPECT_EQ(err(), kEINVAL);
    int fhHigh = libc_fcntl(fh, kF_DUPFD, 100);
    // Not an exact match, because 100 itself may already be in use.
    EXPECT_GE(fhHigh, 100);
    // Had F_DUPFD kept lower handles open while looking for a number from 100 on, this dup would
    // get a higher number than the probe did.
    EXPECT_EQ(libc_dup(fh), fhProbe) << "the numbers below the minimum were given back";
    libc_close(fhProbe);
    libc_close(fhHigh);
    libc_close(fh);
}

TEST(Fcntl, StatusFlagsAndTheSystemsInheritFlag)
{
    int fh = -1;
    LibcFH *pFH = nullptr;
    HFILE h = 0;
    ULONG ulAction = 0;
    // Opened directly and not through adopted(), because the entry needs creation and append flags
    // that only __libc_FHAllocate can give it here.
    ASSERT_EQ(DosOpen("flags.txt", &h, &ulAction, 0, FILE_NORMAL, kCreate,
                      OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
              NO_ERROR);
    ASSERT_EQ(__libc_FHAllocate(int(h), kF_FILE | kO_RDWR | kO_CREAT | kO_TRUNC | kO_APPEND | kO_TEXT, sizeof(LibcFH),
                                nullptr, &pFH, &fh),
              0);
    EXPECT_EQ(unsigned(libc_fcntl(fh, kF_GETFL)), kO_RDWR | kO_APPEND | kO_TEXT) << "no O_CREAT, no O_TRUNC";
    // F_SETFL changes only the status bits, never the access mode.
    EXPECT_EQ(libc_fcntl(fh, kF_SETFL, int(kO_NONBLOCK | kO_BINARY | kO_WRONLY)), 0);
    // The status bits are replaced, not added to: append and text are gone. The requested
    // kO_WRONLY is ignored and the access mode stays kO_RDWR.
    EXPECT_EQ(unsigned(libc_fcntl(fh, kF_GETFL)), kO_RDWR | kO_NONBLOCK | kO_BINARY);

    // A program that sets the handle state itself: the table follows.
    ASSERT_EQ(DosSetFHState(h, OPEN_FLAGS_NOINHERIT), NO_ERROR);
    EXPECT_EQ(libc_fcntl(fh, kF_GETFD), 1);
    // Checked after F_GETFD, since it is that call which brings the entry into line with the
    // system's state.
    EXPECT_EQ(pFH->fFlags & (kO_NOINHERIT | kCLOEXEC), kO_NOINHERIT | kCLOEXEC);
    ASSERT_EQ(DosSetFHState(h, 0), NO_ERROR);
    EXPECT_EQ(libc_fcntl(fh, kF_GETFD), 0);
    EXPECT_EQ(pFH->fFlags & (kO_NOINHERIT | kCLOEXEC), 0u);

    EXPECT_EQ(libc_fcntl(fh, kF_GETOWN), -1);
    EXPECT_EQ(err(), kEINVAL);
    EXPECT_EQ(libc_fcntl(fh, 77), -1);
    EXPECT_EQ(err(), kEINVAL);
    EXPECT_EQ(libc_fcntl(4321, kF_GETFD), -1);
    EXPECT_EQ(err(), kEBADF);
    libc_close(fh);
}

TEST(Locks, BadArgumentsAreRefused)
{
    int fh = adopted("lockargs.txt", "0123456789");
    // Each row has one reason to be refused. The file has 10 bytes, so -11 from the end would
    // start at -1. In the last row start plus length, 0x7FFFFFFFFFFFFFF0 + 0x20, exceeds the
    // largest long long. F_GETLK is refused even with a well-formed range.
    struct Case {
        int request;
        LibcFlock fl;
        bool passNull;
        int err;
    } cases[] = {
        {kF_SETLK, {}, true, kEINVAL},
        {kF_GETLK, {0, 1, 0, kF_WRLCK, SEEK_SET}, false, kEINVAL},
        {kF_SETLK, {0, 1, 0, kF_WRLCK, 3}, false, kEINVAL},
        {kF_SETLK, {0, 1, 0, 0, SEEK_SET}, false, kEINVAL},
        {kF_SETLK, {0, 1, 0, 4, SEEK_SET}, false, kEINVAL},
        {kF_SETLK, {-1, 1, 0, kF_WRLCK, SEEK_SET}, false, kEINVAL},
        {kF_SETLK, {-11, 1, 0, kF_WRLCK, SEEK_END}, false, kEINVAL},
        {kF_SETLK, {0x7FFFFFFFFFFFFFF0LL, 0x20, 0, kF_WRLCK, SEEK_SET}, false, kEINVAL},
    };
    for (const Case &c : cases) {
        // fcntl takes a pointer to a writable record, while the row is const.
        LibcFlock fl = c.fl;
        EXPECT_EQ(libc_fcntl(fh, c.request, c.passNull ? nullptr : &fl), -1) << fl.l_start << " " << fl.l_type;
        EXPECT_EQ(err(), c.err) << fl.l_start << " " << fl.l_type << " " << fl.l_whence;
    }
    // A request must name one operation: shared and exclusive together are refused, and so is
    // kLOCK_NB alone, which only modifies another.
    EXPECT_EQ(libc_flock(fh, kLOCK_SH | kLOCK_EX), -1);
    EXPECT_EQ(err(), kEINVAL);
    EXPECT_EQ(libc_flock(fh, kLOCK_NB), -1);
    EXPECT_EQ(err(), kEINVAL);
    EXPECT_EQ(libc_lockf(fh, 3 /* F_TEST */, 1), -1);
    EXPECT_EQ(err(), kEINVAL);
    EXPECT_EQ(libc_lockf(fh, 9, 1), -1);
    EXPECT_EQ(err(), kEINVAL);

    // Good requests: from the end, from here, a whole-file length.
    LibcFlock fl = {-2, 2, 0, kF_WRLCK, SEEK_END};
    // Two bytes back from the end of a 10-byte file: the lock covers bytes 8 and 9.
    EXPECT_EQ(libc_fcntl(fh, kF_SETLK, &fl), 0);
    fl.l_type = kF_UNLCK;
    EXPECT_EQ(libc_fcntl(fh, kF_SETLK, &fl), 0);
    EXPECT_EQ(libc_lseek(fh, 4, SEEK_SET), 4);
    // lockf counts from the current position, so this locks bytes 4 to 6. The unlock below passes
    // only a length and relies on the position still being 4.
    EXPECT_EQ(libc_lockf(fh, 2 /* F_TLOCK */, 3), 0);
    EXPECT_EQ(libc_lockf(fh, 0 /* F_ULOCK */, 3), 0);
    EXPECT_EQ(libc_flock(fh, kLOCK_SH), 0);
    EXPECT_EQ(libc_flock(fh, kLOCK_UN), 0);
    libc_close(fh);
}

// A lock whose range lies past 2 GB, and one that a second handle meets.
void lockPastTwoGigabytes(bool fExpectOverflow)
{
    // With fExpectOverflow the far ranges must fail first, and the conflict is then tried with a
    // near range. Without it the range at 0x90000000 itself is locked.
    int fh = adopted("big.txt", "x");
    HFILE hOther = 0;
    ULONG ulAction = 0;
    // A separate open, not a duplicate, gives the lock a distinct open file to conflict with.
    ASSERT_EQ(DosOpen("big.txt", &hOther, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
              NO_ERROR);
    int fhOther = _imphandle(int(hOther));
    LibcFlock fl = {0x90000000LL, 16, 0, kF_WRLCK, SEEK_SET};
    if (fExpectOverflow) {
        EXPECT_EQ(libc_fcntl(fh, kF_SETLK, &fl), -1);
        EXPECT_EQ(err(), kEOVERFLOW);
        // The start still fits in 31 bits, but 0x7FFFFFF8 + 16 = 0x80000008 does not.
        fl.l_start = 0x7FFFFFF8LL;
        EXPECT_EQ(libc_fcntl(fh, kF_SETLK, &fl), -1) << "its end lies past 2 GB";
        EXPECT_EQ(err(), kEOVERFLOW);
        // A range that can be locked without 64-bit offsets, so the checks below serve both cases.
        fl.l_start = 100;
    }
    ASSERT_EQ(libc_fcntl(fh, kF_SETLK, &fl), 0);
    EXPECT_EQ(libc_fcntl(fhOther, kF_SETLK, &fl), -1);
    // A conflict without waiting is reported as kEACCES, not kEAGAIN.
    EXPECT_EQ(err(), kEACCES);
    // The whole file from 0 reaches every byte either way.
    EXPECT_EQ(libc_flock(fhOther, kLOCK_EX | kLOCK_NB), -1);
    fl.l_type = kF_UNLCK;
    EXPECT_EQ(libc_fcntl(fh, kF_SETLK, &fl), 0);
    // Succeeds only if the unlock above removed the whole range, since this lock covers the entire
    // file.
    EXPECT_EQ(libc_flock(fhOther, kLOCK_EX | kLOCK_NB), 0);
    libc_close(fhOther);
    libc_close(fh);
}

TEST(Locks, PastTwoGigabytes)
{
    ASSERT_TRUE(__libc_gfHaveLFS);
    lockPastTwoGigabytes(false);
}

TEST(Locks, PastTwoGigabytesWithoutTheLargeFileCalls)
{
    ASSERT_FALSE(__libc_gfHaveLFS);
    lockPastTwoGigabytes(true);
}

TEST(Locks, PastTwoGigabytesWhereTheLargeFileCallRefuses)
{
    // The flag is set here, yet overflow is expected: a refusal by the call itself has to lead to
    // the same error as its absence.
    ASSERT_TRUE(__libc_gfHaveLFS);
    lockPastTwoGigabytes(true);
}

TEST(Locks, FlockAgainstAnotherProcess)
{
    int fh = adopted("flocked.txt", "data");
    filetest::HeldFile holder("flock", "flocked.txt");
    // The refusals below mean something only once the other process really has its lock.
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(libc_flock(fh, kLOCK_EX | kLOCK_NB), -1);
    EXPECT_EQ(err(), kEACCES);
    // A shared request fails too, so the other process's lock shuts out readers as well.
    EXPECT_EQ(libc_flock(fh, kLOCK_SH | kLOCK_NB), -1);

    // Without LOCK_NB the call waits until the holder is gone.
    std::atomic<int> rc{-2};
    // The thread may reach flock before or after the release. Either order has to end in 0, so the
    // test depends on no timing. The starting -2 cannot be mistaken for success.
    std::thread waiter([&] { rc = libc_flock(fh, kLOCK_EX); });
    holder.release();
    // The thread uses rc and fh by reference, so it has to end before they are read or closed.
    waiter.join();
    EXPECT_EQ(rc.load(), 0);
    // The lock was taken on the waiter thread and is dropped on this one, so it does not belong to
    // a thread.
    EXPECT_EQ(libc_flock(fh, kLOCK_UN), 0);
    libc_close(fh);
}

TEST(Pipe, BothEndsInTextModeUnlessBinaryIsTheDefault)
{
    int afh[2];
    ASSERT_EQ(libc_pipe(afh), 0);
    EXPECT_EQ(unsigned(libc_fcntl(afh[0], kF_GETFL)), kO_RDONLY | kO_TEXT);
    EXPECT_EQ(unsigned(libc_fcntl(afh[1], kF_GETFL)), kO_WRONLY | kO_TEXT);
    EXPECT_EQ(__libc_FH(afh[0])->fFlags & kTYPEMASK, kF_PIPE);
    // The result counts the caller's 2 bytes, although 3 go into the pipe once the newline has
    // become CR LF.
    ASSERT_EQ(libc_write(afh[1], "a\n", 2), 2);
    char buf[8];
    ASSERT_EQ(__read(afh[0], buf, sizeof(buf)), 3);
    EXPECT_EQ(std::string(buf, 3), "a\r\n");
    EXPECT_EQ(libc_lseek(afh[0], 0, SEEK_CUR), -1);
    EXPECT_EQ(err(), kESPIPE);
    libc_close(afh[0]);
    libc_close(afh[1]);

    // The default is read when the pipe is made. It is put back right after the call, because
    // later tests in this process expect text mode.
    _fmode_bin = 1;
    ASSERT_EQ(libc_pipe(afh), 0);
    _fmode_bin = 0;
    // Binary mode shows as the absence of kO_TEXT; kO_BINARY is not set in its place.
    EXPECT_EQ(unsigned(libc_fcntl(afh[1], kF_GETFL)), kO_WRONLY);
    libc_close(afh[0]);
    libc_close(afh[1]);
}

TEST(Setmode, SwitchesAndReportsTheOldMode)
{
    int fh = adopted("mode.txt", "");
    // The result is the old mode. Switching to binary clears kO_TEXT without setting kO_BINARY,
    // and the next call still reports kO_BINARY because it goes by the missing text bit.
    EXPECT_EQ(unsigned(libc_setmode(fh, int(kO_BINARY))), kO_TEXT);
    EXPECT_EQ(__libc_FH(fh)->fFlags & (kO_TEXT | kO_BINARY), 0u);
    EXPECT_EQ(unsigned(libc_setmode(fh, int(kO_TEXT))), kO_BINARY);
    EXPECT_EQ(__libc_FH(fh)->fFlags & (kO_TEXT | kO_BINARY), kO_TEXT);
    EXPECT_EQ(unsigned(libc_setmode(fh, int(kO_TEXT))), kO_TEXT);
    EXPECT_EQ(libc_setmode(fh, 0x1234), -1);
    EXPECT_EQ(err(), kEINVAL);
    libc_close(fh);
    EXPECT_EQ(libc_setmode(fh, int(kO_TEXT)), -1);
    EXPECT_EQ(err(), kEBADF);
    // A closed number cannot be adopted either, as no platform handle stands behind it.
    EXPECT_EQ(_imphandle(fh), -1);
    EXPECT_EQ(err(), kEBADF);
}

TEST(Seek, AfterTheCtrlZThatEndsATextFile)
{
    int fh = adopted("ctrlz.txt", "abc\x1A");
    char buf[8];
    // The file has 4 bytes, but in text mode the 0x1A ends it, so 3 are returned and the next read
    // gives 0.
    ASSERT_EQ(libc_read(fh, buf, sizeof(buf)), 3);
    EXPECT_EQ(libc_read(fh, buf, sizeof(buf)), 0);
    // The 0x1A does not count as read: the position is 3, not 4, so data appended from here would
    // replace it.
    EXPECT_EQ(libc_tell(fh), 3);
    EXPECT_EQ(libc_lseek(fh, 0, SEEK_CUR), 3) << "size - 1";
    ASSERT_EQ(__read(fh, buf, sizeof(buf)), 1) << "the byte reads again";
    EXPECT_EQ(buf[0], '\x1A');
    libc_close(fh);
}

TEST(Seek, PositionsLengthsAndMethods)
{
    int fh = adopted("seek.txt", "0123456789");
    EXPECT_EQ(libc_lseek(fh, 4, SEEK_SET), 4);
    EXPECT_EQ(libc_filelength(fh), 10);
    EXPECT_EQ(libc_tell(fh), 4) << "filelength keeps the position";
    EXPECT_EQ(libc_lseek(fh, -3, SEEK_END), 7);
    // From 7, where the seek from the end (10 - 3) left it, one forward gives 8. The -20 below
    // would lead to -12 and is refused.
    EXPECT_EQ(libc_lseek(fh, 1, SEEK_CUR), 8);
    EXPECT_EQ(libc_lseek(fh, 0, 3), -1);
    EXPECT_EQ(err(), kEINVAL);
    EXPECT_EQ(libc_lseek(fh, -20, SEEK_CUR), -1);
    // A position may lie beyond the end of the file, and this one needs more than 32 bits.
    EXPECT_EQ(libc_lseek(fh, 0x100000000LL, SEEK_SET), 0x100000000LL);
    libc_close(fh);
    EXPECT_EQ(libc_lseek(fh, 0, SEEK_SET), -1);
    EXPECT_EQ(err(), kEBADF);
    EXPECT_EQ(libc_filelength(fh), -1);
    EXPECT_EQ(libc_fsync(fh), -1);
    EXPECT_EQ(err(), kEBADF);
    EXPECT_EQ(libc_fsync(-1), -1);
}

TEST(Seek, PastTwoGigabytesWithoutTheLargeFileCalls)
{
    ASSERT_FALSE(__libc_gfHaveLFS);
    int fh = adopted("seek32.txt", "0123");
    // The largest signed 32-bit offset still works; one more is an overflow.
    EXPECT_EQ(libc_lseek(fh, 0x7FFFFFFFLL, SEEK_SET), 0x7FFFFFFFLL);
    EXPECT_EQ(libc_lseek(fh, 0x80000000LL, SEEK_SET), -1);
    EXPECT_EQ(err(), kEOVERFLOW);
    EXPECT_EQ(libc_ftruncate(fh, 0x80000000LL), -1);
    EXPECT_EQ(err(), kEOVERFLOW);
    // The refused ftruncate must leave the length alone.
    EXPECT_EQ(libc_filelength(fh), 4);
    libc_close(fh);
}

TEST(Size, GrowthReadsZerosAndAnEqualSizeChangesNothing)
{
    ASSERT_EQ(os2SetDrive(18, getcwd(nullptr, 0), "RAMFS"), NO_ERROR);   // R:, which fills growth with a pattern
    // 122980 bytes, so nearly everything read back comes from the growth and not from the three
    // bytes written.
    constexpr long long kGrown = 61440 * 2 + 100;
    int fh = adopted("R:grow.txt", "abc");
    // A position that is neither the start nor the end shows whether growing and zeroing the file
    // puts it back.
    EXPECT_EQ(libc_lseek(fh, 1, SEEK_SET), 1);
    ASSERT_EQ(libc_ftruncate(fh, kGrown), 0);
    EXPECT_EQ(libc_tell(fh), 1) << "the position stays";
    EXPECT_EQ(libc_filelength(fh), kGrown);
    std::string bytes = fileBytes("R:grow.txt");
    ASSERT_EQ(bytes.size(), size_t(kGrown));
    EXPECT_EQ(bytes.substr(0, 3), "abc");
    EXPECT_EQ(bytes.find_first_not_of('\0', 3), std::string::npos);
    // Without zeroing the file system's own bytes stay.
    ASSERT_EQ(__libc_Back_ioFileSizeSet(fh, kGrown + 64, 0), 0);
    // With the zeroing argument 0 the drive's pattern shows through, so the zeros found above were
    // written by the library and not supplied by the file system.
    EXPECT_NE(fileBytes("R:grow.txt").find_first_not_of('\0', size_t(kGrown)), std::string::npos);
    ASSERT_EQ(libc_chsize(fh, 2), 0);
    EXPECT_EQ(fileBytes("R:grow.txt"), "ab");
    EXPECT_EQ(libc_ftruncate(fh, -1), -1);
    EXPECT_EQ(err(), kEINVAL);
    libc_close(fh);

    // A read-only descriptor cannot change the size, but the same size
    // needs no change.
    int fhRead = adopted("same.txt", "12345", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY);
    // The size is already 5, so nothing is written and the read-only handle is no obstacle. The
    // request for 6 needs a real change and fails.
    EXPECT_EQ(libc_ftruncate(fhRead, 5), 0);
    EXPECT_EQ(libc_ftruncate(fhRead, 6), -1);
    EXPECT_EQ(fileBytes("same.txt"), "12345");
    libc_close(fhRead);
}

TEST(Size, NativePathOfADescriptor)
{
    int fh = adopted("path.txt", "");
    char buf[16];
    EXPECT_EQ(__libc_Back_ioFHToPath(fh, buf, sizeof(buf)), -kENOSYS);
    // Adoption records no path, so the test stores one. It is a heap copy because the entry keeps
    // the pointer.
    __libc_FH(fh)->pszNativePath = _hstrdup("C:\\dir\\path.txt");
    // The path has 15 characters, so 16 bytes are just enough with the terminator. With 15 the
    // text is cut to 14 characters, still terminated, and the result is -kEOVERFLOW.
    EXPECT_EQ(__libc_Back_ioFHToPath(fh, buf, 16), 0);
    EXPECT_STREQ(buf, "C:\\dir\\path.txt");
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(__libc_Back_ioFHToPath(fh, buf, 15), -kEOVERFLOW);
    EXPECT_STREQ(buf, "C:\\dir\\path.tx");
    memset(buf, '#', sizeof(buf));
    // With size 0, a terminator stored at index size - 1 would land on buf[0]. Passing buf + 1
    // keeps that byte inside the array, where the check below sees it.
    EXPECT_EQ(__libc_Back_ioFHToPath(fh, buf + 1, 0), -kEOVERFLOW);
    EXPECT_EQ(std::string(buf, sizeof(buf)), std::string(sizeof(buf), '#')) << "nothing written";
    libc_close(fh);
    EXPECT_EQ(__libc_Back_ioFHToPath(fh, buf, sizeof(buf)), -kEBADF);
    libc_sync();
}

// The operations of a kind that only closes.
int closeOnly(LibcFH *, int)
{
    return 0;
}
// Close is the one operation these entries need: fstat is answered from the entry, and libc_close
// goes through pfnClose.
const LibcFHOps kKindOps = {3, closeOnly, nullptr, nullptr, {}};

TEST(Fstat, ByKind)
{
    // Directories and sockets get 0555 when read-only and 0777 when writable. Pipes get 0400 or
    // 0600, and devices no permission bits at all.
    struct Case {
        unsigned fFlags;
        bool fOps;
        unsigned mode;
    } cases[] = {
        {kF_DIR | kO_RDONLY, true, 040555},  {kF_DIR | kO_RDWR, true, 040777},
        {kF_SOCKET | kO_RDONLY, true, 0140555}, {kF_SOCKET | kO_WRONLY, true, 0140777},
        {kF_PIPE | kO_RDONLY, false, 010400}, {kF_PIPE | kO_WRONLY, false, 010600},
        {kF_DEV | kO_RDWR, false, 020000},
    };
    for (const Case &c : cases) {
        int fh = -1;
        LibcFH *pFH = nullptr;
        ASSERT_EQ(__libc_FHAllocate(-1, c.fFlags, sizeof(LibcFH), &kKindOps, &pFH, &fh), 0);
        // The table was passed so that the allocation would supply a number. Real pipe and device
        // entries have none, so it is taken away before fstat looks.
        if (!c.fOps)
            pFH->pOps = nullptr;
        pFH->Dev = 0x1234;
        LibcStat st;
        // A field that fstat fails to fill shows up as 0x55555555 and not as a plausible zero.
        memset(&st, 0x55, sizeof(st));
        ASSERT_EQ(libc_fstat(fh, &st), 0);
        EXPECT_EQ(st.st_mode, c.mode) << std::hex << c.fFlags;
        EXPECT_EQ(st.st_dev, 0x1234u);
        EXPECT_EQ(st.st_ino, pFH->Inode);
        // Only a device reports st_rdev, taken from the low 32 bits of its inode number.
        EXPECT_EQ(st.st_rdev, (c.fFlags & kTYPEMASK) == kF_DEV ? unsigned(pFH->Inode) : 0u);
        EXPECT_EQ(st.st_nlink, 1);
        EXPECT_EQ(st.st_blksize, 49152u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.spare[0] | st.spare[1] | st.st_attr | st.st_flags, 0u);
        libc_close(fh);
    }
    LibcStat st;
    EXPECT_EQ(libc_fstat(4321, &st), -1);
    EXPECT_EQ(err(), kEBADF);
}

TEST(Fstat, APlainFileByItsHandle)
{
    int fh = adopted("x.exe", std::string(1000, 'x'));
    LibcStat st;
    ASSERT_EQ(libc_fstat(fh, &st), 0);
    EXPECT_EQ(st.st_mode, 0100666u) << "no execute bits for descriptors";
    EXPECT_EQ(st.st_size, 1000);
    EXPECT_EQ(st.st_nlink, 1);
    EXPECT_EQ(st.st_attr & FILE_DIRECTORY, 0u);
    EXPECT_EQ(st.st_ctim.tv_sec, st.st_mtim.tv_sec);
    struct stat hst;
    ASSERT_EQ(::stat("x.exe", &hst), 0);
    // The platform stores file times in two-second steps, so a small difference is expected. A
    // missing time zone conversion would be off by far more.
    EXPECT_LE(std::abs(long(st.st_mtim.tv_sec) - long(hst.st_mtime)), 2) << "UTC, as the host has it";
    libc_close(fh);

    int fhRead = adopted("ro.txt", "r", OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY);
    FILESTATUS3 fs;
    // The current record is read first, so that writing it back changes the attribute and keeps
    // the times and sizes.
    ASSERT_EQ(DosQueryPathInfo("ro.txt", FIL_STANDARD, &fs, sizeof(fs)), NO_ERROR);
    fs.attrFile = FILE_READONLY;
    ASSERT_EQ(DosSetPathInfo("ro.txt", FIL_STANDARD, &fs, sizeof(fs), 0), NO_ERROR);
    // The attribute changed after the descriptor was opened, so fstat has to ask the system again
    // and drop the write bits, giving 0444 where it was 0666.
    ASSERT_EQ(libc_fstat(fhRead, &st), 0);
    EXPECT_EQ(st.st_mode, 0100444u);
    EXPECT_EQ(st.st_attr & FILE_READONLY, unsigned(FILE_READONLY));
    libc_close(fhRead);
}

}  // namespace
