// The heap core and the user-heap interface of corvx0, driven through the
// library's exports on heaps over memory the test gives.
#include <gtest/gtest.h>
#include <os2/errors.h>
#include <os2/infoseg.h>
#include <os2/memory.h>
#include <os2/process.h>
#include <os2/thread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "corvx0_heap.h"
#include "os2test.h"
#include "programs/shared_heap.h"
#include "../../platform/programs/thread_waits.h"

using heaplayout::footprint;
using heaplayout::parentMagic;
using heaplayout::tileOk;
using heaplayout::trailer;

namespace {

// Returned by reference so that a test can clear the library's error number as well as read it.
// Tests set it to 0 before a call under test, since a value left by an earlier failure would pass
// for a new one.
int &libErrno() { return *lib_errno_location(); }

// Committed low memory from the platform (below 512 MB), freed at the end.
class LowMemory {
public:
    explicit LowMemory(size_t cb)
    {
        PVOID pv = nullptr;
        // A constructor cannot use gtest's ASSERT macros, so a failed allocation is recorded and
        // p_ stays null for the caller to run into.
        EXPECT_EQ(DosAllocMem(&pv, cb, PAG_READ | PAG_WRITE | PAG_COMMIT), 0u);
        p_ = static_cast<char *>(pv);
    }
    ~LowMemory() { DosFreeMem(p_); }
    char *get() const { return p_; }

private:
    char *p_;
};

// A memory provider that hands out separate blocks of host memory and keeps
// count of what it gave and got back.
struct Provider {
    // Static because the heap calls alloc and release as plain functions, without an object. The
    // counts therefore outlast a test and have to be reset before the next one.
    static inline size_t cAllocs, cReleases, cbOutstanding;
    static inline std::map<void *, size_t> blocks;

    static void reset()
    {
        cAllocs = cReleases = cbOutstanding = 0;
        blocks.clear();
    }
    static void *alloc(Heap, size_t *pcb, int *pfClean)
    {
        // Rounds up to whole pages: 1 gives 4096, 4096 stays 4096 and 4097 gives 8192.
        // aligned_alloc needs a size that is a multiple of the alignment. The rounded size goes
        // back through pcb so that the heap can use the slack, and the memory is reported as not
        // clean because aligned_alloc does not zero it.
        size_t cb = (*pcb + 4095) & ~size_t(4095);
        void *pv = std::aligned_alloc(4096, cb);
        if (!pv)
            return nullptr;
        cAllocs++;
        cbOutstanding += cb;
        blocks[pv] = cb;
        *pcb = cb;
        *pfClean = 0;
        return pv;
    }
    static void release(Heap, void *pv, size_t cb)
    {
        // The heap has to return exactly what it was given: the same start address and the full
        // rounded size, not the size it once asked for. An unknown pointer ends the function here,
        // before the counts change or anything is freed.
        auto it = blocks.find(pv);
        ASSERT_NE(it, blocks.end());
        EXPECT_EQ(it->second, cb);
        cReleases++;
        cbOutstanding -= cb;
        blocks.erase(it);
        std::free(pv);
    }
};

class UserHeap : public ::testing::Test {
protected:
    void SetUp() override { Provider::reset(); }
    // A test may drop its heap without destroying it, so whatever the provider still has
    // outstanding is freed here. Blocks already released have left the map and are not freed
    // twice.
    void TearDown() override
    {
        for (auto &[pv, cb] : Provider::blocks)
            std::free(pv);
        Provider::blocks.clear();
    }
    // Each heap starts at the beginning of initial_, so a test can have one live heap from here at
    // a time, and cb must not exceed the 16384 bytes of that array. With fProvider false the heap
    // has no way to grow.
    Heap make(unsigned type = kRegular, bool fProvider = true, size_t cb = sizeof(initial_))
    {
        Heap h = lib_ucreate(initial_, cb, 0, type, fProvider ? Provider::alloc : nullptr,
                             fProvider ? Provider::release : nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }
    alignas(16) char initial_[16384];
};

// Takes a snapshot, so call it again after each change to the heap. The structure starts zeroed,
// and a failed query is recorded without stopping the test.
HeapStats stats(Heap h)
{
    HeapStats s{};
    EXPECT_EQ(lib_ustats(h, &s), kHeapOk);
    return s;
}

}  // namespace

TEST_F(UserHeap, CreateRefusesBadTypesAndSmallMemory)
{
    // The first two rows pin the smallest usable size: 511 bytes are refused and 512 accepted. The
    // others vary the type with enough memory, so a refusal there comes from the type alone.
    struct Case {
        size_t cb;
        unsigned type;
        bool fMade;
    } const cases[] = {
        {511, kRegular, false},           {512, kRegular, true},  {4096, kRegular | kTiled, false},
        {4096, kTiled | kHighMem, false}, {4096, 16, false},      {4096, 0, false},
        {4096, kShared | kRegular, true}, {4096, kTiled, true},   {4096, kRegular | kHighMem, true},
    };
    for (const Case &c : cases) {
        // One buffer serves all the rows, which works because each heap that gets made is
        // destroyed before the next row reuses the memory.
        alignas(16) static char mem[4096];
        Heap h = lib_ucreate(mem, c.cb, 0, c.type, nullptr, nullptr);
        EXPECT_EQ(h != nullptr, c.fMade) << "cb=" << c.cb << " type=" << c.type;
        if (h) {
            EXPECT_EQ(lib_uheap_type(h), c.type);
            EXPECT_EQ(lib_uheapchk(h), kHeapOk);
            // Nothing has been allocated from the heap, but the destroy is forced anyway so that
            // the buffer is given up whatever state the heap is in.
            EXPECT_EQ(lib_udestroy(h, 1), 0);
        }
    }
}

TEST_F(UserHeap, RandomSequenceKeepsHeapSoundAndContentsIntact)
{
    Heap h = make();
    // With a fixed seed the same operations come in the same order on each run, so the step number
    // in a failure message is enough to find the operation again.
    std::mt19937 rnd(20261221);
    // Sizes across every crumb class, the small and the large buckets.
    auto randomSize = [&]() -> size_t {
        switch (rnd() % 4) {
        // 0 to 20 bytes, the sizes served as crumbs. The ranges below overlap this one and reach
        // up to 199999 bytes, far past the 16384 bytes of creation memory, so the provider is used
        // too.
        case 0: return rnd() % 21;
        case 1: return rnd() % 512;
        case 2: return rnd() % 8192;
        default: return rnd() % 200000;
        }
    };
    struct Live {
        unsigned char *pv;
        size_t cb;
        unsigned char seed;
    };
    std::vector<Live> live;
    auto fill = [](Live &b) {
        // The pattern depends on both seed and position, modulo 256: with seed 250 the bytes run
        // 250, 1, 8. Contents that were shifted, or overwritten by a neighbour with another seed,
        // therefore show up as a mismatch.
        for (size_t i = 0; i < b.cb; i++)
            b.pv[i] = static_cast<unsigned char>(b.seed + i * 7);
    };
    // Takes the length separately from b.cb because after a resize just the part common to the old
    // and new sizes is preserved.
    auto intact = [](const Live &b, size_t cb) {
        for (size_t i = 0; i < cb; i++)
            if (b.pv[i] != static_cast<unsigned char>(b.seed + i * 7))
                return false;
        return true;
    };
    for (int step = 0; step < 4000; step++) {
        unsigned op = rnd() % 10;
        // Four operations in ten allocate, three free and three resize. An empty list forces an
        // allocation, as the other two branches take rnd() modulo live.size().
        if (live.empty() || op < 4) {
            // Clauses in a braced list are evaluated left to right, so the size is drawn before
            // the seed and the random sequence does not depend on the compiler.
            Live b{static_cast<unsigned char *>(lib_umalloc(h, randomSize())), 0, static_cast<unsigned char>(rnd())};
            ASSERT_NE(b.pv, nullptr);
            b.cb = lib_msize(b.pv);
            fill(b);
            live.push_back(b);
        } else if (op < 7) {
            size_t i = rnd() % live.size();
            ASSERT_TRUE(intact(live[i], live[i].cb)) << "step " << step;
            lib_free(live[i].pv);
            // The last entry fills the gap, so removal needs no shifting. If i is itself the last
            // entry, it is copied onto itself and then dropped.
            live[i] = live.back();
            live.pop_back();
        } else {
            Live &b = live[rnd() % live.size()];
            // The 1 added keeps the size above zero: resizing to 0 frees the block and returns
            // null, which the assertion below would take for a failure.
            size_t cbNew = randomSize() + 1;
            auto *pvNew = static_cast<unsigned char *>(lib_realloc(b.pv, cbNew));
            ASSERT_NE(pvNew, nullptr);
            EXPECT_EQ(lib_mheap(pvNew), h);
            b.pv = pvNew;
            // Checked before the refill, over the smaller of the two sizes. A block going from 300
            // to 100 bytes is compared over 100, and one going from 100 to 300 also over 100, as
            // the 200 new bytes have no defined contents.
            ASSERT_TRUE(intact(b, std::min(b.cb, cbNew))) << "step " << step;
            b.cb = cbNew;
            EXPECT_EQ(lib_msize(pvNew), cbNew);
            fill(b);
        }
        // Checking the whole heap after each step ties damage to the operation that caused it,
        // rather than to a later one that trips over it.
        ASSERT_EQ(lib_uheapchk(h), kHeapOk) << "step " << step;
    }
    for (Live &b : live) {
        ASSERT_TRUE(intact(b, b.cb));
        lib_free(b.pv);
    }
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    EXPECT_EQ(stats(h).used, 0u);
    // Crates are lumps that hold crumbs, so a crate left here would mean that freeing its last
    // crumb did not give it back.
    EXPECT_EQ(stats(h).crates, 0u);
}

TEST_F(UserHeap, ZeroAndHugeRequests)
{
    Heap h = make();
    void *a = lib_umalloc(h, 0);
    void *b = lib_umalloc(h, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Requests for 0 bytes still get distinct blocks, each of which has to be freed like any
    // other.
    EXPECT_NE(a, b);
    EXPECT_EQ(parentMagic(a), heaplayout::kMagicCrate);
    lib_free(a);
    lib_free(b);
    // The largest sizes are close enough to 32 bits that adding overhead or rounding could wrap:
    // 0xffffffe0 plus 32 is 0. A wrapped sum would look like a tiny request and succeed, where
    // null and ENOMEM are expected.
    for (size_t cb : {size_t(0x40000000), size_t(0x7fffffff), size_t(0xffffffe0), size_t(0xffffffff)}) {
        libErrno() = 0;
        EXPECT_EQ(lib_umalloc(h, cb), nullptr) << cb;
        EXPECT_EQ(libErrno(), ENOMEM) << cb;
    }
    // The calloc and tiled calls fail without touching errno, whether
    // count * size goes beyond 32 bits or the size is too large for a lump.
    struct Huge {
        // In the first row the product is 0x100010000, which 32 bits cut down to 0x10000. Without
        // a check on the multiplication the caller would get 64 KiB for a request of over 4 GiB.
        size_t count, size;
    } const huge[] = {{0x10000, 0x10001}, {1, 0xfffffff0}, {0xfffffff0, 1}, {1, 0x7fffffff}};
    for (const Huge &c : huge) {
        libErrno() = 0;
        EXPECT_EQ(lib_ucalloc(h, c.count, c.size), nullptr) << c.count << " " << c.size;
        EXPECT_EQ(lib_utcalloc(h, c.count, c.size), nullptr) << c.count << " " << c.size;
        // In rows with a larger count the size alone is a modest request that could well succeed,
        // so the single-block call is tried just where the size itself is the whole request.
        if (c.count == 1)
            EXPECT_EQ(lib_utmalloc(h, c.size), nullptr) << c.size;
        EXPECT_EQ(libErrno(), 0) << c.count << " " << c.size;
    }
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
}

TEST_F(UserHeap, CrumbsUpToTwentyBytesLumpsBeyond)
{
    Heap h = make();
    void *p20 = lib_umalloc(h, 20);
    void *p21 = lib_umalloc(h, 21);
    EXPECT_EQ(parentMagic(p20), heaplayout::kMagicCrate);
    EXPECT_EQ(parentMagic(p21), heaplayout::kMagicSegment);
    // The word behind a lump's data holds the size as requested, 21, and not the rounded size of
    // the lump, which is 64 bytes.
    EXPECT_EQ(*trailer(p21, 21), 21u);
    EXPECT_EQ(footprint(21), 64u);
    EXPECT_EQ(stats(h).crates, 1u);
    lib_free(p20);
    // The last crumb of a crate gives the crate back.
    EXPECT_EQ(stats(h).crates, 0u);
    lib_free(p21);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
}

TEST_F(UserHeap, ResizeKeepsBlocksInPlaceWhenTheyFit)
{
    Heap h = make();
    char *p = static_cast<char *>(lib_umalloc(h, 5));
    EXPECT_EQ(lib_msize(p), 5u);
    // 5 and 7 bytes fit the same cell, so the address stays and just the recorded size changes. 13
    // bytes need a larger cell, hence the new address below, and 100 bytes are past the crumb
    // limit and become a lump.
    EXPECT_EQ(lib_realloc(p, 7), p);
    EXPECT_EQ(lib_msize(p), 7u);
    char *q = static_cast<char *>(lib_realloc(p, 13));
    EXPECT_NE(q, p);
    EXPECT_EQ(parentMagic(q), heaplayout::kMagicCrate);
    char *r = static_cast<char *>(lib_realloc(q, 100));
    EXPECT_EQ(parentMagic(r), heaplayout::kMagicSegment);
    // A lump with free space behind it grows and shrinks where it is.
    EXPECT_EQ(lib_realloc(r, 1000), r);
    EXPECT_EQ(lib_realloc(r, 40), r);
    EXPECT_EQ(lib_msize(r), 40u);
    void *blocker = lib_umalloc(h, 100);
    ASSERT_NE(blocker, nullptr);
    // In place only: the lump behind is in use now.
    char *s = static_cast<char *>(lib_umalloc(h, 64));
    // Sits directly behind s and stays allocated, so s has no free space to expand into.
    void *blocker2 = lib_umalloc(h, 64);
    libErrno() = 0;
    EXPECT_EQ(lib_expand(s, 4000), nullptr);
    EXPECT_EQ(libErrno(), ENOMEM);
    EXPECT_EQ(lib_msize(s), 64u);
    // Works although the lump behind is in use, since 70 bytes still fit in the lump that s
    // already occupies.
    EXPECT_EQ(lib_expand(s, 70), s);
    // Size 0 in place: the block stays in use as it was.
    memset(s, 0x5a, 70);
    libErrno() = 0;
    EXPECT_EQ(lib_expand(s, 0), nullptr);
    EXPECT_EQ(libErrno(), EINVAL);
    ASSERT_EQ(lib_mheap(s), h) << "the block was freed";
    EXPECT_EQ(lib_msize(s), 70u);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    // Had the failed call put s on a free list, this request of the same size could be given its
    // memory. A different address and the untouched fill byte show that s is still owned.
    void *pvOther = lib_umalloc(h, 70);
    EXPECT_NE(pvOther, s);
    EXPECT_EQ(s[69], 0x5a);
    lib_free(pvOther);
    // Unlike lib_expand, lib_realloc with size 0 does free the block. That is why s has no
    // lib_free below, although the used count must end at 0.
    EXPECT_EQ(lib_realloc(s, 0), nullptr);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    lib_free(r);
    lib_free(blocker);
    lib_free(blocker2);
    EXPECT_EQ(stats(h).used, 0u);
}

TEST_F(UserHeap, GrowsThroughItsProviderAndGivesMemoryBack)
{
    // 512 bytes of creation memory hold no crate: the provider is asked.
    Heap h = make(kRegular, true, 512);
    std::vector<void *> crumbs;
    for (int i = 0; i < 4; i++)
        crumbs.push_back(lib_umalloc(h, 8));
    EXPECT_GE(Provider::cAllocs, 1u);
    std::vector<void *> big;
    for (int i = 0; i < 20; i++)
        big.push_back(lib_umalloc(h, 30000));
    // Taken while the blocks are live and growth is over, so it is the number of provider blocks
    // that trimming has to return.
    size_t cGrown = Provider::cAllocs;
    EXPECT_GT(stats(h).segments, 1u);
    for (void *p : crumbs)
        lib_free(p);
    for (void *p : big)
        lib_free(p);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    // Freeing alone need not return memory to the provider, so the release count is compared after
    // this call. The one segment left is the creation memory, which did not come from the
    // provider.
    EXPECT_EQ(lib_uheapmin(h), 0);
    EXPECT_EQ(Provider::cReleases, cGrown);
    EXPECT_EQ(Provider::cbOutstanding, 0u);
    EXPECT_EQ(stats(h).segments, 1u);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    EXPECT_NE(lib_umalloc(h, 100), nullptr);
}

TEST_F(UserHeap, HeapWithoutProviderRunsOutCleanly)
{
    Heap h = make(kRegular, false, 4096);
    std::vector<void *> blocks;
    while (void *p = lib_umalloc(h, 200))
        blocks.push_back(p);
    EXPECT_EQ(libErrno(), ENOMEM);
    // A loose lower bound: ten blocks carry 2000 bytes out of 4096, which leaves ample room for
    // the heap's own data.
    EXPECT_GE(blocks.size(), 10u);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    for (void *p : blocks)
        lib_free(p);
    HeapStats s = stats(h);
    EXPECT_EQ(s.used, 0u);
    // Once the blocks are merged back together, the free space is a single lump that covers the
    // provided memory apart from 12 bytes of overhead. Lumps left unmerged would make max_free
    // smaller.
    EXPECT_EQ(s.max_free + 12, s.provided);
}

TEST_F(UserHeap, CheckFindsCorruptedTrailer)
{
    Heap h = make();
    char *p = static_cast<char *>(lib_umalloc(h, 100));
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    *trailer(p, 100) = 0x12345678;
    // The damaged word lies just past the 100 bytes of data, where an overrun by the caller would
    // land. Putting the size back makes the next check pass, so the verdict depends on what memory
    // holds now and is not remembered.
    EXPECT_EQ(lib_uheapchk(h), kBadNode);
    *trailer(p, 100) = 100;
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    EXPECT_EQ(lib_uheapchk(nullptr), kHeapEmpty);
}

namespace {
struct Walked {
    const void *pv;
    size_t cb;
    int flag;
};
// The walk callback has no parameter for context, so the entries are gathered in a global, which a
// test must clear before it walks.
std::vector<Walked> gWalked;
int recordWalk(const void *pv, size_t cb, int flag, int status, const char *file, size_t line)
{
    EXPECT_EQ(status, 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(line, 0u);
    gWalked.push_back({pv, cb, flag});
    return 0;
}
}  // namespace

TEST_F(UserHeap, WalkReportsBlocksAsAllocated)
{
    Heap h = make();
    void *p5 = lib_umalloc(h, 5);
    void *p300 = lib_umalloc(h, 300);
    gWalked.clear();
    EXPECT_EQ(lib_uheap_walk(h, recordWalk), 0);
    auto find = [](const void *pv) {
        // A pointer that was not reported yields an entry with size 0, so the expectations below
        // fail instead of reading past the end.
        for (const Walked &w : gWalked)
            if (w.pv == pv)
                return w;
        return Walked{nullptr, 0, 0};
    };
    // The walk gives the size requested, 5, rather than the size of the cell the crumb sits in.
    EXPECT_EQ(find(p5).cb, 5u);
    EXPECT_EQ(find(p5).flag, kUsedEntry);
    EXPECT_EQ(find(p300).cb, 300u);
    EXPECT_EQ(find(p300).flag, kUsedEntry);
    size_t cFree = 0;
    for (const Walked &w : gWalked)
        cFree += w.flag == kFreeEntry;
    EXPECT_GT(cFree, 0u);
}

TEST_F(UserHeap, FillLeavesFreeListsIntact)
{
    Heap h = make();
    std::vector<void *> blocks;
    for (size_t cb : {3, 8, 17, 40, 600, 5000, 12})
        blocks.push_back(lib_umalloc(h, cb));
    // Frees the sizes 3, 17, 600 and 12 and keeps 8, 40 and 5000, so that there are both free and
    // used blocks, of crumb and lump size, when the fill runs.
    for (size_t i = 0; i < blocks.size(); i += 2)
        lib_free(blocks[i]);
    EXPECT_EQ(lib_uheapset(h, 0xAA), kHeapOk);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    // Freeing the rest after the fill makes the heap work through its free lists and merge
    // neighbours, which would go wrong if the fill had overwritten a link.
    for (size_t i = 1; i < blocks.size(); i += 2)
        lib_free(blocks[i]);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    EXPECT_EQ(lib_uheapset(nullptr, 0), kHeapEmpty);
}

TEST_F(UserHeap, DestroyRefusesHeapInUseUnlessForced)
{
    Heap h = make();
    // Larger than the 16384 bytes of creation memory, so the heap must hold a provider block that
    // the forced destroy has to give back.
    void *p = lib_umalloc(h, 40000);
    ASSERT_NE(p, nullptr);
    libErrno() = 0;
    EXPECT_EQ(lib_udestroy(h, 0), -1);
    EXPECT_EQ(libErrno(), EBUSY);
    // The heap goes on working.
    void *q = lib_umalloc(h, 10);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    EXPECT_EQ(lib_udestroy(h, 1), 0);
    EXPECT_EQ(Provider::cbOutstanding, 0u);
    // The heap's header lies in initial_, which outlives the destroy, so the dead heap can still
    // be examined and is recognised as no longer a heap.
    EXPECT_EQ(lib_uheapchk(h), kBadBegin);
    EXPECT_EQ(lib_udestroy(h, 1), -1);
}

TEST_F(UserHeap, DestroyWithoutForceWhenEverythingIsFree)
{
    Heap h = make();
    void *p = lib_umalloc(h, 100);
    lib_free(p);
    EXPECT_EQ(lib_udestroy(h, 0), 0);
    EXPECT_EQ(lib_uopen(h), -1);
}

TEST_F(UserHeap, TiledHeapKeepsEveryBlockOffSixtyFourKiBLines)
{
    LowMemory mem(16 << 20);
    Heap h = lib_ucreate(mem.get(), 16 << 20, 0, kTiled, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    std::mt19937 rnd(7);
    std::vector<void *> blocks;
    for (int i = 0; i < 600; i++) {
        // Every fourth request may be as large as 65536 bytes, the others stay below 3000. Even
        // with nothing freed, the 150 large ones come to about 5 MB on average, well within the 16
        // MiB, so a null result counts as a failure.
        size_t cb = i % 4 == 0 ? rnd() % 65537 : rnd() % 3000;
        void *p = lib_umalloc(h, cb);
        ASSERT_NE(p, nullptr) << cb;
        EXPECT_TRUE(tileOk(p, cb)) << p << " " << cb;
        blocks.push_back(p);
        // Frees a random block about half the time, so that later requests have to fit into holes
        // at varying distances from a 64 KiB line.
        if (rnd() % 2 == 0) {
            size_t j = rnd() % blocks.size();
            lib_free(blocks[j]);
            blocks[j] = blocks.back();
            blocks.pop_back();
        }
    }
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
}

TEST_F(UserHeap, TiledRequestBelowALineMovesToTheLine)
{
    // The memory starts on a 64 KiB line; the heap's first block lies a few
    // hundred bytes above it, and the next line is 64 KiB up.
    LowMemory mem(1 << 20);
    Heap h = lib_ucreate(mem.get(), 1 << 20, 0, kTiled, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    uintptr_t first = reinterpret_cast<uintptr_t>(lib_umalloc(h, 100));
    uintptr_t line = reinterpret_cast<uintptr_t>(mem.get()) + 0x10000;
    // A filler whose lump ends so that the next free lump's data lies 64
    // bytes below the line.
    size_t cbFiller = line - first - 192 - 12;
    ASSERT_NE(lib_umalloc(h, cbFiller), nullptr);
    // 100 bytes starting 64 below the line would cross it, so the block moves up to begin on the
    // line itself.
    char *p = static_cast<char *>(lib_umalloc(h, 100));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), line);
    // The next candidate lies 128 bytes above the line; a block that would
    // end exactly on the following line counts as crossing it.
    char *q = static_cast<char *>(lib_utmalloc(h, 0x10000 - 128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q), line + 0x10000);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
}

namespace {

// A provider of low memory: platform objects, each starting on a 64 KiB
// line, of the size asked rounded up to a page.
struct LowProvider {
    static void *alloc(Heap, size_t *pcb, int *pfClean)
    {
        size_t cb = (*pcb + 4095) & ~size_t(4095);
        PVOID pv = nullptr;
        // A nonzero return code becomes null, which tells the heap that it cannot grow. Memory
        // that is obtained is reported clean, because freshly committed pages read as zero.
        if (DosAllocMem(&pv, cb, PAG_READ | PAG_WRITE | PAG_COMMIT) != 0)
            return nullptr;
        *pcb = cb;
        *pfClean = 1;
        return pv;
    }
    static void release(Heap, void *pv, size_t) { DosFreeMem(pv); }
};

}  // namespace

// Growth for a tiled block leaves room for the move to a 64 KiB line that
// the tile rule may need: blocks of 64 KiB and more must start on one.
TEST_F(UserHeap, TiledHeapGrowsEnoughForBlocksOnALine)
{
    Heap h = lib_ucreate(initial_, sizeof(initial_), 0, kTiled, LowProvider::alloc, LowProvider::release);
    ASSERT_NE(h, nullptr);
    // A new segment starts on a line, but its first data lies behind the heap's own header. A
    // block of 65536 bytes must then move up to the next line, so growth by little more than the
    // size asked for would not be enough.
    for (size_t cb : {size_t(200000), size_t(65536), size_t(93872), size_t(40000), size_t(65000)}) {
        libErrno() = 0;
        void *p = lib_umalloc(h, cb);
        ASSERT_NE(p, nullptr) << cb;
        EXPECT_TRUE(tileOk(p, cb)) << p << " " << cb;
        void *t = lib_utmalloc(h, cb);
        ASSERT_NE(t, nullptr) << cb;
        EXPECT_TRUE(tileOk(t, cb)) << t << " " << cb;
    }
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    // Forced, because the ten blocks allocated above are still in use.
    EXPECT_EQ(lib_udestroy(h, 1), 0);
}

TEST_F(UserHeap, AlignmentsAreHonouredAndWrappingOnesRefused)
{
    Heap h = make();
    // lib_posix_memalign and its relatives take no heap argument and allocate from the thread's
    // default, so h is made the default for the length of this test.
    Heap hPrev = lib_udefault(h);
    for (size_t a : {size_t(4), size_t(8), size_t(64), size_t(4096), size_t(65536)}) {
        void *p = nullptr;
        EXPECT_EQ(lib_posix_memalign(&p, a, 24), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % a, 0u) << a;
        EXPECT_EQ(lib_mheap(p), h);
        lib_free(p);
    }
    // 2 is smaller than a pointer, and the others are not powers of two. 0x80000001 is the odd one
    // next to 0x80000000, which is accepted as an alignment below and fails for lack of memory.
    for (size_t a : {size_t(2), size_t(24), size_t(0), size_t(0x80000001)}) {
        // Starts out non-null so that the check further down can tell whether the failing call
        // really stored null.
        void *p = &hPrev;
        libErrno() = 0;
        EXPECT_EQ(lib_posix_memalign(&p, a, 16), EINVAL) << a;
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(libErrno(), EINVAL);
    }
    // A sound alignment with a size or an alignment there is no room for.
    struct Unsatisfiable {
        // In the first two rows size plus alignment is exactly 0x100000000, which wraps to 0 in 32
        // bits. In the last two the size is small and the alignment is what cannot be met.
        size_t align, cb;
    } const unsatisfiable[] = {{0x100000, 0xfff00000}, {16, 0xfffffff0}, {0x80000000, 16}, {0x40000000, 16}};
    for (const Unsatisfiable &c : unsatisfiable) {
        void *p = &hPrev;
        libErrno() = 0;
        EXPECT_EQ(lib_posix_memalign(&p, c.align, c.cb), ENOMEM) << c.align << " " << c.cb;
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(libErrno(), ENOMEM);
        libErrno() = 0;
        EXPECT_EQ(lib_memalign(c.align, c.cb), nullptr);
        EXPECT_EQ(libErrno(), ENOMEM);
    }
    libErrno() = 0;
    // Adding a page to 0xfffff800 wraps to 0x800, so this would look like a small request if the
    // sum were not checked.
    EXPECT_EQ(lib_valloc(0xfffff800), nullptr);
    EXPECT_EQ(libErrno(), ENOMEM);
    void *v = lib_valloc(10);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 4096, 0u);
    lib_free(v);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    // The default belongs to the thread, not to the test, and h dies with the fixture. The checks
    // above are EXPECTs, which do not return early, so this line is reached even when one fails.
    lib_udefault(hPrev);
}

// Freeing a block twice after it was merged into the free lump in front
// of it, or resizing it then, ends the process; the live blocks behind it
// are never merged into a free lump.
TEST_F(UserHeap, FreeingABlockMergedIntoTheLumpInFrontTwiceEndsTheProcess)
{
    // The fast style forks without starting the program again, so the child sees this very heap at
    // the same addresses. What the child does to it never reaches the parent, which goes on using
    // the heap.
    GTEST_FLAG_SET(death_test_style, "fast");
    Heap h = make(kRegular, false);
    char *a = static_cast<char *>(lib_umalloc(h, 100));
    char *b = static_cast<char *>(lib_umalloc(h, 100));
    char *c = static_cast<char *>(lib_umalloc(h, 100));
    char *d = static_cast<char *>(lib_umalloc(h, 100));
    // The case depends on the blocks being direct neighbours; otherwise freeing b would not merge
    // it into the lump that a left.
    ASSERT_EQ(b, a + footprint(100));
    ASSERT_EQ(c, b + footprint(100));
    lib_free(a);
    lib_free(b);
    EXPECT_EXIT(lib_free(b), testing::ExitedWithCode(127), "Tried to free block twice");
    EXPECT_EXIT(lib_realloc(b, 50), testing::ExitedWithCode(127), "Tried to reallocate freed block");
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    // A block that grew down into the free lump in front of it leaves its
    // old place the same way.
    char *e = static_cast<char *>(lib_umalloc(h, 100));
    ASSERT_EQ(e, a);
    // With e back in a's place, the free lump in front of c begins at b. The lump behind c is held
    // by d, so c grows downwards and its old address is no longer the start of a block.
    char *grown = static_cast<char *>(lib_realloc(c, 150));
    ASSERT_EQ(grown, b);
    EXPECT_EXIT(lib_free(c), testing::ExitedWithCode(127), "Tried to free block twice");
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    lib_free(grown);
    lib_free(d);
    lib_free(e);
    EXPECT_EQ(stats(h).used, 0u);
}

// _mheap answers null for any pointer that is no block in use, even one
// whose neighbourhood cannot be read.
TEST_F(UserHeap, HeapOfAnythingButABlockIsNull)
{
    // An object of two pages whose first page is not committed.
    PVOID pvObject = nullptr;
    ASSERT_EQ(DosAllocMem(&pvObject, 8192, PAG_READ | PAG_WRITE), 0u);
    char *pchObject = static_cast<char *>(pvObject);
    ASSERT_EQ(DosSetMem(pchObject + 4096, 4096, PAG_COMMIT | PAG_READ | PAG_WRITE), 0u);
    // Parent words that point into the uncommitted page, below every
    // arena, and at readable memory without a heap's magic.
    auto *words = reinterpret_cast<uint32_t *>(pchObject + 4096);
    // The word just below a pointer is taken as its parent word, so words[0], words[2] and
    // words[4] are tested through &words[1], &words[3] and &words[5].
    words[0] = reinterpret_cast<uint32_t>(pchObject) | 1;
    words[2] = 0x1000 | 1;
    words[4] = reinterpret_cast<uint32_t>(&words[8]) | 1;
    Heap h = make();
    char *block = static_cast<char *>(lib_umalloc(h, 100));
    // For the first entry the parent word itself is in the uncommitted page, as is the last
    // pointer as a whole. block + 1 and block + 2 lie inside a live block without being its start.
    const void *const notBlocks[] = {pchObject + 4096, &words[1], &words[3], &words[5], block + 1, block + 2,
                                     pchObject + 100};
    for (const void *pv : notBlocks)
        EXPECT_EQ(lib_mheap(pv), nullptr) << pv;
    EXPECT_EQ(lib_mheap(block), h);
    lib_free(block);
    EXPECT_EQ(lib_mheap(block), nullptr);
    DosFreeMem(pvObject);
}

TEST_F(UserHeap, AddedMemoryExtendsOrJoins)
{
    // Static, so the memory outlives the heap that takes it over.
    alignas(16) static char extra[2][8192];
    Heap h = make(kRegular, false, 1024);
    size_t cbBefore = stats(h).provided;
    // 50 bytes are too little for a segment, so the call returns null, and the same memory can
    // still be offered in full afterwards.
    EXPECT_EQ(lib_uaddmem(h, extra[0], 50, 0), nullptr);
    EXPECT_EQ(lib_uaddmem(h, extra[0], sizeof(extra[0]), 0), h);
    EXPECT_EQ(stats(h).segments, 2u);
    // More than the 1024 bytes of creation memory, and there is no provider, so the block can come
    // from nowhere but the added segment.
    void *p = lib_umalloc(h, 6000);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    EXPECT_GT(stats(h).provided, cbBefore + 7000);
}

// A heap in memory that two processes share: the child opens it, allocates
// and frees, and leaves blocks that the parent reads and frees.
TEST(SharedHeap, TwoProcessesUseOneHeap)
{
    PVOID pv = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&pv, kSharedHeapName, kSharedHeapSize, PAG_READ | PAG_WRITE | PAG_COMMIT), 0u);
    auto *area = static_cast<SharedHeapArea *>(pv);
    // The heap starts right behind the area structure, so both sit in the same shared object. The
    // heap pointer is stored there too, which works because a shared object has the same address
    // in each process.
    area->heap = lib_ucreate(area + 1, kSharedHeapSize - sizeof(*area), 0, kRegular | kShared, nullptr, nullptr);
    ASSERT_NE(area->heap, nullptr);
    void *mine = lib_umalloc(area->heap, 1000);
    RESULTCODES rc{};
    char fail[64] = "";
    // EXEC_SYNC returns after the child has ended, so the block list and the heap are read below
    // without a race. On failure the buffer holds the name of the module that could not be loaded.
    ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_SYNC, "shared_heap_child\0\0", nullptr, &rc,
                         os2test::program("shared_heap_child").c_str()),
              0u)
        << fail;
    EXPECT_EQ(rc.codeTerminate, 0u);
    EXPECT_EQ(rc.codeResult, 0u);
    EXPECT_EQ(lib_uheapchk(area->heap), kHeapOk);
    for (unsigned i = 0; i < kSharedBlocks; i++) {
        auto *p = static_cast<unsigned char *>(area->apvBlocks[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(lib_msize(p), sharedBlockSize(i));
        // The first and last bytes show that the child's block is mapped here over its full
        // length.
        EXPECT_EQ(p[0], sharedBlockFill(i));
        EXPECT_EQ(p[sharedBlockSize(i) - 1], sharedBlockFill(i));
        lib_free(p);
    }
    lib_free(mine);
    EXPECT_EQ(lib_uheapchk(area->heap), kHeapOk);
    EXPECT_EQ(stats(area->heap).used, 0u);
    // Not forced, so it succeeds just when the child has left nothing in use beyond the blocks
    // freed above.
    EXPECT_EQ(lib_udestroy(area->heap, 0), 0);
    DosFreeMem(pv);
}

TEST_F(UserHeap, CratesFillUpBeforeTheNextOne)
{
    Heap h = make();
    // A crate of the 4-byte class has 666 cells.
    std::vector<void *> crumbs;
    for (int i = 0; i < 666; i++)
        crumbs.push_back(lib_umalloc(h, 3));
    EXPECT_EQ(stats(h).crates, 1u);
    // The 667th crumb finds the first crate full. Requests of 3 and 4 bytes belong to the same
    // class, so the size is not what opens the second crate.
    crumbs.push_back(lib_umalloc(h, 4));
    EXPECT_EQ(stats(h).crates, 2u);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    // A freed crumb is reused first.
    void *again = crumbs[100];
    lib_free(again);
    // The cell is back in use at the address still stored in crumbs[100], so the loop below frees
    // it once and correctly.
    EXPECT_EQ(lib_umalloc(h, 1), again);
    for (void *p : crumbs)
        lib_free(p);
    EXPECT_EQ(stats(h).crates, 0u);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
}

TEST_F(UserHeap, GrowingBlockMovesDownIntoTheFreeLumpInFront)
{
    Heap h = make(kRegular, false, sizeof(initial_));
    char *a = static_cast<char *>(lib_umalloc(h, 200));
    char *b = static_cast<char *>(lib_umalloc(h, 200));
    // Keeps the lump behind b in use, so b cannot simply grow upwards. There is still free space
    // further up, yet the block is expected to take the room in front of it.
    void *c = lib_umalloc(h, 200);
    memset(b, 0x77, 200);
    lib_free(a);
    char *moved = static_cast<char *>(lib_realloc(b, 400));
    EXPECT_EQ(moved, a);
    EXPECT_EQ(moved[0], 0x77);
    EXPECT_EQ(moved[199], 0x77);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    lib_free(moved);
    lib_free(c);
    EXPECT_EQ(stats(h).used, 0u);
}

TEST_F(UserHeap, CallocZeroesReusedMemory)
{
    Heap h = make();
    for (size_t cb : {size_t(6), size_t(100), size_t(5000)}) {
        auto *p = static_cast<unsigned char *>(lib_umalloc(h, cb));
        // Dirties the memory before it is freed, so that a calloc which gets the same block back
        // has something to clear. The sizes cover a crumb and two lumps.
        memset(p, 0xff, cb);
        lib_free(p);
        auto *z = static_cast<unsigned char *>(lib_ucalloc(h, 1, cb));
        ASSERT_NE(z, nullptr);
        for (size_t i = 0; i < cb; i++)
            ASSERT_EQ(z[i], 0) << cb << " " << i;
        lib_free(z);
        // Count and size are swapped compared with the call above, so the product is the same and
        // the other argument carries the length.
        auto *t = static_cast<unsigned char *>(lib_utcalloc(h, cb, 1));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[cb - 1], 0);
        lib_free(t);
    }
    // Tiled blocks come from no high-memory heap.
    Heap hHigh = lib_ucreate(initial_ + 8192, 8192, 0, kRegular | kHighMem, nullptr, nullptr);
    ASSERT_NE(hHigh, nullptr);
    EXPECT_EQ(lib_utmalloc(hHigh, 10), nullptr);
    EXPECT_EQ(lib_utcalloc(hHigh, 1, 10), nullptr);
}

TEST_F(UserHeap, ThreadDefaultsSwitchAndReport)
{
    Heap h = make();
    Heap hRegular = lib_udefault(h);
    // Passing null changes nothing and returns the current default, which makes it the way to
    // query.
    EXPECT_EQ(lib_udefault(nullptr), h);
    void *p = lib_malloc(50);
    EXPECT_EQ(lib_mheap(p), h);
    lib_free(p);
    Heap hTiled = lib_utdefault(h);
    EXPECT_EQ(lib_utdefault(nullptr), h);
    void *t = lib_tmalloc(50);
    EXPECT_EQ(lib_mheap(t), h);
    lib_tfree(t);
    // A heap that is not live changes nothing.
    char notAHeap[64] = {};
    EXPECT_EQ(lib_udefault(reinterpret_cast<Heap>(notAHeap)), nullptr);
    // The refused call must leave h in place, so the default is read once more before it is
    // restored.
    EXPECT_EQ(lib_udefault(nullptr), h);
    lib_udefault(hRegular);
    lib_utdefault(hTiled);
    EXPECT_EQ(lib_uheap_type(nullptr), 0u);
}

namespace {

// A provider over one reservation that grows and shrinks at its end, like
// the program break.
struct ArenaProvider {
    // Memory from base up to end is handed out, and the rest of cbReserved is still free. All
    // three must be set before a heap uses this provider.
    static inline char *base, *end;
    static inline size_t cbReserved;
    static void *alloc(Heap, size_t *pcb, int *pfClean)
    {
        // Rounds up to 64 KiB steps: 300000 bytes become 0x50000, or 327680.
        size_t cb = (*pcb + 0xffff) & ~size_t(0xffff);
        if (size_t(base + cbReserved - end) < cb)
            return nullptr;
        char *pv = end;
        end += cb;
        *pcb = cb;
        *pfClean = 0;
        return pv;
    }
    static int expand(Heap, void *pv, size_t cbOld, size_t *pcbNew, int *)
    {
        // Just the block that finishes at end can grow, and by no more than what is left in the
        // reservation. *pcbNew must not be below cbOld, as the difference is unsigned. Returning 0
        // refuses, with end unchanged.
        if (static_cast<char *>(pv) + cbOld != end || size_t(base + cbReserved - end) < *pcbNew - cbOld)
            return 0;
        end += *pcbNew - cbOld;
        return 1;
    }
    static void shrink(Heap, void *pv, size_t cbOld, size_t *pcbNew)
    {
        // When the block is not the last one nothing can be taken back, and setting *pcbNew to the
        // old size tells the heap so.
        if (static_cast<char *>(pv) + cbOld == end)
            end -= cbOld - *pcbNew;
        else
            *pcbNew = cbOld;
    }
};

}  // namespace

TEST_F(UserHeap, HeapminTrimsTheNewestSegmentButNotBelowItsCreationSize)
{
    LowMemory mem(8 << 20);
    ArenaProvider::base = mem.get();
    ArenaProvider::cbReserved = 8 << 20;
    // The creation memory is counted as already handed out, so the first growth starts exactly
    // where the heap ends and can be joined to it.
    ArenaProvider::end = mem.get() + 0x10000;
    Heap h = lib_ucreate2(mem.get(), 0x10000, 0, kRegular, ArenaProvider::alloc, nullptr, ArenaProvider::expand,
                          ArenaProvider::shrink);
    ASSERT_NE(h, nullptr);
    // Growth joins the creation segment: the provider's memory follows it.
    char *p = static_cast<char *>(lib_umalloc(h, 300000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stats(h).segments, 1u);
    EXPECT_EQ(lib_realloc(p, 600000), p);
    EXPECT_GE(ArenaProvider::end, p + 600000);
    lib_free(p);
    EXPECT_EQ(lib_uheapmin(h), 0);
    // Trimming stops at the 0x10000 bytes the heap was created with, though the heap is empty and
    // could do with less.
    EXPECT_EQ(ArenaProvider::end, mem.get() + 0x10000);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    EXPECT_EQ(stats(h).max_free + 12, stats(h).provided);
    // Nothing more to give: the heap stays as it is.
    EXPECT_EQ(lib_uheapmin(h), 0);
    EXPECT_EQ(ArenaProvider::end, mem.get() + 0x10000);
    EXPECT_NE(lib_umalloc(h, 1000), nullptr);
}

TEST_F(UserHeap, OpenAndCloseRefuseWhatIsNoUserHeap)
{
    Heap h = make();
    EXPECT_EQ(lib_uopen(h), 0);
    EXPECT_EQ(lib_uclose(h), 0);
    EXPECT_EQ(lib_uopen(nullptr), -1);
    char notAHeap[64] = {};
    EXPECT_EQ(lib_uclose(reinterpret_cast<Heap>(notAHeap)), -1);
    void *p = lib_malloc(10);
    Heap hDefault = lib_mheap(p);
    lib_free(p);
    // The refusals are tested just when the thread's default is the library's own regular heap,
    // since another default could be a user heap that the forced destroy would really take down.
    if (hDefault == _um_regular_heap) {
        EXPECT_EQ(lib_uopen(hDefault), -1);
        EXPECT_EQ(lib_udestroy(hDefault, 1), -1);
    }
}

namespace {

// A walk whose callback holds the heap's mutex until the waiter sleeps:
// its spins never block, so by then it has spent them.
std::atomic<bool> gfHolding{false}, gfRequesting{false}, gfSawWaiterAsleep{false}, gfLetGo{false};
TID gWaiter;

int holdHeap(const void *, size_t, int, int, const char *, size_t)
{
    // The exchange lets the first callback alone do the waiting; later entries of the walk return
    // at once. The wait for the request is limited to 20000 sleeps, so a lost request fails the
    // test instead of hanging it.
    if (!gfHolding.exchange(true)) {
        for (int ms = 0; ms < 20000 && !gfRequesting; ++ms)
            DosSleep(1);
        gfSawWaiterAsleep = gfRequesting && awaitBlocked(gWaiter);
        // Set while the walk still holds the mutex, so a waiter that gets the heap afterwards is
        // bound to see it as true.
        gfLetGo = true;
    }
    return 0;
}

void APIENTRY walkSlowly(ULONG ulHeap)
{
    lib_uheap_walk(reinterpret_cast<Heap>(ulHeap), holdHeap);
}

}  // namespace

TEST_F(UserHeap, WaiterOutlastingItsSpinsSleepsUntilTheHolderLetsGo)
{
    Heap h = make();
    // The flags are globals and keep their values if the test runs again in the same process, so
    // they are cleared before the thread starts.
    gfHolding = gfRequesting = gfSawWaiterAsleep = gfLetGo = false;
    gWaiter = os2CurrentTid();
    TID tid;
    ASSERT_EQ(DosCreateThread(&tid, walkSlowly, reinterpret_cast<ULONG>(h), 0, 256 * 1024), 0u);
    // The request must not start before the walk holds the mutex, or it would get the heap without
    // waiting. A fresh heap still has a free entry to report, so the callback does run.
    while (!gfHolding)
        DosSleep(1);
    gfRequesting = true;
    void *pv = lib_umalloc(h, 100);
    // Read before the thread is waited for: once the walk has ended the flag is true in any case
    // and would prove nothing.
    const bool letGoFirst = gfLetGo;
    APIRET rc = DosWaitThread(&tid, DCWW_WAIT);
    // A thread that has already ended may no longer be known by its id, so that answer counts as a
    // finished wait too. The pointer is asserted after this point, so an early return cannot leave
    // the walk running on a dead heap.
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
    ASSERT_NE(pv, nullptr);
    // The request slept, and got the heap only after the walk let go, in a
    // sound state.
    EXPECT_TRUE(gfSawWaiterAsleep.load());
    EXPECT_TRUE(letGoFirst);
    lib_free(pv);
    EXPECT_EQ(lib_uheapchk(h), kHeapOk);
    void *pvAgain = lib_umalloc(h, 100);
    EXPECT_NE(pvAgain, nullptr);
    lib_free(pvAgain);
}
