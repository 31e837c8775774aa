// Memory of the platform across real processes: placement in the arenas,
// page attributes and faults, DosQueryMem for what the host placed, shared
// objects between processes and their release, and thread-local memory.
#include <asm/ldt.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/hostbridge.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "killed_in_call.h"
#include "programs/mem_churn.h"
#include "os2test.h"

using namespace os2test;

namespace {

// Without PAG_COMMIT these flags only reserve address space: a query then reports kRW alone, and
// the pages need a DosSetMem with PAG_COMMIT before they can be touched.
constexpr ULONG kRW = PAG_READ | PAG_WRITE;
// The 512 MiB boundary between the low arenas and the space that OBJ_ANY opens. Objects allocated
// without OBJ_ANY are expected below it.
constexpr uintptr_t kLine = 0x20000000;

// Runs a program to its end with its output captured.
std::string runProgram(const char *name, const std::string &tail, RESULTCODES *rc)
{
    // The argument block holds two strings and one more NUL at the end: "mem_touch" with the tail
    // "guard" becomes mem_touch, NUL, guard, NUL, NUL. Each '\0' is appended as a character, so
    // the string keeps the embedded NULs that a plain C string would end at.
    std::string args = std::string(name) + '\0' + tail + '\0' + '\0';
    // EXEC_SYNC returns only after the program has ended, so the read below gets the complete
    // output. A failed start is recorded but does not stop the test; rc then stays as the caller
    // set it up.
    StdoutCapture cap;
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, args.c_str(), nullptr, rc, program(name).c_str()), NO_ERROR);
    return cap.readAll();
}

// A child started while it is active reads a pipe that the test writes to.
class StdinFeed {
public:
    // Puts the pipe's read end in the place of descriptor 0, where a child started from now on
    // inherits it. The copy made by dup2 does not carry O_CLOEXEC, while both original pipe ends
    // do, so a child never holds the write end of its own input.
    StdinFeed()
    {
        EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0);
        saved_ = dup(0);
        dup2(fds_[0], 0);
    }
    // Gives this process its own input back. saved_ is -1 afterwards, so the second call, from the
    // destructor, does nothing.
    void detach()
    {
        if (saved_ >= 0) {
            dup2(saved_, 0);
            close(saved_);
            saved_ = -1;
        }
    }
    // One byte is enough to wake a child that blocks in a read of its input. The pipe buffers it,
    // so it may also be written before the child gets that far.
    void go() { EXPECT_EQ(write(fds_[1], "g", 1), 1); }
    // Restores descriptor 0 first in case nobody called detach. Closing the write end then gives
    // end of file to a child that still reads.
    ~StdinFeed()
    {
        detach();
        close(fds_[0]);
        close(fds_[1]);
    }

private:
    // Read end first, write end second, as pipe2 fills them.
    int fds_[2];
    // This process's original input while the pipe stands in for it, or -1 when there is nothing
    // to restore.
    int saved_ = -1;
};

// A running child of this process with its output captured.
struct Child {
    PID pid = 0;
    // The order of the members matters: both redirections are built before the constructor's body
    // runs, so they are in place when DosExecPgm starts the child.
    StdoutCapture out;
    StdinFeed in;
    Child(const char *name, const std::string &tail)
    {
        std::string args = std::string(name) + '\0' + tail + '\0' + '\0';
        RESULTCODES rc{};
        EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc, program(name).c_str()), NO_ERROR);
        // The child has inherited its descriptors by now. Putting this process's own ones back at
        // once keeps later output, and later children, away from this child's pipes.
        out.release();
        in.detach();
        // For an asynchronous start DosExecPgm returns the new process's id in codeTerminate; the
        // termination code proper comes later, from DosWaitChild in wait().
        pid = rc.codeTerminate;
    }
    // Waits for this one child, not for whichever ends first, so several children can be alive at
    // once. EXEC_ASYNCRESULT keeps the child's result until it is collected here, so call this
    // once per child.
    RESULTCODES wait()
    {
        RESULTCODES res{};
        PID ended = 0;
        EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, pid), NO_ERROR);
        return res;
    }
};

// The host files that back this instance's shared objects.
std::vector<std::string> backingFiles()
{
    // For user 1000 and an instance named "t" the prefix is os2-1000-t-mem. OS2_INSTANCE must be
    // set in the environment, because a null result of getenv cannot be appended to a string.
    std::string prefix = "os2-" + std::to_string(getuid()) + "-" + getenv("OS2_INSTANCE") + "-mem";
    std::vector<std::string> files;
    // When the directory cannot be opened the list comes back empty, just as when no file matches.
    if (DIR *d = opendir("/dev/shm")) {
        while (dirent *e = readdir(d))
            if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                files.push_back(e->d_name);
        closedir(d);
    }
    return files;
}

// The answer of one DosQueryMem call, so that a test can compare code, length and flags in one
// expression.
struct Query {
    APIRET rc;
    ULONG cb, flags;
};

// cb goes in as the furthest length the caller asks about and comes out as the length of the run
// of pages with equal attributes that starts at p. The default of 256 MiB is more than the objects
// queried with it here, so the run itself sets the length.
Query query(const void *p, ULONG cb = 0x10000000)
{
    Query q{0, cb, 0};
    q.rc = DosQueryMem(const_cast<void *>(p), &q.cb, &q.flags);
    return q;
}

// A refusal is recorded without ending the test, and p starts as null, so callers that cannot go
// on without the object assert on the pointer themselves.
char *allocate(ULONG cb, ULONG flags)
{
    PVOID p = nullptr;
    EXPECT_EQ(DosAllocMem(&p, cb, flags), NO_ERROR);
    return static_cast<char *>(p);
}

// A clock for deadlines: unlike the time of day it does not jump when the system's time is set.
uint64_t monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, since a signed 32-bit product would
    // overflow after about 2147 seconds of uptime. Example: 3 s and 500000 ns give 3000500.
    return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

// For user 1000 and the name "k" this is /dev/shm/os2-1000-k. Given an instance's key it names the
// instance's own file; with "-mem..." appended it names one of the files that back its objects.
std::string shmPath(const std::string &name) { return "/dev/shm/os2-" + std::to_string(getuid()) + "-" + name; }

// Runs mem_place in a machine instance of its own, created by a host
// process that stays attached meanwhile (this test driver once more, with
// only PlacementHelper.RunMemPlace), and returns what it printed.
std::string runInFreshInstance(const std::string &key, const char *limitMB)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // The environment changes are made after the fork, so they reach only the child and this
    // process stays attached to its own instance.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        setenv("OS2_INSTANCE", key.c_str(), 1);
        setenv("OS2_VALIMIT", limitMB, 1);
        // Starting the test binary anew, rather than going on in the forked copy, gives the
        // platform library a fresh start that reads the two variables set above.
        execl("/proc/self/exe", "memory_test", "--gtest_filter=PlacementHelper.RunMemPlace", (char *)nullptr);
        // Reached only when execl fails; the exit status check below then reports it.
        _exit(126);
    }
    // As long as this process kept its copy of the write end, the read loop below would never see
    // end of file.
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    // Reads to the end before waiting: a child whose output fills the pipe would block for ever if
    // this process were already sitting in waitpid.
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // Removes the instance's own file, so that the one-off keys built from process ids do not pile
    // up in /dev/shm.
    unlink(shmPath(key).c_str());
    return text;
}

}  // namespace

TEST(PrivateMemory, FirstFitPlacementAndReuseOfFreedRanges)
{
    // Placement goes by 64 KiB granules whatever the size: a takes one, the 0x18000 bytes of b
    // take two (0x20000), and the single byte of c still takes one. Hence b = a + 0x10000 and c =
    // b + 0x20000 below.
    char *a = allocate(0x10000, PAG_COMMIT | kRW);
    char *b = allocate(0x18000, kRW);          // two 64 KiB granules
    char *c = allocate(1, PAG_COMMIT | kRW);
    ASSERT_TRUE(a && b && c);
    for (char *p : {a, b, c}) {
        EXPECT_EQ(uintptr_t(p) % 0x10000, 0u);
        // Without OBJ_ANY a private object has to lie below 128 MiB.
        EXPECT_LT(uintptr_t(p), 0x08000000u);
    }
    EXPECT_EQ(b, a + 0x10000);
    EXPECT_EQ(c, b + 0x20000);

    // The freed range is the lowest free one: what fits goes there, what
    // does not goes above everything else.
    ASSERT_EQ(DosFreeMem(b), NO_ERROR);
    // The hole left by b is 0x20000 bytes. The 0x30000 bytes of big do not fit and go above c;
    // small takes the hole's first granule and second its other one, at b + 0x10000.
    char *big = allocate(0x30000, kRW);
    char *small = allocate(0x1000, PAG_COMMIT | kRW);
    char *second = allocate(0x10000, PAG_COMMIT | kRW);
    EXPECT_GT(big, c);
    EXPECT_EQ(small, b);
    EXPECT_EQ(second, b + 0x10000);
    EXPECT_EQ(DosFreeMem(a), NO_ERROR);
    // Half a granule is enough to claim the whole hole that a leaves, at its old address.
    EXPECT_EQ(allocate(0x8000, PAG_COMMIT | kRW), a);
}

// The way a forked child gets an object back at its parent's address:
// reserve-only probes fill the space below the address, first fit from the
// bottom, until an allocation lands on it.
static PVOID allocateAt(uintptr_t want, ULONG cb, ULONG flags)
{
    // Addresses from the line upwards are handed out only to requests with OBJ_ANY.
    if (want >= kLine)
        flags |= OBJ_ANY;
    // The size is rounded up to whole pages: 0x5000 stays 0x5000, and 0x5001 would become 0x6000.
    // Probes start at 1 MiB so that few calls cover a long way.
    ULONG size = (cb + 0xFFF) & ~0xFFFu, probe = 0x100000;
    // Probes that stay allocated to fill the space below the wanted address. They must not be
    // freed before the search is over, or first fit would return to the same low ranges.
    std::vector<PVOID> kept;
    PVOID got = nullptr;
    // Bounds the search: the rounds that keep nothing only shrink the probe or end the loop.
    while (kept.size() < 3000) {
        PVOID p;
        // Probes only reserve address space, so filling hundreds of megabytes needs no memory
        // behind them.
        if (DosAllocMem(&p, probe, flags & ~PAG_COMMIT) != NO_ERROR)
            break;
        uintptr_t b = uintptr_t(p);
        // Example for want = 0x01230000: a 1 MiB probe at 0x01100000 ends below it and is kept.
        // The next, at 0x01200000, would reach beyond it, so it is freed and retried with 0x30000
        // bytes, which end exactly at the wanted address. The probe after that lands on it.
        if (b + probe <= want) {
            kept.push_back(p);  // keeps that range occupied
            continue;
        }
        DosFreeMem(p);
        // The probe jumped past the wanted address, so the hole there is too small for it or
        // already taken. It is tried once more with the object's own size; if it was no larger
        // than that already, the address cannot be had.
        if (b > want) {
            if (probe <= size)
                break;
            probe = size;
        } else if (b < want) {
            // The probe began below the wanted address and crossed it. Cut to the distance, the
            // next one ends exactly there.
            probe = ULONG(want - b);
        } else {
            // The probe has just been freed from the wanted address, so the real allocation should
            // now land there.
            if (DosAllocMem(&p, size, flags) != NO_ERROR)
                break;
            // The object can be smaller than the probe was and fit into a lower hole that the
            // probe had to skip. Such a result is kept as filler and the search goes on; a result
            // above the wanted address ends it.
            if (uintptr_t(p) == want) {
                got = p;
                break;
            }
            if (uintptr_t(p) > want) {
                DosFreeMem(p);
                break;
            }
            kept.push_back(p);
        }
    }
    // Runs after success and failure alike, so only the wanted object remains. The result is null
    // when the address was not reached.
    for (PVOID p : kept)
        DosFreeMem(p);
    return got;
}

TEST(PrivateMemory, ProbesSteerAnObjectToAWantedAddress)
{
    // Notes where the lowest free granule is. The same address at the end of the test shows that
    // allocateAt gave every filler back.
    char *lowest = allocate(0x10000, kRW);
    ASSERT_EQ(DosFreeMem(lowest), NO_ERROR);
    // One address below the line and one above it, so that both the plain and the OBJ_ANY path are
    // taken.
    for (uintptr_t want : {uintptr_t(0x01230000), uintptr_t(0x2A340000)}) {
        PVOID p = allocateAt(want, 0x5000, PAG_COMMIT | kRW);
        ASSERT_EQ(uintptr_t(p), want);
        EXPECT_EQ(query(p).flags, PAG_BASE | PAG_COMMIT | kRW);
        EXPECT_EQ(query(p).cb, 0x5000u);
        // Writes the object's last byte, which would fault if the final page were not committed.
        static_cast<char *>(p)[0x4FFF] = 1;
    }
    // Every probe is gone again.
    EXPECT_EQ(allocate(0x10000, kRW), lowest);
}

TEST(PrivateMemory, SameOrderInAFreshProcessSameAddresses)
{
    RESULTCODES rc{};
    std::string first = runProgram("mem_sequence", "", &rc);
    std::string second = runProgram("mem_sequence", "", &rc);
    EXPECT_EQ(rc.codeResult, 0u);
    // Two runs that printed nothing would be equal too; a filled t2 field shows that the program
    // got through its sequence.
    EXPECT_FALSE(field(first, "t2").empty()) << first;
    EXPECT_EQ(first, second);
    ULONG a = hexField(first, "a"), b = hexField(first, "b"), d = hexField(first, "d");
    EXPECT_EQ(d, a);                               // the freed range came back first
    // 100000 bytes are 0x186A0, more than one granule of 0x10000, so the next object starts
    // 0x20000 higher.
    EXPECT_EQ(b, a + 0x20000);                     // 100000 bytes take two granules
    EXPECT_GE(hexField(first, "c"), kLine);        // OBJ_ANY with the default limit
    EXPECT_EQ(hexField(first, "e"), hexField(first, "c") + 0x20000);
    EXPECT_GE(hexField(first, "s"), 0x10000000u);  // the shared arena below the line
    EXPECT_LT(hexField(first, "s"), kLine);
}

TEST(PrivateMemory, ReservedPagesFaultAndCommittedOnesDoNot)
{
    // How the program must end for each kind of page. A fault shows up as TC_TRAP in the
    // termination code and not as an exit code.
    struct Case {
        const char *mode;
        ULONG termination;
        bool survives;
    } cases[] = {
        {"committed", TC_EXIT, true},
        {"reserved", TC_TRAP, false},
        {"readonly", TC_TRAP, false},
    };
    for (const Case &c : cases) {
        RESULTCODES rc{};
        std::string text = runProgram("mem_touch", c.mode, &rc);
        EXPECT_EQ(rc.codeTerminate, c.termination) << c.mode;
        // Expected in the trapping cases too: it shows that the program got as far as the access
        // and did not fail in its setup.
        EXPECT_NE(text.find("touching"), std::string::npos) << c.mode;
        EXPECT_EQ(text.find("survived") != std::string::npos, c.survives) << c.mode << ": " << text;
        // The exit code is checked only where the program ends by itself.
        if (c.survives)
            EXPECT_EQ(rc.codeResult, 0u);
    }
}

TEST(PrivateMemory, TouchingAGuardPageTakesItsGuardAway)
{
    RESULTCODES rc{};
    std::string text = runProgram("mem_touch", "guard", &rc);
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_EXIT)) << text;
    // The program runs on after its access to the guard page, and the flags it reports afterwards
    // no longer contain PAG_GUARD, while commit and access are unchanged.
    EXPECT_NE(text.find("survived"), std::string::npos) << text;
    EXPECT_EQ(hexField(text, "touched"), PAG_COMMIT | kRW);
    EXPECT_EQ(hexField(text, "before"), PAG_BASE | PAG_COMMIT | PAG_GUARD | kRW);
}

TEST(PrivateMemory, DecommittedPagesReadZeroWhenCommittedAgain)
{
    // The loop below puts a private and a shared object through the same steps, as both must
    // follow the same rules.
    PVOID shared = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&shared, nullptr, 0x4000, OBJ_GETTABLE | PAG_COMMIT | kRW), NO_ERROR);
    for (char *p : {allocate(0x4000, PAG_COMMIT | kRW), static_cast<char *>(shared)}) {
        // A pattern other than zero lets old contents show if they survived the decommit. Only the
        // two middle pages, 0x1000 to 0x2FFF, are decommitted; the outer two must keep the
        // pattern.
        memset(p, 0xA5, 0x4000);
        ASSERT_EQ(DosSetMem(p + 0x1000, 0x2000, PAG_DECOMMIT), NO_ERROR);
        EXPECT_EQ(query(p + 0x1000).flags & PAG_COMMIT, 0u);
        EXPECT_EQ(query(p + 0x1000).cb, 0x2000u);
        // PAG_DEFAULT stands for the access the object was allocated with, so no access flags are
        // passed here.
        ASSERT_EQ(DosSetMem(p + 0x1000, 0x2000, PAG_COMMIT | PAG_DEFAULT), NO_ERROR);
        for (int i = 0x1000; i < 0x3000; ++i)
            ASSERT_EQ(p[i], 0) << i;
        // The cast is needed because a plain char holding 0xA5 compares as -91 where char is
        // signed.
        EXPECT_EQ(uint8_t(p[0x0FFF]), 0xA5);
        EXPECT_EQ(uint8_t(p[0x3000]), 0xA5);
        // Committing what is committed is refused, and so is decommitting
        // what is not.
        EXPECT_EQ(DosSetMem(p, 0x1000, PAG_COMMIT | PAG_DEFAULT), ULONG(ERROR_ACCESS_DENIED));
        ASSERT_EQ(DosSetMem(p, 0x1000, PAG_DECOMMIT), NO_ERROR);
        // Page 0 is already decommitted and page 1 is not. One page in the wrong state is enough
        // to have the whole range refused.
        EXPECT_EQ(DosSetMem(p, 0x2000, PAG_DECOMMIT), ULONG(ERROR_ACCESS_DENIED));
        EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    }
}

TEST(PrivateMemory, PreparingPagesForWritingGivesThemMemoryAndKeepsTheirState)
{
    // Fresh committed pages get host memory only when they are touched. The strcpy touches page 1,
    // so the other three must get theirs from os2PrepareWrite.
    char *p = allocate(0x4000, PAG_COMMIT | kRW);
    strcpy(p + 0x1000, "kept");
    ASSERT_EQ(os2PrepareWrite(p, 0x4000), NO_ERROR);
    // mincore fills one byte per page, four for 0x4000 bytes, and the lowest bit says whether the
    // page is in memory.
    unsigned char resident[4] = {};
    ASSERT_EQ(mincore(p, 0x4000, resident), 0);
    for (unsigned char r : resident)
        EXPECT_TRUE(r & 1);
    // Preparing must not change the contents: the text is still there, and a page never written
    // still reads as zero.
    EXPECT_STREQ(p + 0x1000, "kept");
    EXPECT_EQ(p[0x3FFF], 0);

    // Pages that may not be written stay as they are.
    char *pReserved = allocate(0x2000, kRW);
    EXPECT_EQ(os2PrepareWrite(pReserved, 0x2000), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(query(pReserved).flags & PAG_COMMIT, 0u);
    char *pReadOnly = allocate(0x1000, PAG_COMMIT | PAG_READ);
    EXPECT_EQ(os2PrepareWrite(pReadOnly, 0x1000), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(query(pReadOnly).flags, PAG_BASE | PAG_COMMIT | PAG_READ);
    for (char *pFree : {p, pReserved, pReadOnly})
        EXPECT_EQ(DosFreeMem(pFree), NO_ERROR);
}

TEST(PrivateMemory, QueryReportsRunsOfEqualAttributes)
{
    // The layout after the next calls: pages 0 and 1 committed for reading and writing, page 2
    // only reserved, pages 3 and 4 committed for reading. Bytes 0x5000 to 0xFFFF of the granule
    // belong to no object.
    char *p = allocate(0x5000, kRW);
    // The next object starts at 0x10000, so the free run from 0x5000 must be 0xB000 bytes long.
    // Without this neighbour its length would depend on what else the process had allocated.
    ASSERT_EQ(allocate(0x1000, kRW), p + 0x10000);  // bounds the free run after p
    ASSERT_EQ(DosSetMem(p, 0x2000, PAG_COMMIT | PAG_DEFAULT), NO_ERROR);
    ASSERT_EQ(DosSetMem(p + 0x3000, 0x2000, PAG_COMMIT | PAG_READ), NO_ERROR);
    // Start of the query from p, the length asked for, then the expected length and flags. From
    // 0x0800 the run ends at 0x2000 as before, which leaves 0x1800 bytes, and PAG_BASE is still
    // reported because the address lies in the object's first page.
    struct Case {
        ULONG offset, limit, cb, flags;
    } cases[] = {
        {0x0000, 0x100000, 0x2000, PAG_BASE | PAG_COMMIT | kRW},
        {0x0800, 0x100000, 0x1800, PAG_BASE | PAG_COMMIT | kRW},   // from inside the first page
        {0x1000, 0x100000, 0x1000, PAG_COMMIT | kRW},
        {0x2000, 0x100000, 0x1000, kRW},                            // reserved
        {0x3000, 0x100000, 0x2000, PAG_COMMIT | PAG_READ},
        {0x3000, 0x1000, 0x1000, PAG_COMMIT | PAG_READ},            // no further than asked
        {0x5000, 0x100000, 0xB000, PAG_FREE},                       // up to the next object
    };
    for (const Case &c : cases) {
        Query q = query(p + c.offset, c.limit);
        EXPECT_EQ(q.rc, NO_ERROR) << c.offset;
        EXPECT_EQ(q.cb, c.cb) << std::hex << c.offset;
        EXPECT_EQ(q.flags, c.flags) << std::hex << c.offset;
    }
    // What the query says can be set back as it is (committing again apart).
    Query base = query(p);
    // Refused only because of PAG_COMMIT on pages that are committed already. The next call passes
    // the same flags without it and succeeds, so the PAG_BASE among them does no harm.
    EXPECT_EQ(DosSetMem(p, base.cb, base.flags), ULONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DosSetMem(p, base.cb, base.flags & ~PAG_COMMIT), NO_ERROR);
    // Attributes change on committed pages only.
    EXPECT_EQ(DosSetMem(p + 0x2000, 0x1000, PAG_READ), ULONG(ERROR_ACCESS_DENIED));
    ASSERT_EQ(DosSetMem(p + 0x3000, 0x2000, PAG_READ | PAG_WRITE), NO_ERROR);
    // The query below reports the new access; this write shows that the host pages really have it.
    p[0x4FFF] = 1;
    EXPECT_EQ(query(p + 0x3000).flags, PAG_COMMIT | kRW);
    // A guard on page 1 splits the run of pages 0 and 1, so a query from p now ends after 0x1000
    // bytes instead of 0x2000.
    ASSERT_EQ(DosSetMem(p + 0x1000, 0x1000, kRW | PAG_GUARD), NO_ERROR);
    EXPECT_EQ(query(p + 0x1000).flags, PAG_COMMIT | PAG_GUARD | kRW);
    EXPECT_EQ(query(p).cb, 0x1000u);
}

TEST(PrivateMemory, QueryAnswersForTheProgramsOwnImageAndStack)
{
    RESULTCODES rc{};
    std::string text = runProgram("mem_query", "", &rc);
    ASSERT_EQ(rc.codeResult, 0u) << text;
    // The parse stops at the first character that is not a hex digit, so it yields the first of
    // the numbers in the field.
    auto flags = [&](const char *key) { return strtoul(field(text, key).c_str(), nullptr, 16); };
    // The second number begins at the tenth character, behind the flags and a separator. A field
    // shorter than nine characters makes substr throw, which fails the test.
    auto size = [&](const char *key) { return strtoul(field(text, key).substr(9).c_str(), nullptr, 16); };
    for (const char *key : {"data", "bss", "stack"}) {
        // PAG_EXECUTE is left out of the mask, so whether the host lets data pages execute does
        // not matter here.
        EXPECT_EQ(flags(key) & (PAG_COMMIT | PAG_READ | PAG_WRITE | PAG_FREE | PAG_GUARD), PAG_COMMIT | kRW) << key << text;
        EXPECT_GE(size(key), 4u) << key;
    }
    // PAG_WRITE is in the mask but not in the expected value: code must be readable and
    // executable, and not writable.
    EXPECT_EQ(flags("code") & (PAG_COMMIT | PAG_READ | PAG_EXECUTE | PAG_WRITE), PAG_COMMIT | PAG_READ | PAG_EXECUTE);
    EXPECT_EQ(flags("block"), PAG_BASE | PAG_COMMIT | kRW);

    // The same for this host-side process.
    static ULONG data = 1;
    ULONG local = 2;
    EXPECT_EQ(query(&data).flags, PAG_COMMIT | kRW);
    EXPECT_EQ(query(&local).flags, PAG_COMMIT | kRW);
    // Uses both variables, so that they are real objects with the values set above.
    EXPECT_EQ(data + local, 3u);

    // Host mappings are seen as they are at the moment of the query: one
    // that comes and goes, and one that only a host fork's child has.
    void *pHost = mmap(nullptr, 0x3000, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pHost, MAP_FAILED);
    // The query is limited to the mapping's own size, so that the length asked for does not reach
    // into neighbouring host mappings.
    EXPECT_EQ(query(pHost, 0x3000).flags, PAG_COMMIT | PAG_READ);
    ASSERT_EQ(munmap(pHost, 0x3000), 0);
    EXPECT_EQ(query(pHost, 0x1000).flags, PAG_FREE);
    pid_t pid = fork();
    // The child reports through its exit status and leaves with _exit, so that it neither runs the
    // rest of the tests nor flushes output buffered by the parent.
    if (pid == 0) {
        void *pOwn = mmap(nullptr, 0x2000, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        _exit(pOwn != MAP_FAILED && query(pOwn, 0x2000).flags == (PAG_COMMIT | PAG_READ | PAG_EXECUTE) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PrivateMemory, BadArgumentsGiveErrorCodes)
{
    PVOID p = nullptr;
    char *obj = allocate(0x3000, PAG_COMMIT | kRW);
    PTIB tib;
    PPIB pib;
    // The process information block serves as an address inside memory that the platform itself
    // owns.
    DosGetInfoBlocks(&tib, &pib);
    // Rounding down to 64 KiB gives the start of the granule that holds the block, as an address
    // of 0x00011230 would give 0x00010000. DosFreeMem needs an object's start; any other address
    // would be refused for that reason instead.
    PVOID processBlock = reinterpret_cast<PVOID>(uintptr_t(pib) & ~uintptr_t(0xFFFF));
    ULONG cb = 0x1000, fl;
    // The calls run while the array is being filled, in the order of the rows, and got already
    // holds the result. The loop below only compares, so one wrong code does not hide the others.
    // Example: obj + 0x2000 with 0x2000 bytes passes the object's end at 0x3000, which gives
    // ERROR_INVALID_ADDRESS.
    struct Case {
        const char *what;
        APIRET got, want;
    } cases[] = {
        {"alloc without pointer", DosAllocMem(nullptr, 0x1000, PAG_COMMIT | kRW), ERROR_INVALID_PARAMETER},
        {"alloc of nothing", DosAllocMem(&p, 0, PAG_COMMIT | kRW), ERROR_INVALID_PARAMETER},
        {"alloc without access", DosAllocMem(&p, 0x1000, PAG_COMMIT), ERROR_INVALID_PARAMETER},
        {"alloc with unknown flags", DosAllocMem(&p, 0x1000, kRW | 0x80000), ERROR_INVALID_PARAMETER},
        {"alloc beyond the arenas", DosAllocMem(&p, 0xF0000000, kRW), ERROR_NOT_ENOUGH_MEMORY},
        {"free inside an object", DosFreeMem(obj + 0x1000), ERROR_INVALID_ADDRESS},
        {"free of no object", DosFreeMem(reinterpret_cast<PVOID>(0x07000000)), ERROR_INVALID_ADDRESS},
        {"free of null", DosFreeMem(nullptr), ERROR_INVALID_ADDRESS},
        {"free of the process block", DosFreeMem(processBlock), ERROR_ACCESS_DENIED},
        {"set across the object's end", DosSetMem(obj + 0x2000, 0x2000, kRW), ERROR_INVALID_ADDRESS},
        {"set of no object", DosSetMem(reinterpret_cast<PVOID>(0x07000000), 0x1000, kRW), ERROR_INVALID_ADDRESS},
        {"set commit and decommit", DosSetMem(obj, 0x1000, PAG_COMMIT | PAG_DECOMMIT), ERROR_INVALID_PARAMETER},
        {"set default without commit", DosSetMem(obj, 0x1000, PAG_DEFAULT), ERROR_INVALID_PARAMETER},
        {"set of nothing", DosSetMem(obj + 0x1000, 0, PAG_DECOMMIT), NO_ERROR},
        {"set of nothing outside objects", DosSetMem(reinterpret_cast<PVOID>(0x07000000), 0, kRW), ERROR_INVALID_ADDRESS},
        {"set of free flags", DosSetMem(obj, 0x1000, PAG_FREE | kRW), ERROR_INVALID_PARAMETER},
        {"set of the process block", DosSetMem(pib, 0x1000, PAG_READ), ERROR_ACCESS_DENIED},
        {"query without size", DosQueryMem(obj, nullptr, &fl), ERROR_INVALID_PARAMETER},
        {"query of the first 64 KiB", DosQueryMem(reinterpret_cast<PVOID>(0x1000), &cb, &fl), ERROR_INVALID_ADDRESS},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    // Reading the last byte would fault if one of the refused calls had freed or decommitted the
    // object after all.
    EXPECT_EQ(obj[0x2FFF], 0);  // untouched by the refusals
}

TEST(PrivateMemory, ObjAnyAboveTheLineOnlyWithAHighLimit)
{
    RESULTCODES rc{};
    std::string high = runProgram("mem_place", "", &rc);
    // 1280 MB is the limit expected when the instance was given no other. The private object must
    // then lie between 512 and 900 MiB (0x38400000), the shared one from 900 MiB upwards.
    EXPECT_EQ(hexField(high, "limit"), 1280u);
    EXPECT_GE(hexField(high, "private"), kLine);
    EXPECT_LT(hexField(high, "private"), 0x38400000u);
    EXPECT_GE(hexField(high, "shared"), 0x38400000u);

    // A machine instance of its own, created with a limit of 512 MB.
    std::string key = "memtest-512-" + std::to_string(getpid());
    // A limit of 512 MB ends exactly at the line, so nothing is left above it and OBJ_ANY falls
    // back to the low arenas: private below 128 MiB, shared between 256 and 512 MiB.
    std::string low = runInFreshInstance(key, "512");
    EXPECT_EQ(hexField(low, "limit"), 512u) << low;
    // Zero would also satisfy the upper bound in the next check.
    EXPECT_NE(hexField(low, "private"), 0u);
    EXPECT_LT(hexField(low, "private"), 0x08000000u);
    EXPECT_GE(hexField(low, "shared"), 0x10000000u);
    EXPECT_LT(hexField(low, "shared"), kLine);
}

// The half of the test above that runs in the instance with the low limit;
// on its own it only runs the program.
TEST(PlacementHelper, RunMemPlace)
{
    RESULTCODES rc{};
    std::string text = runProgram("mem_place", "", &rc);
    // Passes the program's output on to this process's own, which is the pipe when
    // runInFreshInstance started it. The fields are searched for by key, so the test framework's
    // lines around them do no harm.
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

TEST(SharedMemory, NamedObjectSameAddressAndContentsElsewhere)
{
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, "\\SHAREMEM\\MEMTEST\\GREETING", 0x2000, PAG_COMMIT | kRW), NO_ERROR);
    EXPECT_EQ(uintptr_t(p) % 0x10000, 0u);
    EXPECT_GE(uintptr_t(p), 0x10000000u);
    strcpy(static_cast<char *>(p), "hello from the test");
    EXPECT_EQ(query(p).flags, PAG_BASE | PAG_SHARED | PAG_COMMIT | kRW);

    RESULTCODES rc{};
    // Names are matched without regard to case.
    std::string text = runProgram("mem_shared", "get \\sharemem\\memtest\\greeting", &rc);
    ASSERT_EQ(rc.codeResult, 0u) << text;
    // The object must sit at the same address in both processes, so that pointers stored inside it
    // would hold in either.
    EXPECT_EQ(hexField(text, "addr"), ULONG(p));
    EXPECT_EQ(field(text, "text"), "hello from the test");
    // The child writes 64 bytes into the object, behind the greeting, so both texts can be checked
    // and the traffic is seen in both directions.
    EXPECT_STREQ(static_cast<char *>(p) + 64, "the child was here");
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    // The child has ended and this process has freed its reference, so the host file must be gone
    // as well.
    EXPECT_TRUE(backingFiles().empty());
}

TEST(SharedMemory, CommittedPagesAreTheSameInEveryProcess)
{
    const char *name = "\\SHAREMEM\\MEMTEST\\PAGES";
    PVOID p = nullptr;
    // Three pages, all only reserved at first. The test commits page 0, the child commits page 1,
    // and page 2 stays reserved to show that a commit reaches no further than asked.
    ASSERT_EQ(DosAllocSharedMem(&p, name, 0x3000, kRW), NO_ERROR);
    char *c = static_cast<char *>(p);
    EXPECT_EQ(query(c).flags, PAG_BASE | PAG_SHARED | kRW);
    ASSERT_EQ(DosSetMem(c, 0x1000, PAG_COMMIT | PAG_DEFAULT), NO_ERROR);
    strcpy(c, "committed here");

    RESULTCODES rc{};
    std::string text = runProgram("mem_shared", std::string("commit ") + name, &rc);
    ASSERT_EQ(rc.codeResult, 0u) << text;
    EXPECT_EQ(hexField(text, "first"), PAG_BASE | PAG_SHARED | PAG_COMMIT | kRW);
    EXPECT_EQ(field(text, "text"), "committed here");
    Query second = query(c + 0x1000);
    EXPECT_EQ(second.flags, PAG_SHARED | PAG_COMMIT | kRW);
    // The run ends after one page because page 2 is still reserved.
    EXPECT_EQ(second.cb, 0x1000u);
    EXPECT_STREQ(c + 0x1000, "committed by the child");
    EXPECT_EQ(query(c + 0x2000).flags, PAG_SHARED | kRW);
    // Refused in every process alike: the child committed it already.
    EXPECT_EQ(DosSetMem(c + 0x1000, 0x1000, PAG_COMMIT | PAG_DEFAULT), ULONG(ERROR_ACCESS_DENIED));
}

TEST(SharedMemory, TheLastHolderEndingReleasesTheObject)
{
    const char *name = "\\SHAREMEM\\MEMTEST\\LIFE";
    Child creator("mem_shared", std::string("create ") + name);
    // Waits until the object exists; a get before that could find no such name.
    ASSERT_NE(creator.out.readUntil("ready").find("ready"), std::string::npos);
    PVOID p = nullptr;
    ASSERT_EQ(DosGetNamedSharedMem(&p, name, PAG_READ), NO_ERROR);
    EXPECT_STREQ(static_cast<char *>(p), "hello from the creator");

    // The creator ends; this process still holds the object.
    creator.in.go();
    EXPECT_EQ(creator.wait().codeResult, 0u);
    PVOID again = nullptr;
    // The second get in this process returns the same address and adds a reference. With the
    // creator gone the object now has two, both held here, so it takes two frees to release it.
    ASSERT_EQ(DosGetNamedSharedMem(&again, name, PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(again, p);
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_STREQ(static_cast<char *>(p), "hello from the creator");
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_EQ(DosGetNamedSharedMem(&again, name, PAG_READ), ULONG(ERROR_FILE_NOT_FOUND));
    // The last free also gives the address range back, not only the name.
    EXPECT_EQ(query(p).flags, PAG_FREE);
    EXPECT_TRUE(backingFiles().empty());
}

TEST(SharedMemory, AKilledHoldersReferencesAreSwept)
{
    const char *name = "\\SHAREMEM\\MEMTEST\\KILLED";
    Child creator("mem_shared", std::string("create ") + name);
    std::string text = creator.out.readUntil("ready");
    ASSERT_NE(text.find("ready"), std::string::npos);
    PVOID p = reinterpret_cast<PVOID>(hexField(text, "addr"));
    // The object, and the library's process table, which the program's
    // library opened.
    EXPECT_EQ(backingFiles().size(), 2u);

    // A platform process id is not a host one, so it is translated first. SIGKILL cannot be
    // caught, so the program has no chance to give up its reference itself and others have to
    // clear it.
    kill(os2QueryHostPid(creator.pid), SIGKILL);
    EXPECT_EQ(creator.wait().codeTerminate, ULONG(TC_KILLPROCESS));
    PVOID again = nullptr;
    EXPECT_EQ(DosGetNamedSharedMem(&again, name, PAG_READ), ULONG(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(backingFiles().empty());
    // Its range is free again, for a new object with the same name.
    ASSERT_EQ(DosAllocSharedMem(&again, name, 0x1000, PAG_COMMIT | kRW), NO_ERROR);
    // The new object gets the very range of the swept one, and the zero in its first byte shows
    // that nothing of the old contents came along.
    EXPECT_EQ(again, p);
    EXPECT_EQ(static_cast<char *>(again)[0], 0);
}

TEST(SharedMemory, AFreshInstanceRemovesWhatAnEarlierLifeLeft)
{
    std::string key = "memtest-stale-" + std::to_string(getpid());
    // The second file belongs to an instance whose key is this one with "-mem1" appended. Both
    // names begin with the same "-mem" prefix, so a cleanup that compared only the prefix would
    // delete the neighbour's file too.
    std::string stale = shmPath(key + "-mem3.9"), other = shmPath(key + "-mem1-mem3.9");
    for (const std::string &f : {stale, other})
        close(open(f.c_str(), O_CREAT | O_RDWR, 0600));
    // Any program will do here: starting the instance is what triggers the cleanup.
    runInFreshInstance(key, "1280");
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(access(other.c_str(), F_OK), 0);  // another instance's
    unlink(other.c_str());
}

// An instance whose last process was killed holding an object keeps the
// object's file until the instance's next life starts, which removes it;
// that life, ended cleanly, leaves no file either.
TEST(SharedMemory, TheNextLifeRemovesTheFilesOfAKilledLastHolder)
{
    const std::string folder = std::string(getcwd(nullptr, 0)) + "/instances";
    // The folder must not exist yet, so that the counts below see only files made by this test.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Counts the files of the instance "lives" that back objects. The instance's own file has no
    // "-mem" in its name and is not counted.
    auto objectFiles = [&] {
        int n = 0;
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                n += strstr(e->d_name, "-lives-mem") != nullptr;
            closedir(d);
        }
        return n;
    };
    auto inFolder = [&] {
        setenv("OS2_INSTANCE_DIR", folder.c_str(), 1);
        setenv("OS2_INSTANCE", "lives", 1);
    };

    // The holder holds its object until its input ends: that end stays open.
    int fds[2], input[2];
    // With O_CLOEXEC the started program keeps only the copies on descriptors 0 and 1. It thus
    // holds no write end of its own input, and the write end kept here decides when that input
    // ends.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const std::string exe = program("mem_shared");
    pid_t holder = fork();
    if (holder == 0) {
        // Set in the child only: this process must stay in its own instance.
        inFolder();
        dup2(fds[1], 1);
        dup2(input[0], 0);
        execl(OS2_BIN_DIR "/os2run", "os2run", exe.c_str(), "create", "\\SHAREMEM\\LIVES", (char *)nullptr);
        _exit(126);
    }
    // Without this the read loop would hang if the holder died before it printed anything.
    close(fds[1]);
    std::string said;
    char buf[256];
    // One read may bring only part of the word, so the search covers everything collected so far.
    // The loop also ends at end of file, and the assertion after it then shows what was printed.
    for (ssize_t n; said.find("ready") == std::string::npos && (n = read(fds[0], buf, sizeof(buf))) > 0;)
        said.append(buf, size_t(n));
    ASSERT_NE(said.find("ready"), std::string::npos) << said;
    kill(holder, SIGKILL);
    int status;
    waitpid(holder, &status, 0);
    close(fds[0]);
    // The input is closed only after the holder is dead. Closed earlier, it would let the holder
    // end normally and release its object.
    close(input[0]);
    close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_GE(objectFiles(), 1);

    // The same instance starts its next life in the same folder; this start has to remove the file
    // the killed holder left.
    HostRun next = runHostCommand({OS2_BIN_DIR "/os2run", program("mem_shared"), "check"}, [&] {
        inFolder();
        return std::string();
    });
    EXPECT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0) << next.out;
    EXPECT_EQ(objectFiles(), 0);
}

TEST(SharedMemory, CommitsTheHostHasNoRoomForAreRefused)
{
    // The instance on a file system with room for it, the process table of
    // the program's library and far less than the 32 MiB the program commits.
    std::string folder = std::string(getcwd(nullptr, 0)) + "/small";
    // 16 << 20 is 16 MiB, half of what the program tries to commit, so the shortage is certain.
    HostRun r = runHostCommand({OS2_BIN_DIR "/os2run", program("mem_shared"), "bigcommit"},
                               onSmallFileSystem(folder, 16 << 20));
    // Setting up a small file system may not be possible on every host; that is no failure of the
    // memory calls.
    if (!r.setupFailure.empty())
        GTEST_SKIP() << r.setupFailure;
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    // Running out of host memory must come back as an error code at the commit, whether in the
    // allocation or in a later DosSetMem. Reserving still works, a commit that fits succeeds, and
    // the program lives on to touch its memory.
    EXPECT_EQ(hexField(r.out, "committed"), ULONG(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(hexField(r.out, "reserved"), ULONG(NO_ERROR));
    EXPECT_EQ(hexField(r.out, "setmem"), ULONG(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(hexField(r.out, "page"), ULONG(NO_ERROR));
    EXPECT_NE(r.out.find("touched"), std::string::npos) << r.out;
}

TEST(SharedMemory, GettableObjectsAndReferenceCounts)
{
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 0x1000, OBJ_GETTABLE | PAG_COMMIT | kRW), NO_ERROR);
    strcpy(static_cast<char *>(p), "anonymous");
    char tail[32];
    // The address travels as text on the command line. It is the same in every process, so the
    // program can use it as it stands.
    snprintf(tail, sizeof(tail), "getaddr 0x%lx", static_cast<unsigned long>(uintptr_t(p)));
    RESULTCODES rc{};
    std::string text = runProgram("mem_shared", tail, &rc);
    EXPECT_EQ(rc.codeResult, 0u) << text;
    EXPECT_EQ(field(text, "text"), "anonymous");

    // A second get counts: the first free leaves the object in place.
    ASSERT_EQ(DosGetSharedMem(p, PAG_READ), NO_ERROR);
    // The allocation and the get make two references. This free takes the first, the next one the
    // last, and a third finds no object at that address.
    ASSERT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_STREQ(static_cast<char *>(p), "anonymous");
    ASSERT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_EQ(DosFreeMem(p), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(DosGetSharedMem(p, PAG_READ), ULONG(ERROR_INVALID_ADDRESS));
}

TEST(SharedMemory, AGiveableObjectReachesTheProcessItIsGivenTo)
{
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 0x1000, OBJ_GIVEABLE | PAG_COMMIT | kRW), NO_ERROR);
    strcpy(static_cast<char *>(p), "a gift");
    char tail[32];
    snprintf(tail, sizeof(tail), "given 0x%lx", static_cast<unsigned long>(uintptr_t(p)));
    Child taker("mem_shared", tail);
    // The give below names a process as its target, so the taker has to be running before it.
    ASSERT_NE(taker.out.readUntil("ready").find("ready"), std::string::npos);
    EXPECT_EQ(DosGetSharedMem(p, PAG_READ), ULONG(ERROR_ACCESS_DENIED));  // giveable, not gettable
    // Only PAG_READ is given although the object was allocated for writing too. The flags the
    // taker prints must therefore lack PAG_WRITE: access belongs to the process, not to the
    // object.
    ASSERT_EQ(DosGiveSharedMem(p, taker.pid, PAG_READ), NO_ERROR);
    // The taker waits on its input until now, so it cannot look at the object before the give is
    // done.
    taker.in.go();
    RESULTCODES res = taker.wait();
    std::string text = taker.out.readAll();
    EXPECT_EQ(res.codeResult, 0u) << text;
    EXPECT_EQ(hexField(text, "flags"), PAG_BASE | PAG_SHARED | PAG_COMMIT | PAG_READ);
    EXPECT_EQ(field(text, "text"), "a gift");
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_TRUE(backingFiles().empty());
}

TEST(SharedMemory, AGivenObjectCanBeTouchedStraightAway)
{
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 0x1000, OBJ_GIVEABLE | PAG_COMMIT | kRW), NO_ERROR);
    strcpy(static_cast<char *>(p), "touched");
    char tail[32];
    snprintf(tail, sizeof(tail), "touch 0x%lx", static_cast<unsigned long>(uintptr_t(p)));
    Child taker("mem_shared", tail);
    ASSERT_NE(taker.out.readUntil("ready").find("ready"), std::string::npos);
    ASSERT_EQ(DosGiveSharedMem(p, taker.pid, PAG_READ), NO_ERROR);
    taker.in.go();
    RESULTCODES res = taker.wait();
    std::string text = taker.out.readAll();
    // A fault on the given address would end the taker with TC_TRAP instead.
    EXPECT_EQ(res.codeTerminate, ULONG(TC_EXIT)) << text;
    EXPECT_EQ(field(text, "text"), "touched");
}

TEST(SharedMemory, NamesFlagsAndTargetsAreChecked)
{
    // p is named but neither gettable nor giveable, and anon is gettable but not giveable. The
    // rows below use them for the refusals that depend on an object's flags.
    PVOID p = nullptr, q = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, "\\SHAREMEM\\MEMTEST\\ONE", 0x1000, PAG_COMMIT | kRW), NO_ERROR);
    PVOID anon = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&anon, nullptr, 0x1000, OBJ_GETTABLE | PAG_COMMIT | kRW), NO_ERROR);
    // The prefix has 10 characters, so the name comes to 310.
    std::string longName = "\\SHAREMEM\\" + std::string(300, 'X');
    struct Case {
        const char *what;
        APIRET got, want;
    } cases[] = {
        {"name without the prefix", DosAllocSharedMem(&q, "\\SEM32\\X", 0x1000, PAG_COMMIT | kRW), ERROR_INVALID_NAME},
        {"the prefix alone", DosAllocSharedMem(&q, "\\SHAREMEM\\", 0x1000, PAG_COMMIT | kRW), ERROR_INVALID_NAME},
        {"name too long", DosAllocSharedMem(&q, longName.c_str(), 0x1000, PAG_COMMIT | kRW), ERROR_FILENAME_EXCED_RANGE},
        {"name taken", DosAllocSharedMem(&q, "\\ShareMem\\memtest\\one", 0x1000, PAG_COMMIT | kRW), ERROR_ALREADY_EXISTS},
        {"anonymous, neither gettable nor giveable", DosAllocSharedMem(&q, nullptr, 0x1000, PAG_COMMIT | kRW),
         ERROR_INVALID_PARAMETER},
        {"shared of nothing", DosAllocSharedMem(&q, nullptr, 0, OBJ_GETTABLE | kRW), ERROR_INVALID_PARAMETER},
        {"unknown name", DosGetNamedSharedMem(&q, "\\SHAREMEM\\MEMTEST\\NONE", PAG_READ), ERROR_FILE_NOT_FOUND},
        {"get without access", DosGetNamedSharedMem(&q, "\\SHAREMEM\\MEMTEST\\ONE", 0), ERROR_INVALID_PARAMETER},
        {"get of a named object that is not gettable", DosGetSharedMem(p, PAG_READ), ERROR_ACCESS_DENIED},
        {"get of no object", DosGetSharedMem(reinterpret_cast<PVOID>(0x1F000000), PAG_READ), ERROR_INVALID_ADDRESS},
        {"get inside an object", DosGetSharedMem(static_cast<char *>(anon) + 0x100, PAG_READ), ERROR_INVALID_ADDRESS},
        {"give of a gettable object", DosGiveSharedMem(anon, 1, PAG_READ), ERROR_ACCESS_DENIED},
        {"give of an object that is not giveable", DosGiveSharedMem(p, 1, PAG_READ), ERROR_ACCESS_DENIED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    PVOID giveable = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&giveable, nullptr, 0x1000, OBJ_GIVEABLE | PAG_COMMIT | kRW), NO_ERROR);
    // Uses an object that may be given, so that only the process id is left as a reason to refuse.
    EXPECT_EQ(DosGiveSharedMem(giveable, 0xFFF0, PAG_READ), ULONG(ERROR_INVALID_PROCID));
}

namespace {

// What the test hands to its host thread and reads back after the join.
struct TlmThread {
    PULONG word;
    ULONG seen = 0;
    ULONG block[1024] = {};  // stands in for the thread's own block
};

// A host thread that points its TIB selector at a block of its own, as the
// platform does for its threads, and uses the thread-local word there.
void *tlmThread(void *arg)
{
    auto *t = static_cast<TlmThread *>(arg);
    struct user_desc d;
    memset(&d, 0, sizeof(d));
    // The low three bits of a selector hold the privilege level and the table; the bits above them
    // are the entry's number.
    d.entry_number = OS2_TIB_SELECTOR >> 3;
    d.base_addr = unsigned(uintptr_t(t->block));
    // The limit is the last valid offset, 4095 for 1024 words, and counts bytes because
    // limit_in_pages stays 0.
    d.limit = sizeof(t->block) - 1;
    d.seg_32bit = 1;
    d.useable = 1;
    // A null result tells the test that the thread could not set up its segment. Going on would
    // load a selector without a valid descriptor.
    if (syscall(SYS_set_thread_area, &d) != 0)
        return nullptr;
    // Must follow the system call, because the processor reads the descriptor at the moment the
    // selector is loaded. In 32-bit programs the host's C library keeps its own thread data behind
    // gs, so fs is free for this.
    __asm__ __volatile__("movw %w0, %%fs" : : "r"(USHORT(OS2_TIB_SELECTOR)) : "memory");
    os2TlmSet(t->word, 0x2222);
    t->seen = os2TlmGet(t->word);
    return t;
}

}  // namespace

TEST(ThreadLocalMemory, TheSameAddressHoldsEachThreadsOwnValue)
{
    PULONG word = nullptr;
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &word), NO_ERROR);
    // The main thread stores its value before the other one starts, so a store that went to shared
    // memory would overwrite it.
    os2TlmSet(word, 0x1111);
    TlmThread t;
    t.word = word;
    pthread_t th;
    ASSERT_EQ(pthread_create(&th, nullptr, tlmThread, &t), 0);
    void *r = nullptr;
    pthread_join(th, &r);
    ASSERT_EQ(r, &t);
    EXPECT_EQ(t.seen, 0x2222u);
    // The word's address is relative to a fixed base, and its distance from that base in bytes,
    // divided by 4, is the index in the thread's block. A word 8 bytes above the base would be
    // block[2].
    EXPECT_EQ(t.block[(ULONG(word) - OS2_TLM_BLOCK_BASE) / 4], 0x2222u);
    EXPECT_EQ(os2TlmGet(word), 0x1111u);
    EXPECT_EQ(*word, 0x1111u);  // the main thread's block is where the address points
}

namespace {

// One worker's input and result; both workers point at the same counter.
struct TlmWorker {
    PULONG word;
    ULONG value, seen;
    int *stored;       // how many workers have stored their value
    int done;
};

void APIENTRY tlmWorker(ULONG arg)
{
    auto *w = reinterpret_cast<TlmWorker *>(arg);
    // Store first, count second, read last: the read comes after the other worker has stored too,
    // so a word shared between them would show the wrong value in at least one.
    os2TlmSet(w->word, w->value);
    __atomic_add_fetch(w->stored, 1, __ATOMIC_SEQ_CST);
    for (int i = 0; i < 2000 && __atomic_load_n(w->stored, __ATOMIC_SEQ_CST) < 2; ++i)
        DosSleep(1);  // every worker holds its value at once
    w->seen = os2TlmGet(w->word);
    // Set after seen, with full ordering, so that the test, once it sees done, reads the final
    // value.
    __atomic_store_n(&w->done, 1, __ATOMIC_SEQ_CST);
}

}  // namespace

TEST(ThreadLocalMemory, ThreadsOfThePlatformEachKeepTheirOwnValue)
{
    PULONG word = nullptr;
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &word), NO_ERROR);
    os2TlmSet(word, 0x1111);
    int stored = 0;
    // The number of entries must match the 2 that tlmWorker waits for.
    TlmWorker workers[2] = {{word, 0x2222, 0, &stored, 0}, {word, 0x3333, 0, &stored, 0}};
    for (TlmWorker &w : workers) {
        TID tid;
        ASSERT_EQ(DosCreateThread(&tid, tlmWorker, ULONG(&w), CREATE_READY | STACK_COMMITTED, 0x10000), NO_ERROR);
    }
    // The workers use variables on this test's stack, so it waits until both are done with them.
    // The bound turns a stuck worker into a failed check instead of a hang.
    for (int i = 0; i < 5000 && !(__atomic_load_n(&workers[0].done, __ATOMIC_SEQ_CST) &&
                                  __atomic_load_n(&workers[1].done, __ATOMIC_SEQ_CST));
         ++i)
        DosSleep(1);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(workers[0].seen, 0x2222u);
    EXPECT_EQ(workers[1].seen, 0x3333u);
    EXPECT_EQ(os2TlmGet(word), 0x1111u);
}

TEST(ThreadLocalMemory, LowestFreeWordsFirstAndChecks)
{
    PULONG a, b, c, d;
    // One word, two words, one word: with a at 0, b takes 1 and 2 and c takes 3.
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &a), NO_ERROR);
    ASSERT_EQ(DosAllocThreadLocalMemory(2, &b), NO_ERROR);
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &c), NO_ERROR);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 3);
    ASSERT_EQ(DosFreeThreadLocalMemory(b), NO_ERROR);
    // The freed pair at b is the lowest hole, so a single word goes to its first half.
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &d), NO_ERROR);
    EXPECT_EQ(d, b);
    EXPECT_EQ(DosFreeThreadLocalMemory(b), NO_ERROR);      // d, which is b
    EXPECT_EQ(DosFreeThreadLocalMemory(b), ULONG(ERROR_INVALID_PARAMETER));
    // An address at which no allocation begins is refused.
    EXPECT_EQ(DosFreeThreadLocalMemory(a + 100), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosAllocThreadLocalMemory(0, &d), ULONG(ERROR_INVALID_PARAMETER));
    // One request can be for 32 words at most, which is also the bound for the count below.
    EXPECT_EQ(DosAllocThreadLocalMemory(33, &d), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosAllocThreadLocalMemory(1, nullptr), ULONG(ERROR_INVALID_PARAMETER));
    // The words run out.
    std::vector<PULONG> taken;
    // Takes single words until none is left. The words a and c are still held, so fewer than 32
    // are free at this point.
    while (DosAllocThreadLocalMemory(1, &d) == NO_ERROR)
        taken.push_back(d);
    EXPECT_LE(taken.size(), 32u);
    EXPECT_EQ(DosAllocThreadLocalMemory(1, &d), ULONG(ERROR_NOT_ENOUGH_MEMORY));
    for (PULONG w : taken)
        EXPECT_EQ(DosFreeThreadLocalMemory(w), NO_ERROR);
    EXPECT_EQ(DosAllocThreadLocalMemory(1, &d), NO_ERROR);
    // With everything in taken given back, b is once more the lowest free word, because a and c
    // were never freed.
    EXPECT_EQ(d, b);
}

namespace {

// Keeps no note of its object, so a kill between the two calls leaves one granule allocated until
// the process ends. With 30 kills that is at most 30 granules, under 2 MiB.
APIRET allocAndFree(void *)
{
    PVOID p = nullptr;
    APIRET rc = DosAllocMem(&p, 0x10000, PAG_COMMIT | PAG_READ | PAG_WRITE);
    return rc != NO_ERROR ? rc : DosFreeMem(p);
}

}  // namespace

namespace {

// The address of the unnamed object that a fresh program allocates after
// every name of the rounds: the lowest free one when nothing is left over.
ULONG checkedAnonAddress()
{
    RESULTCODES rc{};
    std::string text = runProgram("mem_shared", "check", &rc);
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_EXIT)) << text;
    EXPECT_EQ(rc.codeResult, 0u) << "a name of the rounds is taken: " << text;
    // Comparing this address before and after a test shows leftovers: an object still in place
    // lower down pushes it up.
    return hexField(text, "anon");
}

// held is the note that the rounds keep of their objects, and giveTo is the process that the
// unnamed ones are given to.
struct ChurnSubject {
    ChurnHeld held;
    PID giveTo;
};

// Fits churnRound to the signature that the kill helper expects.
APIRET churnInThisProcess(void *arg)
{
    auto *s = static_cast<ChurnSubject *>(arg);
    return churnRound(&s->held, s->giveTo, nullptr);
}

// A thread may have died holding several references to one object, so each is freed until the
// platform refuses. An object that was freed just before the kill is refused at once. The notes
// are cleared at the end, so the next round starts without old addresses.
void freeChurnLeft(void *arg)
{
    auto *s = static_cast<ChurnSubject *>(arg);
    for (PVOID &p : s->held.named) {
        while (p && DosFreeMem(p) == NO_ERROR) {
        }
        p = nullptr;
    }
    while (s->held.anon && DosFreeMem(s->held.anon) == NO_ERROR) {
    }
    s->held.anon = nullptr;
}

}  // namespace

// This process's rounds are killed while another process runs the same
// calls on the same names; afterwards nothing of either is left.
TEST(SharedMemory, AThreadKilledInACallLeavesTheCallsWorking)
{
    // Taken before any kill, as the value to compare with at the end.
    ULONG fresh = checkedAnonAddress();
    {
        // The inner block ends this child's life before the final checks. Its rounds keep the same
        // names busy from another process while threads are killed here.
        Child other("mem_shared", "churn");
        ASSERT_NE(other.out.readUntil("ready").find("ready"), std::string::npos);
        ChurnSubject subject{{}, other.pid};
        expectCallsWorkAfterKills(churnInThisProcess, &subject, freeChurnLeft);
        // The other process runs its rounds without end, so it is killed as well, and whatever it
        // held at that moment has to be cleared too.
        kill(os2QueryHostPid(other.pid), SIGKILL);
        EXPECT_EQ(other.wait().codeTerminate, ULONG(TC_KILLPROCESS));
    }
    EXPECT_EQ(checkedAnonAddress(), fresh);
    EXPECT_TRUE(backingFiles().empty());
}

// Two processes run the rounds, giving their unnamed objects to each
// other, and are killed outright at random moments, again and again;
// afterwards a fresh program allocates every name and the lowest address,
// and no host file is left but that of the mailbox this test holds.
TEST(SharedMemory, ProcessesKilledAtRandomMomentsLeaveNothingBehind)
{
    ChurnMailbox *box = nullptr;
    ASSERT_EQ(DosAllocSharedMem(reinterpret_cast<PPVOID>(&box), CHURN_MAILBOX, 0x1000, PAG_COMMIT | kRW), NO_ERROR);
    // Taken after the mailbox was allocated: the mailbox occupies shared addresses itself and
    // stays until the end, so both measurements include it.
    ULONG fresh = checkedAnonAddress();
    std::unique_ptr<Child> workers[2];
    // An assertion inside a lambda leaves only the lambda. The failure is still recorded, and the
    // loop below stops on it.
    auto start = [&](int w) {
        workers[w] = std::make_unique<Child>("mem_shared", w ? "churn 1" : "churn 0");
        std::string text = workers[w]->out.readUntil("ready");
        ASSERT_NE(text.find("ready"), std::string::npos) << text;
    };
    auto killWorker = [&](int w) {
        // Waiting for the result after the signal makes sure the process is gone before a
        // successor with the same number starts.
        kill(os2QueryHostPid(workers[w]->pid), SIGKILL);
        RESULTCODES res = workers[w]->wait();
        EXPECT_EQ(res.codeTerminate, ULONG(TC_KILLPROCESS)) << workers[w]->out.readAll();
    };
    start(0);
    start(1);
    // The seed goes into the trace, so a failing run names the series of random choices it used.
    unsigned seed = unsigned(time(nullptr));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::minstd_rand random(seed);
    // The workers are killed in turn, so the survivor always has objects in common with the one
    // that died. The first failure ends the loop and keeps the state close to its cause.
    for (int round = 0; round < 24 && !HasFailure(); ++round) {
        int w = round % 2;
        // The kill lands a random number of calls into the worker's run, and
        // a random while after that call began.
        ULONG target = box->steps[w] + 1 + random() % 40;
        // Spins without sleeping, so that the kill comes close behind the step it waits for. With
        // 100 steps done and a remainder of 7 the target is 108. After 5 s the wait gives up and
        // the kill happens anyway.
        for (uint64_t until = monotonicUs() + 5000000; box->steps[w] < target && monotonicUs() < until;) {
        }
        // Up to 19999 turns, so that the kill falls at differing points inside a call. The counter
        // is volatile, or the compiler could drop the empty loop.
        for (volatile unsigned spin = random() % 20000; spin > 0; --spin) {
        }
        killWorker(w);
        // Replaces only the killed worker; the other one has been running all along.
        start(w);
    }
    // The second kill leaves no worker that could clear up after the first. What both held must
    // still be gone when the next program looks.
    killWorker(0);
    killWorker(1);
    EXPECT_EQ(checkedAnonAddress(), fresh);
    EXPECT_EQ(backingFiles().size(), 1u);
    EXPECT_EQ(DosFreeMem(box), NO_ERROR);
    EXPECT_TRUE(backingFiles().empty());
}

TEST(PrivateMemory, AThreadKilledInACallLeavesTheCallsWorking)
{
    // There is nothing to give back after a kill, so neither a subject nor a clean-up function is
    // passed.
    expectCallsWorkAfterKills(allocAndFree, nullptr);
}

namespace {

// The words the looping thread holds, given back after its kill: the kill
// may land between its two calls.
struct TlmSubject {
    PULONG words;
};

// The call writes the address straight into the note, so a kill right after it still leaves the
// words on record. The note is cleared only after the free.
APIRET allocAndFreeWords(void *arg)
{
    auto *s = static_cast<TlmSubject *>(arg);
    APIRET rc = DosAllocThreadLocalMemory(2, &s->words);
    if (rc == NO_ERROR)
        rc = DosFreeThreadLocalMemory(s->words);
    s->words = nullptr;
    return rc;
}

void freeLeftWords(void *arg)
{
    auto *s = static_cast<TlmSubject *>(arg);
    // The result is not checked: when the kill came after the free but before the note was
    // cleared, the words are already given back and the call refuses.
    if (s->words)
        DosFreeThreadLocalMemory(s->words);
    s->words = nullptr;
}

}  // namespace

TEST(ThreadLocalMemory, AThreadKilledInACallLeavesTheCallsWorking)
{
    // The same subject serves all the rounds, so freeLeftWords has to bring it back to null after
    // each kill.
    TlmSubject subject{nullptr};
    expectCallsWorkAfterKills(allocAndFreeWords, &subject, freeLeftWords);
}
