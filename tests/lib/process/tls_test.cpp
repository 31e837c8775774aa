// Thread-local storage in real threads: the 128 indexes, bad indexes,
// destructors at the end of threads of _beginthread (returning or calling
// _endthread), and an index freed and allocated again, which reads NULL
// in every thread.
#include <atomic>
#include <set>
#include <vector>

#include "corvx0_process.h"

using namespace corvx0test;

extern "C" {
int __libc_TLSAlloc(void);
int __libc_TLSFree(int);
void *__libc_TLSGet(int);
int __libc_TLSSet(int, void *);
typedef void (*TlsDestructor)(void *, int, unsigned);
int __libc_TLSDestructor(int, TlsDestructor, unsigned);
TlsDestructor __libc_TLSGetDestructor(int, unsigned *);
int _beginthread(void (*)(void *), void *, unsigned, void *);
void _endthread(void);
}

namespace {

constexpr int kENOMEM = 12;
constexpr int kMax = 128;

// Returns a reference so that tests can clear errno as well as read it. It is the calling thread's
// own.
int &libErrno()
{
    return *_errno();
}

// Waits for a thread's end; a thread that has ended already is no longer
// known by its id.
void waitForEnd(int tid)
{
    // DosWaitThread takes the id by pointer and writes to it, hence the local copy.
    TID t = TID(tid);
    APIRET rc = DosWaitThread(&t, DCWW_WAIT);
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
}

// Runs fn(arg) on a thread of _beginthread and waits for its end.
void runThread(void (*fn)(void *), void *arg)
{
    int tid = _beginthread(fn, nullptr, 0, arg);
    // Rejects -1 for a failed start, and 1, the id of the process's first thread. A failure leaves
    // only this helper, without waiting, and the calling test goes on.
    ASSERT_GT(tid, 1);
    waitForEnd(tid);
}

struct Call {
    void *value;
    int index;
    unsigned flags;
    // What the slot reads while the destructor runs, to tell whether it was cleared beforehand.
    void *slotDuringCall;
};
// Has no lock: the ending thread fills it, and tests read it only after waiting for that thread.
// Tests that count calls clear it first.
std::vector<Call> gCalls;

void recordingDestructor(void *value, int index, unsigned flags)
{
    gCalls.push_back({value, index, flags, __libc_TLSGet(index)});
}

// Every index there is, allocated; freed again at the end of the scope.
class AllIndexes {
public:
    AllIndexes()
    {
        // Takes indexes until the library refuses one, so the loop needs no knowledge of the
        // limit.
        for (int i; (i = __libc_TLSAlloc()) >= 0;)
            taken_.push_back(i);
        // Read straight after the failed call, before another library call can change it.
        lastErrno_ = libErrno();
    }
    // Indexes belong to the whole process, and other tests expect the low ones to be free, so they
    // must be given back.
    ~AllIndexes()
    {
        for (int i : taken_)
            __libc_TLSFree(i);
    }
    const std::vector<int> &taken() const { return taken_; }
    int lastErrno() const { return lastErrno_; }

private:
    std::vector<int> taken_;
    int lastErrno_;
};

}  // namespace

TEST(ThreadLocalStorage, Allocates128IndexesAndThenFailsWithENOMEM)
{
    AllIndexes all;
    EXPECT_EQ(all.taken().size(), size_t(kMax)) << "nothing else of the process holds an index";
    EXPECT_EQ(all.lastErrno(), kENOMEM);
    std::set<int> distinct(all.taken().begin(), all.taken().end());
    EXPECT_EQ(distinct.size(), all.taken().size());
    EXPECT_EQ(*distinct.begin(), 0);
    // 128 distinct values with lowest 0 and highest 127 mean that each index in that range was
    // handed out once.
    EXPECT_EQ(*distinct.rbegin(), kMax - 1);

    // One free makes room for exactly one more, at the freed index.
    ASSERT_EQ(__libc_TLSFree(37), 0);
    // Taking 37 again also keeps the list in all correct, so its destructor frees an index that is
    // really allocated.
    EXPECT_EQ(__libc_TLSAlloc(), 37);
    libErrno() = 0;
    EXPECT_EQ(__libc_TLSAlloc(), -1);
    EXPECT_EQ(libErrno(), kENOMEM);
}

TEST(ThreadLocalStorage, BadIndexesAndFlagsAreRefusedWithEINVAL)
{
    int i = __libc_TLSAlloc();
    ASSERT_GE(i, 0);
    int never = i + 1;  // the lowest free index is always the next one here
    // Below the range, the first two past its end, one in range but not allocated (1 if i is 0),
    // and the largest int.
    for (int bad : {-1, kMax, kMax + 1, never, 0x7fffffff}) {
        // Cleared before each call, so that EINVAL must come from that call. For the getters errno
        // is also what tells a bad index from an empty slot, as both give NULL.
        libErrno() = 0;
        EXPECT_EQ(__libc_TLSGet(bad), nullptr) << bad;
        EXPECT_EQ(libErrno(), kEINVAL) << bad;
        libErrno() = 0;
        EXPECT_EQ(__libc_TLSSet(bad, &i), -1) << bad;
        EXPECT_EQ(libErrno(), kEINVAL) << bad;
        libErrno() = 0;
        EXPECT_EQ(__libc_TLSFree(bad), -1) << bad;
        EXPECT_EQ(libErrno(), kEINVAL) << bad;
        libErrno() = 0;
        EXPECT_EQ(__libc_TLSDestructor(bad, recordingDestructor, 0), -1) << bad;
        EXPECT_EQ(libErrno(), kEINVAL) << bad;
        libErrno() = 0;
        EXPECT_EQ(__libc_TLSGetDestructor(bad, nullptr), nullptr) << bad;
        EXPECT_EQ(libErrno(), kEINVAL) << bad;
    }
    libErrno() = 0;
    // The index is good here; the nonzero flags alone cause the refusal.
    EXPECT_EQ(__libc_TLSDestructor(i, recordingDestructor, 1), -1);
    EXPECT_EQ(libErrno(), kEINVAL);
    EXPECT_EQ(__libc_TLSGetDestructor(i, nullptr), nullptr) << "the refused call set nothing";

    ASSERT_EQ(__libc_TLSDestructor(i, recordingDestructor, 0), 0);
    // Starts at a value the library would not store, so reading 0 shows that the call filled it
    // in.
    unsigned flags = 0xdead;
    EXPECT_EQ(__libc_TLSGetDestructor(i, &flags), recordingDestructor);
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(__libc_TLSFree(i), 0);
    libErrno() = 0;
    EXPECT_EQ(__libc_TLSFree(i), -1) << "freed twice";
    EXPECT_EQ(libErrno(), kEINVAL);
}

namespace {

// The three indexes to fill, and whether the thread ends by _endthread or by returning.
struct Slots {
    int a, b, undone;
    bool viaEndthread;
};

void setSlots(void *pv)
{
    auto *s = static_cast<Slots *>(pv);
    // Each slot gets a different value, so a destructor that is handed another slot's value shows
    // up.
    __libc_TLSSet(s->a, reinterpret_cast<void *>(0x1111));
    __libc_TLSSet(s->b, reinterpret_cast<void *>(0x2222));
    __libc_TLSSet(s->undone, reinterpret_cast<void *>(0x3333));
    if (s->viaEndthread)
        _endthread();
}

}  // namespace

TEST(ThreadLocalStorage, DestructorsOfTwoSlotsRunAtThreadEndWithTheirOwnValues)
{
    // Both ways of ending a thread must run the destructors alike.
    for (bool viaEndthread : {false, true}) {
        gCalls.clear();
        std::vector<int> filler;
        // Slots 3 and 40, as a program that allocated many would have.
        for (int i = 0; i <= 40; ++i)
            filler.push_back(__libc_TLSAlloc());
        ASSERT_EQ(filler[3], 3);
        ASSERT_EQ(filler[40], 40);
        ASSERT_EQ(__libc_TLSDestructor(3, recordingDestructor, 0), 0);
        ASSERT_EQ(__libc_TLSDestructor(40, recordingDestructor, 0), 0);
        // A destructor set to NULL again is not called.
        ASSERT_EQ(__libc_TLSDestructor(7, recordingDestructor, 0), 0);
        ASSERT_EQ(__libc_TLSDestructor(7, nullptr, 0), 0);

        Slots s{3, 40, 7, viaEndthread};
        runThread(setSlots, &s);
        // Two calls, not three: slot 7 holds 0x3333 in that thread, but its destructor was taken
        // away.
        ASSERT_EQ(gCalls.size(), 2u) << "via _endthread: " << viaEndthread;
        // The destructors run in order of index, here 3 before 40.
        EXPECT_EQ(gCalls[0].index, 3);
        EXPECT_EQ(gCalls[0].value, reinterpret_cast<void *>(0x1111));
        EXPECT_EQ(gCalls[1].index, 40);
        EXPECT_EQ(gCalls[1].value, reinterpret_cast<void *>(0x2222));
        for (const Call &c : gCalls) {
            EXPECT_EQ(c.flags, 0u);
            EXPECT_EQ(c.slotDuringCall, nullptr) << "the slot is cleared before its destructor runs";
        }
        // The second pass expects to get indexes 3 and 40 again, so all of them must be free by
        // then.
        for (int i : filler)
            ASSERT_EQ(__libc_TLSFree(i), 0);
    }
}

namespace {

// Shared by the test and its thread, which take turns through stage: 1 the thread has stored its
// old value, 2 the index has changed owner, 3 the thread has read it again.
struct Resident {
    std::atomic<int> stage{0};
    // Not atomic, as it is set before the thread starts and only read after that.
    int index = -1;
    // Starts at -1 so that a thread that never got to its read is not taken for one that read
    // NULL.
    std::atomic<intptr_t> seenAfterRealloc{-1};
};

void residentThread(void *pv)
{
    auto *r = static_cast<Resident *>(pv);
    __libc_TLSSet(r->index, reinterpret_cast<void *>(0xbad));
    r->stage = 1;
    while (r->stage.load() != 2)
        DosSleep(1);
    // Stored before stage becomes 3, so the test finds the result ready when it sees that stage.
    r->seenAfterRealloc = reinterpret_cast<intptr_t>(__libc_TLSGet(r->index));
    r->stage = 3;
}

}  // namespace

TEST(ThreadLocalStorage, AnIndexFreedAndAllocatedAgainReadsNullInEveryThread)
{
    gCalls.clear();
    Resident r;
    r.index = __libc_TLSAlloc();
    ASSERT_GE(r.index, 0);
    ASSERT_EQ(__libc_TLSSet(r.index, reinterpret_cast<void *>(0xbad)), 0);
    int tid = _beginthread(residentThread, nullptr, 0, &r);
    ASSERT_GT(tid, 1);
    ASSERT_TRUE(eventually([&] { return r.stage.load() == 1; }));

    // The old owner goes without clearing its values; a new owner gets the
    // same index.
    ASSERT_EQ(__libc_TLSFree(r.index), 0);
    // Getting the same index back is the point of the test: only then could the values stored
    // under the old owner show through.
    ASSERT_EQ(__libc_TLSAlloc(), r.index);
    EXPECT_EQ(__libc_TLSGet(r.index), nullptr) << "this thread";
    // Set while the other thread still runs and before it may go on, so the destructor is in force
    // when that thread ends.
    ASSERT_EQ(__libc_TLSDestructor(r.index, recordingDestructor, 0), 0);
    r.stage = 2;
    ASSERT_TRUE(eventually([&] { return r.stage.load() == 3; }));
    EXPECT_EQ(r.seenAfterRealloc.load(), 0) << "the other thread";
    // Destructors run as the thread ends, so gCalls says nothing until this wait is over.
    waitForEnd(tid);
    EXPECT_TRUE(gCalls.empty()) << "no old value reaches the new owner's destructor";
    ASSERT_EQ(__libc_TLSFree(r.index), 0);
}

TEST(ThreadLocalStorage, AThreadThatNeverTouchedTheLibraryGetsABlockAndNull)
{
    int i = __libc_TLSAlloc();
    ASSERT_GE(i, 0);
    ASSERT_EQ(__libc_TLSSet(i, &i), 0);
    // Starts as a non-null address, so NULL afterwards must have come from the other thread's
    // read.
    void *first = &i, *second = nullptr;
    // Neither 0 nor the -1 of a failed call, so a result that was never stored is noticed.
    int setRc = -2;
    {
        // The inner scope ends the thread object's life before the results are read.
        Os2Thread t([&] {
            first = __libc_TLSGet(i);
            setRc = __libc_TLSSet(i, &setRc);
            second = __libc_TLSGet(i);
        });
    }
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(setRc, 0);
    EXPECT_EQ(second, &setRc);
    // The other thread stored &setRc under the same index, which must not have replaced this
    // thread's &i.
    EXPECT_EQ(__libc_TLSGet(i), &i) << "each thread has its own value";
    ASSERT_EQ(__libc_TLSFree(i), 0);
}
