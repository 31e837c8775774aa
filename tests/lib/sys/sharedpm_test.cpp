// The shared process manager's area, lock and sub-allocator across real
// processes: a new area and its first records, block sizes and splits,
// frees that are refused, nested requests, requests after the exit
// clean-up, two processes at once, exhaustion, and holders that die
// inside the lock.
#include <os2/hostbridge.h>
#include <os2/thread.h>
#include <signal.h>
#include <unistd.h>

#include "../../platform/killed_in_call.h"
#include "corvx0_sharedpm.h"
#include "run_program.h"

using diag::number;

namespace {

constexpr unsigned long kEINVAL = 22, kEBUSY = 16;
// Every block has this core right in front of its payload. It is 8 bytes, so a block of 40 takes
// 48 bytes of the pool, and the sums in the tests below count it each time.
constexpr unsigned kCore = sizeof(SpmChunk);
// What a new area hands out before anyone asks: the socket table and the
// eight signal records, each with its core.
constexpr unsigned kFirstRecords = (65544 + kCore) + 8 * (96 + kCore);
// What each live process of the library holds: its record and its exit
// notice.
constexpr unsigned kPerProcess = (256 + kCore) + (24 + kCore);

// Refused calls return -1 or null and leave the reason here. Tests that repeat a refusal set it to
// 0 first, so that an EINVAL from an earlier call cannot pass for a new one.
int libErrno()
{
    return *_errno();
}

// Only for programs that are expected to end normally. Tests in which the start fails or the
// program panics use diag::run, as they judge the exit code themselves.
diag::ChildRun runCalls(const std::string &command, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::run("sharedpm_calls", command, env);
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    return r;
}

RESULTCODES waitForChild(PID pid)
{
    RESULTCODES result{};
    PID ended = 0;
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &result, &ended, pid), NO_ERROR);
    return result;
}

// The wait makes sure that the process has really ended before the caller goes on to use the lock.
// A failed assertion leaves only this function, so the calling test continues.
void killOutright(diag::PipedChild &child)
{
    ASSERT_EQ(kill(os2QueryHostPid(child.pid()), SIGKILL), 0);
    EXPECT_EQ(waitForChild(child.pid()).codeTerminate, ULONG(TC_KILLPROCESS));
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The lock held by the test itself, with the header at hand.
class Locked {
public:
    // The result is kept and not judged here. A test must check rc() before it touches the header,
    // as the pointer is null unless the lock call has set it.
    Locked() { rc_ = __libc_spmLock(&reg_, &hdr_); }
    // Unlocks only what was locked. Tests that declare a Locked therefore hold the area to the end
    // of their scope, and may use only the calls meant for a holder of the lock.
    ~Locked()
    {
        if (!rc_)
            EXPECT_EQ(__libc_spmUnlock(&reg_), 0);
    }
    // A copy would release the same hold a second time.
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    int rc() const { return rc_; }
    SpmHeader * operator->() const { return hdr_; }
    SpmHeader * hdr() const { return hdr_; }

private:
    // The lock and the unlock must get the same record, so it lives in the object for as long as
    // the lock is held.
    SpmRegRec reg_;
    SpmHeader * hdr_ = nullptr;
    int rc_;
};

// The inverse of handing out a block: steps back from the payload to its core. It checks nothing,
// so the pointer must be the start of a payload.
SpmChunk * chunkOf(void *pv)
{
    return reinterpret_cast<SpmChunk *>(static_cast<char *>(pv) - kCore);
}

// The payload bytes of an allocated block: up to the next chunk or the
// end of the area.
unsigned payloadSize(SpmHeader * hdr, void *pv)
{
    // The last chunk has no successor, so there the end of the area, header address plus cb, is
    // the limit. The result is the room the block really has: a request for 48 bytes that took a
    // chunk of 64 gives 64.
    char *end = chunkOf(pv)->pNext ? reinterpret_cast<char *>(chunkOf(pv)->pNext)
                                   : reinterpret_cast<char *>(hdr) + hdr->cb;
    return unsigned(end - static_cast<char *>(pv));
}

// The sum covers the payload bytes of the free chunks without their cores, which is how the
// header's cbFree counts as well. The caller must hold the lock while the list is walked.
unsigned freeChunks(SpmHeader * hdr, unsigned *pcbSum = nullptr)
{
    unsigned c = 0, cb = 0;
    for (auto *p = hdr->pPoolFreeHead; p; p = p->pNext, ++c)
        cb += p->cb;
    if (pcbSum)
        *pcbSum = cb;
    return c;
}

// Compares the address of the core, so a chunk that has merged into its left neighbour is no
// longer found, although its bytes are free.
bool isFree(SpmHeader * hdr, void *pv)
{
    for (auto *p = hdr->pPoolFreeHead; p; p = p->pNext)
        if (&p->core == chunkOf(pv))
            return true;
    return false;
}

}  // namespace

TEST(SharedProcessManager, AFreshAreaChecksCleanAndLogsItsDump)
{
    diag::ChildRun r = runCalls("check", {"LIBC_LOGGING=ALL"});
    EXPECT_EQ(number(r.out, "check"), 0u) << r.out;
    std::string log = diag::readFile(diag::logName(r.pid));
    EXPECT_TRUE(contains(log, "SPM Dump\n========")) << log;
    EXPECT_TRUE(contains(log, "spmCheck returns cErrors=0")) << log;
    for (const diag::LogLine &l : diag::reportLines(log))
        EXPECT_NE(l.type, "Asrt") << l.text;
}

TEST(SharedProcessManager, ANewAreaLiesAboveTheLineWithItsFirstRecords)
{
    diag::ChildRun r = runCalls("header");
    EXPECT_EQ(number(r.out, "lock"), 0u) << r.out;
    // The line is at 512 MB, address 0x20000000.
    EXPECT_GT(number(r.out, "area"), 0x1FFFFFFFu) << r.out;
    EXPECT_EQ(number(r.out, "version"), 0x10003u);
    EXPECT_EQ(number(r.out, "cb"), 0x200000u);
    // This test's process created the area; the program is the second.
    EXPECT_EQ(number(r.out, "cbFree"), 0x1FFEF8u - kFirstRecords - 2 * kPerProcess) << r.out;
    EXPECT_EQ(number(r.out, "cbProcess"), 256u);
    // The pool starts at offset 0x100 and the first core takes 8 bytes. A new pool in an area of
    // 0x200000 bytes thus has 0x200000 - 0x108 = 0x1FFEF8 bytes free; less 66384 for the first
    // records and 592 for two processes, that leaves the 2029912 checked above.
    EXPECT_EQ(number(r.out, "tcpip"), 0x108u) << "the first block of the pool";
    EXPECT_EQ(number(r.out, "cSockets"), 32768u);
    EXPECT_EQ(number(r.out, "cSigFree"), 8u);
    EXPECT_EQ(number(r.out, "cSigMaxActive"), 1024u);
    EXPECT_EQ(number(r.out, "hevNotify"), 1u);
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    // The printed creator is compared with the pid of this test and not with that of the program
    // that printed it, since the area existed before the program started.
    EXPECT_EQ(number(r.out, "creator"), pib->pib_ulpid);
    EXPECT_GE(number(r.out, "year"), 2000u);
    EXPECT_EQ(number(r.out, "reserved_nonzero"), 0u);
    EXPECT_EQ(number(r.out, "unlock"), 0u);
}

// Runs with OS2_VALIMIT=512 (CMakeLists.txt).
TEST(SharedProcessManager, ALimitOf512MBGivesALowArea)
{
    diag::ChildRun r = runCalls("header");
    EXPECT_LT(number(r.out, "area"), 0x20000000u) << r.out;
    EXPECT_EQ(number(r.out, "cb"), 0x80000u);
    // The same sum as for the large area, with 0x80000 - 0x108 = 0x7FEF8 as the start. The first
    // records cost the same in both.
    EXPECT_EQ(number(r.out, "cbFree"), 0x7FEF8u - kFirstRecords - 2 * kPerProcess) << r.out;
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
}

// The area is reserved and the pool commits what it hands out: a fresh
// area's middle takes no host room; a block there is committed whole.
TEST(SharedProcessManager, ThePoolCommitsThePagesOfTheBlocksItHandsOut)
{
    Locked hdr;
    ASSERT_EQ(hdr.rc(), 0);
    char *pMiddle = reinterpret_cast<char *>(hdr.hdr()) + hdr->cb / 2;
    ULONG cb = 4096, fl = 0;
    ASSERT_EQ(DosQueryMem(pMiddle, &cb, &fl), NO_ERROR);
    EXPECT_EQ(fl & PAG_COMMIT, 0u) << "the middle of a fresh area";
    constexpr ULONG kBlock = 0x40000;
    auto *pv = static_cast<char *>(__libc_spmAllocLocked(kBlock));
    ASSERT_NE(pv, nullptr);
    // DosQueryMem reads the length and writes back how much of the range has the same attributes,
    // so both variables must be set again before this second query.
    cb = kBlock;
    fl = 0;
    ASSERT_EQ(DosQueryMem(pv, &cb, &fl), NO_ERROR);
    EXPECT_NE(fl & PAG_COMMIT, 0u);
    EXPECT_EQ(cb, kBlock) << "the whole block";
    // Touches every byte, so a page that was not committed would fault here.
    memset(pv, 0x5A, kBlock);
    EXPECT_EQ(__libc_spmFreeLocked(pv), 0);
}

TEST(SharedProcessManager, BlockSizesAndSplits)
{
    Locked hdr;
    ASSERT_EQ(hdr.rc(), 0);
    // Sizes are rounded up to a multiple of 8 and are never below 16: 1 becomes 16, 17 becomes 24,
    // and 1000 is a multiple already and stays.
    struct {
        size_t cbAsked;
        unsigned cbGot;
    } const sizes[] = {{1, 16}, {7, 16}, {16, 16}, {17, 24}, {24, 24}, {25, 32}, {255, 256}, {1000, 1000}};
    for (const auto &c : sizes) {
        void *pv = __libc_spmAllocLocked(c.cbAsked);
        ASSERT_NE(pv, nullptr) << c.cbAsked;
        EXPECT_EQ(uintptr_t(pv) % 8, 0u);
        EXPECT_EQ(payloadSize(hdr.hdr(), pv), c.cbGot) << c.cbAsked;
        EXPECT_EQ(__libc_spmFreeLocked(pv), 0);
    }
    // Process records come from the top of the pool, the rest from the bottom.
    void *pvProcess = __libc_spmAllocLocked(256);
    // This is the nearest smaller size, 248, so the two requests show that the exact size of a
    // process record, 256, decides from which end a block comes.
    void *pvOther = __libc_spmAllocLocked(256 - 8);
    EXPECT_EQ(chunkOf(pvProcess)->pNext, chunkOf(__libc_spmSelf())) << "right below this process's record";
    EXPECT_EQ(chunkOf(__libc_spmSelf()), hdr->pPoolTail);
    EXPECT_LT(pvOther, pvProcess);

    // A free chunk of 64 bytes between two blocks: 48 bytes take it whole
    // (64 < 48 + 24), 40 bytes split it (64 >= 40 + 24).
    void *pvHole = __libc_spmAllocLocked(64);
    // Keeps the hole from merging with the free space behind it once it is freed; without it the
    // hole would not be a chunk of exactly 64 bytes.
    void *pvGuard = __libc_spmAllocLocked(16);
    ASSERT_EQ(__libc_spmFreeLocked(pvHole), 0);
    unsigned cbFree = hdr->cbFree;
    void *pvWhole = __libc_spmAllocLocked(48);
    EXPECT_EQ(pvWhole, pvHole);
    EXPECT_EQ(payloadSize(hdr.hdr(), pvWhole), 64u);
    EXPECT_EQ(hdr->cbFree, cbFree - 64);
    ASSERT_EQ(__libc_spmFreeLocked(pvWhole), 0);
    void *pvSplit = __libc_spmAllocLocked(40);
    EXPECT_EQ(pvSplit, pvHole);
    EXPECT_EQ(payloadSize(hdr.hdr(), pvSplit), 40u);
    // The hole of 64 becomes 40 for the block, 8 for a new core and 16 for the rest. The free
    // count therefore falls by 48, the block and the new core.
    EXPECT_EQ(hdr->cbFree, cbFree - 48);
    auto *pRest = reinterpret_cast<SpmFreeChunk *>(chunkOf(pvSplit)->pNext);
    EXPECT_EQ(pRest->cb, 16u);
    EXPECT_TRUE(isFree(hdr.hdr(), reinterpret_cast<char *>(pRest) + kCore));
    for (void *pv : {pvSplit, pvGuard, pvProcess, pvOther})
        EXPECT_EQ(__libc_spmFreeLocked(pv), 0);
}

TEST(SharedProcessManager, NeighboursFreedMergeIntoOneChunk)
{
    Locked hdr;
    ASSERT_EQ(hdr.rc(), 0);
    // Four blocks in a row, with the big free rest behind the last one. The order of the frees
    // below makes each kind of merge happen once.
    void *apv[4];
    for (void *&pv : apv)
        pv = __libc_spmAllocLocked(40);
    unsigned cChunks = freeChunks(hdr.hdr());
    // Left, then right of the free one, then the gap between two free ones.
    EXPECT_EQ(__libc_spmFreeLocked(apv[1]), 0);
    // Both neighbours are still in use, so this chunk stands alone and the count goes up by one.
    EXPECT_EQ(freeChunks(hdr.hdr()), cChunks + 1);
    EXPECT_EQ(__libc_spmFreeLocked(apv[0]), 0);
    EXPECT_EQ(freeChunks(hdr.hdr()), cChunks + 1) << "merged into its right neighbour";
    // Each block of 40 takes 48 with its core. Merged, they span 96 bytes, 88 of payload and one
    // core, so the second core has become payload.
    EXPECT_EQ(payloadSize(hdr.hdr(), apv[0]) + kCore, 0u + 48 + 48) << "one chunk over both";
    EXPECT_EQ(__libc_spmFreeLocked(apv[3]), 0) << "merges with the big free rest";
    // The last block closes the gap between two free chunks. Three pieces become one, and the
    // count drops back to where it started.
    EXPECT_EQ(__libc_spmFreeLocked(apv[2]), 0);
    EXPECT_EQ(freeChunks(hdr.hdr()), cChunks);
    unsigned cbSum;
    freeChunks(hdr.hdr(), &cbSum);
    // The counter in the header is kept by each allocation and free, and must still agree with a
    // fresh walk over the list.
    EXPECT_EQ(hdr->cbFree, cbSum);
}

TEST(SharedProcessManager, BadFreesAreRefusedAndLeaveThePoolUnchanged)
{
    Locked hdr;
    ASSERT_EQ(hdr.rc(), 0);
    void *pvLeft = __libc_spmAllocLocked(32);
    void *pvRight = __libc_spmAllocLocked(32);
    // Stays allocated throughout. It separates the freed pair from the free rest and also serves
    // as the live block for the misaligned and the inside cases.
    void *pvGuard = __libc_spmAllocLocked(32);
    ASSERT_EQ(__libc_spmFreeLocked(pvLeft), 0);
    ASSERT_EQ(__libc_spmFreeLocked(pvRight), 0) << "merges into its left neighbour";
    const unsigned cbFree = hdr->cbFree, cChunks = freeChunks(hdr.hdr());
    int onStack;
    struct {
        const char *what;
        void *pv;
    } const cases[] = {
        {"misaligned", static_cast<char *>(pvGuard) + 4},
        {"in the header", reinterpret_cast<char *>(hdr.hdr()) + 0x40},
        {"at the pool's first core", reinterpret_cast<char *>(hdr.hdr()) + 0x100},
        {"outside the area", &onStack},
        {"inside an allocated block", static_cast<char *>(pvGuard) + 8},
        {"a block freed before", pvLeft},
        {"a block that merged into its left neighbour", pvRight},
    };
    for (const auto &c : cases) {
        *_errno() = 0;
        // The return value, errno, the free bytes and the number of chunks are all compared for
        // each pointer, so a free that reports an error but still changes the pool is caught as
        // well.
        EXPECT_EQ(__libc_spmFreeLocked(c.pv), -1) << c.what;
        EXPECT_EQ(libErrno(), int(kEINVAL)) << c.what;
        EXPECT_EQ(hdr->cbFree, cbFree) << c.what;
        EXPECT_EQ(freeChunks(hdr.hdr()), cChunks) << c.what;
    }
    // Null is no error: the free succeeds and does nothing.
    EXPECT_EQ(__libc_spmFreeLocked(nullptr), 0);
    EXPECT_EQ(__libc_spmFreeLocked(pvGuard), 0);
}

TEST(SharedProcessManager, TheUnlockedFreeRefusesBadPointersBeforeLocking)
{
    void *pv = __libc_spmAlloc(24);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(__libc_spmAlloc(0), nullptr);
    EXPECT_EQ(__libc_spmFree(nullptr), 0);
    EXPECT_EQ(__libc_spmFree(static_cast<char *>(pv) + 1), -1);
    EXPECT_EQ(libErrno(), int(kEINVAL));
    EXPECT_EQ(__libc_spmFree(pv), 0);
    // Nothing else was allocated by this test in between, so the pointer still names the block
    // just freed, and the second free must notice that.
    EXPECT_EQ(__libc_spmFree(pv), -1);
    EXPECT_EQ(libErrno(), int(kEINVAL));
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
}

TEST(SharedProcessManager, ANestedRequestIsBusyAndTheOuterHoldStays)
{
    Locked outer;
    ASSERT_EQ(outer.rc(), 0);
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 1u) << "held inside must-complete";
    SpmRegRec reg;
    // A second lock by the holder is refused at once instead of being counted or waiting for
    // itself. This call returns the negative error directly, while the check below returns -1 and
    // sets errno.
    EXPECT_EQ(__libc_spmLock(&reg, nullptr), -int(kEBUSY));
    EXPECT_EQ(__libc_SpmCheck(0, 0), -1);
    EXPECT_EQ(libErrno(), int(kEBUSY));
    // The refused requests must leave this count as they found it, or the thread would stay in
    // must-complete after the outer unlock.
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 1u);
    // Still the holder: a block can be had, and the release succeeds.
    void *pv = __libc_spmAllocLocked(16);
    EXPECT_NE(pv, nullptr);
    EXPECT_EQ(__libc_spmFreeLocked(pv), 0);
}

TEST(SharedProcessManager, RequestsAfterTheExitCleanupAreRefused)
{
    diag::ChildRun r = runCalls("after-exit");
    // The same kind of request works before the clean-up, so the failures below are due to the
    // clean-up and not to a library that never started.
    EXPECT_EQ(number(r.out, "early_alloc"), 1u) << r.out;
    EXPECT_EQ(number(r.out, "early_free"), 0u);
    EXPECT_EQ(number(r.out, "exitlist"), 0u);
    EXPECT_EQ(number(r.out, "late_alloc"), 0u) << r.out;
    EXPECT_EQ(number(r.out, "late_errno"), kEINVAL);
    EXPECT_EQ(number(r.out, "late_check"), 0xFFFFFFFFu);
    EXPECT_EQ(number(r.out, "late_check_errno"), kEINVAL);
}

TEST(SharedProcessManager, TwoProcessesAllocateAndFreeAtOnce)
{
    diag::PipedChild first("sharedpm_calls", "churn 12345 300");
    // Started before any output of the first is awaited, so that both can work on the pool at the
    // same time.
    diag::PipedChild second("sharedpm_calls", "churn 987654 300");
    for (diag::PipedChild *child : {&first, &second}) {
        std::string out = child->readUntil("failed=");
        EXPECT_EQ(number(out, "bad_rounds"), 0u) << out;
        EXPECT_EQ(number(out, "failed"), 0u) << out;
        EXPECT_EQ(waitForChild(child->pid()).codeResult, 0u);
    }
    // Checked from here after both have ended, so it covers what the two left behind together.
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
}

TEST(SharedProcessManager, AnExhaustedPoolReclaimsTheEmbryoOfADeadProcess)
{
    // A process that has ended: its id is known and no longer exists.
    diag::ChildRun gone = runCalls("check");
    char tail[32];
    snprintf(tail, sizeof(tail), "exhaust %lu", (unsigned long)gone.pid);
    diag::ChildRun r = runCalls(tail, {"LIBC_LOGGING=-ALL+BACK_SPM"});
    EXPECT_EQ(number(r.out, "embryo"), 1u) << r.out;
    EXPECT_GT(number(r.out, "blocks"), 400u);
    EXPECT_EQ(number(r.out, "embryo_after"), 0u) << "reclaimed, though it was stamped just now";
    // A new area starts with eight free signal records, so 4 means that half of them were given
    // back to the pool.
    EXPECT_EQ(number(r.out, "cSigFree"), 4u) << "the second round trims the signal pool";
    EXPECT_EQ(number(r.out, "check"), 0u);
    std::string log = diag::readFile(diag::logName(r.pid));
    EXPECT_TRUE(contains(log, "SPM IS LOW ON MEMORY!!! cbFree=")) << log.substr(0, 4000);
    EXPECT_TRUE(contains(log, "SPM IS *STILL* LOW ON MEMORY!!!"));
    EXPECT_TRUE(contains(log, "Reaping embryo "));
    EXPECT_TRUE(contains(log, "SPM Dump"));
}

TEST(SharedProcessManager, AHolderKilledInsideTheLockIsSucceeded)
{
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
    diag::PipedChild holder("sharedpm_calls", "hold");
    std::string out = holder.readUntil("locked");
    ASSERT_TRUE(contains(out, "locked")) << out;
    killOutright(holder);

    // The first request after the death makes the successor and checks the
    // area; the next processes find that successor.
    diag::ChildRun r = runCalls("check", {"LIBC_LOGGING=-ALL+BACK_SPM"});
    EXPECT_EQ(number(r.out, "check"), 0u) << r.out;
    std::string log = diag::readFile(diag::logName(r.pid));
    // The process that takes the lock over writes this line to its own log. This test must
    // therefore make no library call that locks between the kill and that program's start, or the
    // takeover would happen here instead.
    EXPECT_TRUE(contains(log, "Took the lock over from a dead owner (generation 1)")) << log;
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
    void *pv = __libc_spmAlloc(100);
    EXPECT_NE(pv, nullptr);
    EXPECT_EQ(__libc_spmFree(pv), 0);
    EXPECT_EQ(number(runCalls("check").out, "check"), 0u);

    // A second death moves on to the next generation.
    diag::PipedChild again("sharedpm_calls", "hold");
    ASSERT_TRUE(contains(again.readUntil("locked"), "locked"));
    killOutright(again);
    // This time the test process itself is the first to ask after the death, so the takeover is
    // covered from a process that was already running as well.
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
    EXPECT_EQ(number(runCalls("check").out, "check"), 0u);
}

TEST(SharedProcessManager, GarbageLeftByAKilledHolderKeepsTheAreaRefused)
{
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
    diag::PipedChild holder("sharedpm_calls", "garbage");
    ASSERT_TRUE(contains(holder.readUntil("locked"), "locked"));
    killOutright(holder);

    // The first process after the death checks the area, reports and
    // refuses it; without a record it cannot even start.
    diag::ChildRun r = diag::run("sharedpm_calls", "check", {"LIBC_LOGGING=-ALL+BACK_SPM"});
    // The start fails before the command can run, so the exit code and the error text are checked
    // here, and not a printed key.
    EXPECT_EQ(r.result.codeResult, 255u) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "LIBC Error: Couldn't register process in shared memory!")) << r.err;
    std::string log = diag::readFile(diag::logName(r.pid));
    EXPECT_TRUE(contains(log, "SPM Dump")) << log;
    EXPECT_TRUE(contains(log, "Invalid size of free block")) << log;
    EXPECT_TRUE(contains(log, "The area is inconsistent after the death of a lock holder")) << log;
    // Everyone else is refused as well, for good.
    for (int i = 0; i < 2; ++i) {
        *_errno() = 0;
        // This process registered long before the damage and is refused all the same. The loop
        // asks twice to show that the first refusal does not clear the state.
        EXPECT_EQ(__libc_SpmCheck(0, 0), -1);
        EXPECT_EQ(libErrno(), int(kEINVAL));
        EXPECT_EQ(__libc_spmAlloc(16), nullptr);
    }
    // A later newcomer fails in the same way, although the first one has already checked and
    // reported the area.
    EXPECT_EQ(diag::run("sharedpm_calls", "check", {}).result.codeResult, 255u);
}

TEST(SharedProcessManager, AFaultInsideTheLockEndsThroughThePanic)
{
    diag::ChildRun r = diag::run("sharedpm_calls", "fault", {"LIBC_LOGGING=-ALL+BACK_SPM"});
    EXPECT_EQ(r.result.codeResult, 127u) << r.out << r.err;
    // The program would print this if it ran on past the fault, so its absence shows that the
    // exception did not return to the code that held the lock.
    EXPECT_FALSE(contains(r.out, "survived"));
    EXPECT_TRUE(contains(r.err, "SPM Exception 0xc0000005 (0x1,0x0,0x0,0x0) - Owner of the mutex")) << r.err;
    std::string log = diag::readFile(diag::logName(r.pid));
    EXPECT_TRUE(contains(log, "SPM Exception! Access violation. Read access. Address=0 (info[1]).")) << log;
    EXPECT_TRUE(contains(log, "SPM Exception! ds=")) << log;
    EXPECT_TRUE(contains(log, "SPM Exception! Owner of the mutex!")) << log;
    EXPECT_TRUE(contains(log, "SPM Dump")) << log;
    // The panic ended the holder inside the lock: its successor serves.
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
}

TEST(SharedProcessManager, ProcessesKilledAtAnyPointLeaveTheAreaSoundOrRefused)
{
    unsigned cSound = 0;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        diag::PipedChild looper("sharedpm_calls", "loop");
        // A different point of its work each time: after 1 to 12 reports.
        char marker[32];
        // The number is printed in hex with eight digits, from round=00000000 in the first pass to
        // round=0000000b in the last.
        snprintf(marker, sizeof(marker), "round=%08x", i);
        std::string out = looper.readUntil(marker);
        ASSERT_TRUE(contains(out, marker)) << out;
        killOutright(looper);
        *_errno() = 0;
        int rc = __libc_SpmCheck(0, 0);
        // Both outcomes are allowed, since the kill can land in the middle of a change to the
        // pool. After a refusal the area stays unusable, so further passes would have nothing to
        // test.
        if (rc == -1) {
            // Killed inside a pool operation: refused for good, never used.
            EXPECT_EQ(libErrno(), int(kEINVAL));
            EXPECT_EQ(__libc_spmAlloc(16), nullptr);
            break;
        }
        EXPECT_EQ(rc, 0);
        ++cSound;
        // A clean check alone would not show that the pool still works, so a block is also taken
        // and given back.
        void *pv = __libc_spmAlloc(64);
        EXPECT_NE(pv, nullptr);
        EXPECT_EQ(__libc_spmFree(pv), 0);
    }
    // Guards against a run in which the very first kill already spoils the area, as the loop would
    // then end without having tested a recovery.
    EXPECT_GT(cSound, 0u);
}

namespace {

// One round that passes through the lock three times. The block is freed even when the check
// reports errors, so a bad round does not leave it behind, and either failure gives the same error
// code.
APIRET allocCheckFree(void *)
{
    void *pv = __libc_spmAlloc(40);
    if (!pv)
        return ERROR_NOT_ENOUGH_MEMORY;
    int cErrors = __libc_SpmCheck(0, 0);
    int rc = __libc_spmFree(pv);
    return cErrors || rc ? ERROR_INVALID_PARAMETER : NO_ERROR;
}

}  // namespace

TEST(SharedProcessManager, ThreadsKilledInTheMiddleOfCallsLeaveTheLockUsable)
{
    // Runs once undisturbed, so that a failure after the kills cannot come from a call that never
    // worked.
    ASSERT_EQ(allocCheckFree(nullptr), NO_ERROR);
    os2test::expectCallsWorkAfterKills(allocCheckFree, nullptr);
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
}
