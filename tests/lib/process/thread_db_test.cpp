// The thread database in real threads: blocks made on first use, the
// static block and its reuse, reused thread ids and zombies, lookups,
// enumeration, termination callbacks, and many threads that come and go.
#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "corvx0_process.h"

using namespace corvx0test;

namespace {

// The block of the calling thread: its address is that of its errno.
void *currentBlock()
{
    // The test relies on errno lying at the start of the block, so two threads share a block
    // exactly when these addresses are equal. The call also makes the block if the thread has none
    // yet.
    return _errno();
}

// Answering 0 keeps the walk going, so the counter ends at the number of blocks visited.
int countLive(void *, void *pv)
{
    ++*static_cast<int *>(pv);
    return 0;
}

// Makes no block for the calling thread, so a thread that has none can count without changing the
// result.
int liveBlocks()
{
    int c = 0;
    EXPECT_EQ(__libc_threadEnum(countLive, &c), 0);
    return c;
}

// A thread that makes its block and stays until told to go.
class Resident {
public:
    // Returns once the thread has stored its block and id. Both are plain fields: they are written
    // before ready_ becomes 1 and not changed afterwards, so the accessors need no lock.
    Resident()
        : thread_([this] {
              block_ = currentBlock();
              tid_ = _gettid();
              ready_ = 1;
              while (!leave_.load())
                  DosSleep(1);
          })
    {
        EXPECT_TRUE(eventually([this] { return ready_.load() == 1; }));
    }
    // leave_ must be set before the join, because the thread loops until it sees it and the join
    // would otherwise not return.
    ~Resident()
    {
        leave_ = 1;
        thread_.join();
    }
    void *block() const { return block_; }
    unsigned tid() const { return tid_; }

private:
    std::atomic<int> ready_{0}, leave_{0};
    void *block_ = nullptr;
    unsigned tid_ = 0;
    // Declared last so that the flags and fields above are initialised before the thread starts to
    // use them.
    Os2Thread thread_;
};

}  // namespace

TEST(ThreadDb, ErrnoIsThePerThreadBlock)
{
    void *mine = currentBlock();
    *_errno() = 1234;
    // The variables are captured by reference and read only after the join, so they need no lock.
    void *other = nullptr;
    int otherErrno = -1;
    Os2Thread t([&] {
        other = currentBlock();
        otherErrno = *_errno();
        *_errno() = 99;
    });
    t.join();
    EXPECT_NE(other, mine);
    // A new block starts with errno 0; the 1234 set by the first thread is not carried over.
    EXPECT_EQ(otherErrno, 0);
    EXPECT_EQ(*_errno(), 1234);
    // The slow lookup must find the block that _errno() already gave this thread, not make a
    // second one.
    EXPECT_EQ(__libc_threadCurrentSlow(), mine);
}

// Takes it that the calling thread holds the static block. A second thread must then get another
// one, and once the static block is released, the next thread to ask for a block gets it.
TEST(ThreadDb, StaticBlockIsReusedOnceFreed)
{
    void *first = currentBlock();
    void *second = nullptr;
    Os2Thread([&] { second = currentBlock(); }).join();
    ASSERT_NE(second, first);

    // Drop the first thread's block: one reference from the lookup, one
    // of its own.
    ASSERT_EQ(__libc_threadLookup(_gettid()), first);
    __libc_threadDereference(first);
    __libc_threadDereference(first);
    // With both references gone the thread has no block, and a lookup by id does not make one.
    EXPECT_EQ(__libc_threadLookup(_gettid()), nullptr);

    void *third = nullptr;
    Os2Thread([&] { third = currentBlock(); }).join();
    EXPECT_EQ(third, first);
    // The third thread has ended, but nobody dropped its block's own reference, so the static
    // block is still taken and this thread gets a different one.
    void *again = currentBlock();
    EXPECT_NE(again, first);
    EXPECT_EQ(__libc_threadLookup(_gettid()), again);
    // Drops the lookup's reference only; the thread's own stays, so its new block lives on.
    __libc_threadDereference(again);
}

// A block outlives its thread until its own reference is dropped. Here the first thread's block is
// still there, with an extra reference, when a second thread arrives with the same id.
TEST(ThreadDb, ReusedThreadIdTurnsTheOldBlockIntoAZombie)
{
    unsigned tidA = 0;
    void *blockA = nullptr;
    Os2Thread([&] {
        blockA = currentBlock();
        tidA = _gettid();
    }).join();
    // Keep a reference to the ended thread's block.
    ASSERT_EQ(__libc_threadLookup(tidA), blockA);

    unsigned tidB = 0;
    void *blockB = nullptr;
    Os2Thread([&] {
        tidB = _gettid();
        blockB = currentBlock();
    }).join();
    // The rest holds only if the id is reused, which the system decides, so any other outcome
    // skips the test.
    if (tidB != tidA)
        GTEST_SKIP() << "the system did not hand out thread id " << tidA << " again";
    ASSERT_NE(blockB, blockA);
    // With two blocks made under one id, the lookup must give the newer one, which belongs to the
    // thread that used the id last.
    EXPECT_EQ(__libc_threadLookup(tidA), blockB);
    __libc_threadDereference(blockB);

    int withTid = 0;
    auto countTid = [](void *pThrd, void *pv) {
        // The pair carries the id to look for and a pointer to the counter, since the callback has
        // a single user argument.
        auto *p = static_cast<std::pair<unsigned, int *> *>(pv);
        // tid is the fifth 32-bit word of the block.
        if (static_cast<unsigned *>(pThrd)[4] == p->first)
            ++*p->second;
        return 0;
    };
    std::pair<unsigned, int *> arg{tidA, &withTid};
    EXPECT_EQ(__libc_threadEnum(countTid, &arg), 0);
    // Two blocks were made under this id, yet one shows it in the walk: the zombie no longer
    // counts under its old id.
    EXPECT_EQ(withTid, 1);

    // The zombie goes with its last reference.
    __libc_threadDereference(blockA);
    // Two calls because two references are left: the one from the lookup above, and the block's
    // own, which its ended thread never dropped.
    __libc_threadDereference(blockA);
    // Removing the zombie must leave the live block with the same id in place.
    EXPECT_EQ(__libc_threadLookup(tidA), blockB);
    __libc_threadDereference(blockB);
}

TEST(ThreadDb, LookupTwoKeepsTheLastRememberedBlock)
{
    Resident r1, r2;
    struct Walk {
        std::vector<void *> seen;
    } walk;
    // Answer 1 remembers the current block and goes on, and -1 stops. The size is taken after the
    // push, so calls one and two give 1 and the third gives -1. The block remembered last is
    // therefore seen[1], not the one at which the walk stopped.
    auto rememberTwoThenStop = [](void *pCur, void *pBest, void *pv) {
        auto *w = static_cast<Walk *>(pv);
        w->seen.push_back(pCur);
        return w->seen.size() <= 2 ? 1 : -1;
    };
    void *chosen = __libc_threadLookup2(rememberTwoThenStop, &walk);
    ASSERT_GE(walk.seen.size(), 3u);
    EXPECT_EQ(chosen, walk.seen[1]);
    // The lookup added a reference: dropping it leaves the block alive.
    __libc_threadDereference(chosen);
    std::set<void *> live;
    // The set is only searched for the chosen address; the block itself is not read, so the check
    // would hold no danger even if it had gone.
    auto collect = [](void *pThrd, void *pv) {
        static_cast<std::set<void *> *>(pv)->insert(pThrd);
        return 0;
    };
    __libc_threadEnum(collect, &live);
    EXPECT_TRUE(live.count(chosen));

    // 2 takes the block at once; other answers stop the walk.
    auto takeFirst = [](void *pCur, void *, void *) { return 2; };
    // A block taken with 2 carries a reference like one chosen with 1, so it has to be dropped as
    // well.
    void *first = __libc_threadLookup2(takeFirst, nullptr);
    EXPECT_NE(first, nullptr);
    __libc_threadDereference(first);
    auto badAnswer = [](void *, void *, void *) { return 7; };
    // An unknown answer gives no block, so there is no reference to drop.
    EXPECT_EQ(__libc_threadLookup2(badAnswer, nullptr), nullptr);
}

TEST(ThreadDb, LookupFindsLiveThreadsOnly)
{
    Resident r;
    EXPECT_EQ(__libc_threadLookup(r.tid()), r.block());
    __libc_threadDereference(r.block());
    // An id for which no block was made gives NULL.
    EXPECT_EQ(__libc_threadLookup(4000), nullptr);
}

TEST(ThreadDb, EnumStopsOnMinusOneAndOnBadAnswers)
{
    Resident r1, r2;
    // With at least three blocks to visit, the single calls counted below show that the answer
    // ended the walk and not the end of the list.
    EXPECT_GE(liveBlocks(), 3);
    int calls = 0;
    auto stop = [](void *, void *pv) {
        ++*static_cast<int *>(pv);
        return -1;
    };
    EXPECT_EQ(__libc_threadEnum(stop, &calls), -1);
    EXPECT_EQ(calls, 1);
    calls = 0;
    auto bad = [](void *, void *pv) {
        ++*static_cast<int *>(pv);
        return 3;
    };
    // The callback's odd answer comes back unchanged as the result of the walk.
    EXPECT_EQ(__libc_threadEnum(bad, &calls), 3);
    EXPECT_EQ(calls, 1);
}

TEST(ThreadDb, ManyThreadsStartAndEnd)
{
    // Makes this thread's block before the count is taken, so that it is part of the baseline.
    currentBlock();
    const int before = liveBlocks();
    std::atomic<int> failures{0}, stop{0};
    // The main thread walks the database while the others come and go.
    Os2Thread walker([&] {
        while (!stop.load()) {
            // The blocks in the baseline stay throughout, so a walk may count more than that while
            // threads run, but a lower count means it lost its way in a changing list.
            if (liveBlocks() < before)
                failures++;
            DosSleep(0);
        }
    });
    // 10 waves of 20 make 200 threads in all, each wave's thread objects being destroyed before
    // the next wave starts.
    const int waves = 10, perWave = 20;
    for (int w = 0; w < waves; ++w) {
        std::vector<std::unique_ptr<Os2Thread>> threads;
        for (int i = 0; i < perWave; ++i)
            threads.push_back(std::make_unique<Os2Thread>([&] {
                // The thread stores its own id in errno and reads it back after a sleep; if
                // another thread shared the block, the ids would clash.
                void *mine = currentBlock();
                *_errno() = int(_gettid());
                DosSleep(1);
                if (__libc_threadLookup(_gettid()) != mine || *_errno() != int(_gettid()))
                    failures++;
                __libc_threadDereference(mine);  // the lookup's reference
                // Must be the last use of the block: reading errno after this would make a new one
                // and upset the final count.
                __libc_threadDereference(mine);  // the thread's own: it ends
            }));
    }
    stop = 1;
    walker.join();
    EXPECT_EQ(failures.load(), 0);
    // Every block of the ended threads is gone (the walker never made one).
    EXPECT_EQ(liveBlocks(), before);
}

TEST(ThreadDb, TerminationCallbacksRunInRegistrationOrder)
{
    // Static, so that the callbacks can reach it without a capture; a lambda with captures would
    // not convert to a plain function pointer.
    static std::vector<std::pair<TermRec *, unsigned>> calls;
    calls.clear();
    auto record = [](TermRec *r, unsigned f) { calls.push_back({r, f}); };
    // The records are linked into the library's list through pNext and stay registered, so they
    // must outlive the test. The refused ones below can live on the stack.
    static TermRec r1{nullptr, 0, record}, r2{nullptr, 0, record}, r3{nullptr, 0, record};
    static TermRec late{nullptr, 0, record};
    static TermRec registrar{nullptr, 0, [](TermRec *r, unsigned f) {
                                 calls.push_back({r, f});
                                 // On later walks late may be offered again; registering the last
                                 // record a second time is refused, so it is not called twice.
                                 if (!late.pNext && late.pfnCallback && calls.size() < 10)
                                     __libc_ThreadRegisterTermCallback(&late);
                             }};

    *_errno() = 0;
    EXPECT_EQ(__libc_ThreadRegisterTermCallback(nullptr), -1);
    EXPECT_EQ(*_errno(), kEINVAL);
    TermRec flagged{nullptr, 1, record};
    EXPECT_EQ(__libc_ThreadRegisterTermCallback(&flagged), -1);
    EXPECT_EQ(*_errno(), kEINVAL);
    TermRec noCallback{nullptr, 0, nullptr};
    EXPECT_EQ(__libc_ThreadRegisterTermCallback(&noCallback), -1);
    EXPECT_EQ(*_errno(), kEINVAL);

    ASSERT_EQ(__libc_ThreadRegisterTermCallback(&r1), 0);
    ASSERT_EQ(__libc_ThreadRegisterTermCallback(&r2), 0);
    ASSERT_EQ(__libc_ThreadRegisterTermCallback(&r3), 0);
    *_errno() = 0;
    // The two repeats fail differently: r3, registered last, gives EEXIST, while r1, with others
    // registered after it, gives EINVAL.
    EXPECT_EQ(__libc_ThreadRegisterTermCallback(&r3), -1);
    EXPECT_EQ(*_errno(), kEEXIST);
    EXPECT_EQ(__libc_ThreadRegisterTermCallback(&r1), -1);
    EXPECT_EQ(*_errno(), kEINVAL);

    // The argument reaches each callback unchanged as its flags.
    __libc_threadTermination(5);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(&r1, 5u));
    EXPECT_EQ(calls[1], std::make_pair(&r2, 5u));
    EXPECT_EQ(calls[2], std::make_pair(&r3, 5u));

    // A record registered during a walk waits for the next one.
    ASSERT_EQ(__libc_ThreadRegisterTermCallback(&registrar), 0);
    calls.clear();
    __libc_threadTermination(0);
    // r1, r2, r3 and registrar make four calls; late joins the list during this walk and makes the
    // next one five.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].first, &registrar);
    calls.clear();
    __libc_threadTermination(0);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].first, &late);
}

TEST(ThreadDb, ThreadIdAccessorsAndThreadStore)
{
    // Compares addresses: the function must point at the id in the system's own thread block, not
    // at a copy.
    EXPECT_EQ(__threadid(), &os2CurrentTib()->tib_ptib2->tib2_ultid);
    EXPECT_EQ(_gettid(), os2CurrentTid());
    void **mine = _threadstore();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(_threadstore(), mine);
    void **other = nullptr;
    unsigned otherTid = 0, otherId = 0;
    Os2Thread([&] {
        other = _threadstore();
        otherTid = _gettid();
        otherId = *__threadid();
    }).join();
    EXPECT_NE(other, mine);
    EXPECT_NE(otherTid, _gettid());
    EXPECT_EQ(otherId, otherTid);
}

TEST(ThreadDb, BlockFieldsAsTheLibrarySeesThem)
{
    // Runs in a child process, whose first thread has id 1 and a database untouched by the other
    // tests.
    ChildRun r = runProgram("thread_block", "");
    EXPECT_EQ(os2test::field(r.out, "errno_is_block"), "1") << r.out << r.err;
    EXPECT_EQ(os2test::field(r.out, "tid"), "1") << r.out;
    EXPECT_EQ(os2test::field(r.out, "mask_inherited"), "1") << r.out;
    EXPECT_EQ(os2test::field(r.out, "new_block"), "1") << r.out;
    EXPECT_EQ(os2test::field(r.out, "threadstore"), "1") << r.out;
    EXPECT_EQ(os2test::field(r.out, "no_parent_mask"), "1") << r.out;
    EXPECT_EQ(r.result.codeResult, 0u);
}

TEST(ThreadDb, EnteringABlockTwiceIsFatal)
{
    // The failed assertion ends the process, so this has to happen in a child.
    ChildRun r = runProgram("thread_block", "use-twice");
    EXPECT_EQ(r.out.find("entered twice"), std::string::npos) << r.out;
    // A block may be entered only while it is unlinked and has no thread id, and the second entry
    // breaks that.
    os2test::expectAborted(r, "Assertion failed: !pThrd->pNext && !pThrd->tid, file ");
}
