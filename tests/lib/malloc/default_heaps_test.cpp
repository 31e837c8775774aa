// The program break, the high-memory provider, the heap vote and the
// default heaps of corvx0, in a process of their own per test case. The
// cases named *WithoutHighMemory run in an instance whose virtual address
// limit is 512 MB (OS2_VALIMIT, see CMakeLists.txt).
#include <gtest/gtest.h>
#include <os2/errors.h>
#include <os2/memory.h>
#include <os2/thread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "corvx0_heap.h"

using heaplayout::tileOk;

namespace {

int &libErrno() { return *lib_errno_location(); }

constexpr uintptr_t kLine512 = 0x20000000;
void *const kSbrkFailed = reinterpret_cast<void *>(-1);

char *cur() { return static_cast<char *>(lib_sbrk(0)); }

bool above512(const void *pv) { return reinterpret_cast<uintptr_t>(pv) >= kLine512; }

// The page attributes DosQueryMem reports for one page.
ULONG pageFlags(void *pv)
{
    ULONG cb = 4096, fl = 0;
    return DosQueryMem(pv, &cb, &fl) == 0 ? fl : PAG_FREE;
}

}  // namespace

// Gives every heap object back, so that the case starts without a break;
// false when the low heap lives on the break already.
bool breakFromScratch()
{
    if (_um_low_heap)
        return false;
    lib_uflags(0x0c, 0x08);
    if (_sys_heap_obj_count)
        EXPECT_EQ(lib_brk(_sys_heap_objs[0].base), 0);
    return _sys_heap_obj_count == 0;
}

TEST(ProgramBreak, FirstObjectIsReservedOnFirstUse)
{
    if (!breakFromScratch())
        GTEST_SKIP() << "the low heap lives on the break";
    char *base = cur();
    ASSERT_NE(base, kSbrkFailed);
    ASSERT_EQ(_sys_heap_obj_count, 1u);
    EXPECT_EQ(_sys_top_heap_obj->base, base);
    EXPECT_EQ(static_cast<char *>(_sys_top_heap_obj->end) - base, 0x2000000);
    EXPECT_EQ(pageFlags(base) & PAG_COMMIT, 0u);
    EXPECT_EQ(lib_sbrk(1), base);
    EXPECT_NE(pageFlags(base) & PAG_COMMIT, 0u);
    EXPECT_EQ(pageFlags(base + 4096) & PAG_COMMIT, 0u);
    // Back to the base: the object goes.
    EXPECT_EQ(lib_sbrk(-1), base + 1);
    EXPECT_EQ(_sys_heap_obj_count, 0u);
    EXPECT_EQ(pageFlags(base), PAG_FREE);
    libErrno() = 0;
    EXPECT_EQ(lib_brk(base), -1);
    EXPECT_EQ(libErrno(), ENOMEM);
}

TEST(ProgramBreak, LargeFirstIncrementSizesTheFirstObject)
{
    if (!breakFromScratch())
        GTEST_SKIP() << "the low heap lives on the break";
    const int cb = 0x2000000 + 0x12345;
    char *base = static_cast<char *>(lib_sbrk(cb));
    ASSERT_NE(base, kSbrkFailed);
    EXPECT_EQ(static_cast<char *>(_sys_top_heap_obj->end) - base, 0x2020000);
    EXPECT_EQ(cur(), base + cb);
    base[cb - 1] = 1;
}

TEST(ProgramBreak, MovesUpAndDownWithinTheTopObject)
{
    char *start = cur();
    ASSERT_NE(start, kSbrkFailed);
    ASSERT_NE(_sys_top_heap_obj, nullptr);
    EXPECT_EQ(lib_sbrk(10000), start);
    EXPECT_EQ(cur(), start + 10000);
    memset(start, 0x5a, 10000);
    EXPECT_EQ(lib_sbrk(-6000), start + 10000);
    EXPECT_EQ(cur(), start + 4000);
    EXPECT_EQ(lib_brk(start + 9000), 0);
    EXPECT_EQ(cur(), start + 9000);
    // Pages given back read as zero when they come again.
    EXPECT_EQ(static_cast<unsigned char>(start[8000]), 0u);
    EXPECT_EQ(static_cast<unsigned char>(start[3999]), 0x5au);
    EXPECT_EQ(lib_brk(start), 0);
    EXPECT_EQ(cur(), start);
}

TEST(ProgramBreak, RefusesToFallBelowItsObjects)
{
    char *start = cur();
    int cbInTop = int(start - static_cast<char *>(_sys_top_heap_obj->base));
    libErrno() = 0;
    EXPECT_EQ(lib_sbrk(-cbInTop - 4096), kSbrkFailed);
    EXPECT_EQ(libErrno(), ENOMEM);
    EXPECT_EQ(cur(), start);
    libErrno() = 0;
    EXPECT_EQ(lib_brk(reinterpret_cast<void *>(0x1000)), -1);
    EXPECT_EQ(libErrno(), ENOMEM);
    EXPECT_EQ(cur(), start);
}

TEST(ProgramBreak, NewObjectsAnywhereUpToSixteen)
{
    lib_uflags(0x0c, 0x08);
    _sys_heap_size = 0x10000;
    ASSERT_NE(lib_sbrk(4096), kSbrkFailed);
    char *start = cur();
    unsigned cStart = _sys_heap_obj_count;
    // Fill the top object, then every further step needs a new object.
    size_t cbRoom = static_cast<char *>(_sys_top_heap_obj->end) - start;
    ASSERT_EQ(lib_sbrk(int(cbRoom)), start);
    while (_sys_heap_obj_count < 16) {
        unsigned c = _sys_heap_obj_count;
        void *pvOld = lib_sbrk(0x10000);
        ASSERT_NE(pvOld, kSbrkFailed) << "object " << c;
        EXPECT_EQ(_sys_heap_obj_count, c + 1);
        EXPECT_EQ(pvOld, _sys_top_heap_obj->base);
        EXPECT_NE(pageFlags(pvOld) & PAG_COMMIT, 0u);
    }
    libErrno() = 0;
    EXPECT_EQ(lib_sbrk(0x10000), kSbrkFailed);
    EXPECT_EQ(libErrno(), ENOMEM);
    EXPECT_EQ(_sys_heap_obj_count, 16u);
    // Back into the first object: every newer one is given back.
    void *pvSecond = _sys_heap_objs[cStart].base;
    EXPECT_EQ(lib_brk(start), 0);
    EXPECT_EQ(_sys_heap_obj_count, cStart);
    EXPECT_EQ(cur(), start);
    EXPECT_EQ(pageFlags(pvSecond), PAG_FREE);
}

TEST(ProgramBreak, NewObjectsAboveTheTopOneInTheContiguousModel)
{
    lib_uflags(0x0c, 0x04);
    _sys_heap_size = 0x10000;
    char *start = cur();
    // A hole below the top object: the system hands out the lowest free
    // range first, so the break has to look past it.
    PVOID pvHole = nullptr;
    ASSERT_EQ(DosAllocMem(&pvHole, 0x10000, PAG_READ | PAG_WRITE), 0u);
    bool fHoleBelow = pvHole < _sys_top_heap_obj->base;
    ASSERT_EQ(DosFreeMem(pvHole), 0u);
    size_t cbRoom = static_cast<char *>(_sys_top_heap_obj->end) - start;
    ASSERT_EQ(lib_sbrk(int(cbRoom)), start);
    for (int i = 0; i < 3; i++) {
        void *pvOldEnd = _sys_top_heap_obj->end;
        void *pvOld = lib_sbrk(0x10000);
        ASSERT_NE(pvOld, kSbrkFailed);
        EXPECT_EQ(pvOld, _sys_top_heap_obj->base);
        EXPECT_GE(_sys_top_heap_obj->base, pvOldEnd);
    }
    if (fHoleBelow) {
        PVOID pv = nullptr;
        ASSERT_EQ(DosAllocMem(&pv, 0x10000, PAG_READ | PAG_WRITE), 0u);
        EXPECT_EQ(pv, pvHole) << "the hole stayed free";
        DosFreeMem(pv);
    }
}

TEST(ProgramBreak, OneObjectOnlyInTheMonotonousModel)
{
    lib_uflags(0x0c, 0x00);
    char *start = cur();
    unsigned c = _sys_heap_obj_count;
    size_t cbRoom = static_cast<char *>(_sys_top_heap_obj->end) - start;
    EXPECT_EQ(lib_sbrk(int(cbRoom) + 1), kSbrkFailed);
    EXPECT_EQ(_sys_heap_obj_count, c);
    EXPECT_EQ(lib_sbrk(int(cbRoom)), start);
    EXPECT_EQ(lib_sbrk(1), kSbrkFailed);
}

TEST(HighMemoryProvider, ReservesInSixteenMiBStepsAndCommitsSixtyFourKiBSteps)
{
    ASSERT_EQ(lib_has_high_mem(), 1);
    // More than any chunk can have left (at most 16 MiB less 64 KiB): a new
    // reservation of 32 MiB, committed as far as asked.
    const size_t cbFirst = 0x1010000;
    size_t cb = cbFirst - 100;
    int fClean = 0;
    char *pvChunk = static_cast<char *>(lib_himem_alloc(nullptr, &cb, &fClean));
    ASSERT_NE(pvChunk, nullptr);
    EXPECT_TRUE(above512(pvChunk));
    EXPECT_EQ(cb, cbFirst);
    EXPECT_EQ(fClean, 1);
    EXPECT_NE(pageFlags(pvChunk + cb - 4096) & PAG_COMMIT, 0u);
    EXPECT_EQ(pageFlags(pvChunk + cb) & (PAG_COMMIT | PAG_FREE), 0u);
    EXPECT_EQ(pageFlags(pvChunk + 0x2000000 - 4096) & (PAG_COMMIT | PAG_FREE), 0u);
    // The next requests go on in the same chunk, 64 KiB at a time.
    cb = 100;
    fClean = 0;
    char *pvNext = static_cast<char *>(lib_himem_alloc(nullptr, &cb, &fClean));
    EXPECT_EQ(pvNext, pvChunk + cbFirst);
    EXPECT_EQ(cb, 0x10000u);
    EXPECT_EQ(fClean, 0);
    // Giving the tail back decommits it and keeps the chunk.
    lib_himem_release(nullptr, pvNext, 0x10000);
    EXPECT_EQ(pageFlags(pvNext) & PAG_COMMIT, 0u);
    EXPECT_NE(pageFlags(pvChunk) & PAG_COMMIT, 0u);
    cb = 0x10000;
    EXPECT_EQ(lib_himem_alloc(nullptr, &cb, &fClean), pvNext);
    // Giving the whole committed part back frees the reservation.
    lib_himem_release(nullptr, pvChunk, cbFirst + 0x10000);
    EXPECT_EQ(pageFlags(pvChunk), PAG_FREE);
}

TEST(HighMemoryProvider, ReleaseCanCoverAdjacentChunks)
{
    // Whole reservations, larger than what any chunk has left.
    size_t cb1 = 0x1000000, cb2 = 0x1000000;
    int fClean = 0;
    char *pv1 = static_cast<char *>(lib_himem_alloc(nullptr, &cb1, &fClean));
    char *pv2 = static_cast<char *>(lib_himem_alloc(nullptr, &cb2, &fClean));
    ASSERT_NE(pv1, nullptr);
    ASSERT_NE(pv2, nullptr);
    char *lo = pv1 < pv2 ? pv1 : pv2;
    if (lo + 0x1000000 != (pv1 < pv2 ? pv2 : pv1))
        GTEST_SKIP() << "the two chunks are not adjacent";
    lib_himem_release(nullptr, lo, 0x2000000);
    EXPECT_EQ(pageFlags(pv1), PAG_FREE);
    EXPECT_EQ(pageFlags(pv2), PAG_FREE);
}

TEST(DefaultHeaps, VoteDecidesWhereMallocLives)
{
    EXPECT_EQ(lib_heap_get_result(), -1);
    // While the vote is open, malloc is served from the low heap and no
    // thread remembers a default heap.
    void *early = lib_malloc(100);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(lib_mheap(early), _um_low_heap);
    EXPECT_EQ(lib_udefault(nullptr), nullptr);
    lib_heap_end_voting();
    EXPECT_EQ(lib_heap_get_result(), 1);
    void *later = lib_malloc(100);
    EXPECT_TRUE(above512(later));
    EXPECT_EQ(lib_mheap(later), _um_high_heap);
    EXPECT_EQ(_um_regular_heap, _um_high_heap);
    EXPECT_EQ(lib_udefault(nullptr), _um_high_heap);
    EXPECT_NE(_um_high_heap, _um_low_heap);
    void *tiled = lib_tmalloc(1000);
    EXPECT_TRUE(tileOk(tiled, 1000));
    EXPECT_EQ(_um_tiled_heap, _um_low_heap);
    EXPECT_EQ(lib_mheap(lib_lmalloc(10)), _um_low_heap);
    char *copy = lib_hstrdup("heap");
    EXPECT_STREQ(copy, "heap");
    EXPECT_TRUE(above512(copy));
    lib_free(early);
    lib_free(later);
    lib_tfree(tiled);
    lib_free(copy);
    EXPECT_EQ(lib_heapchk(), kHeapOk);
}

TEST(DefaultHeaps, LowVoteKeepsMallocLow)
{
    lib_heap_vote(0);
    lib_heap_end_voting();
    EXPECT_EQ(lib_heap_get_result(), 0);
    void *p = lib_malloc(1000);
    EXPECT_FALSE(above512(p));
    EXPECT_EQ(_um_regular_heap, _um_low_heap);
    lib_free(p);
}

TEST(DefaultHeaps, AllRootsMeetWithoutHighMemory)
{
    EXPECT_EQ(lib_has_high_mem(), 0);
    lib_heap_end_voting();
    void *p = lib_malloc(50);
    void *h = lib_hmalloc(50);
    void *t = lib_tmalloc(50);
    EXPECT_FALSE(above512(p));
    EXPECT_FALSE(above512(h));
    EXPECT_NE(_um_low_heap, nullptr);
    EXPECT_EQ(_um_high_heap, _um_low_heap);
    EXPECT_EQ(_um_tiled_heap, _um_low_heap);
    EXPECT_EQ(_um_regular_heap, _um_low_heap);
    lib_free(p);
    lib_free(h);
    lib_free(t);
}

TEST(DefaultHeaps, FamilyEdges)
{
    lib_heap_end_voting();
    void *z1 = lib_malloc(0), *z2 = lib_malloc(0);
    EXPECT_NE(z1, nullptr);
    EXPECT_NE(z1, z2);
    lib_free(z1);
    lib_free(z2);
    lib_free(nullptr);
    void *p = lib_realloc(nullptr, 30);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lib_msize(p), 30u);
    EXPECT_EQ(lib_realloc(p, 0), nullptr);
    EXPECT_EQ(lib_msize(nullptr), 0u);
    EXPECT_EQ(lib_mheap(nullptr), nullptr);
    libErrno() = 0;
    EXPECT_EQ(lib_calloc(0x10000, 0x10000), nullptr);
    EXPECT_EQ(libErrno(), 0);
    auto *zeroed = static_cast<unsigned char *>(lib_calloc(300, 7));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 2100; i++)
        ASSERT_EQ(zeroed[i], 0) << i;
    lib_free(zeroed);
    libErrno() = 0;
    EXPECT_EQ(lib_malloc(0xfffffff0), nullptr);
    EXPECT_EQ(libErrno(), ENOMEM);
    void *big = lib_malloc(100);
    libErrno() = 0;
    EXPECT_EQ(lib_realloc(big, 0xfffffff0), nullptr);
    EXPECT_EQ(libErrno(), ENOMEM);
    EXPECT_EQ(lib_msize(big), 100u);
    lib_free(big);
    void *t = lib_trealloc(nullptr, 65536);
    EXPECT_TRUE(tileOk(t, 65536));
    t = lib_trealloc(t, 3000);
    EXPECT_TRUE(tileOk(t, 3000));
    lib_tfree(t);
    EXPECT_EQ(lib_heapchk(), kHeapOk);
    EXPECT_EQ(lib_heapmin(), 0);
    EXPECT_EQ(lib_heapchk(), kHeapOk);
}

// The tiled default heap grows enough for blocks that must start on a
// 64 KiB line; huge requests of the calloc and tiled calls leave errno
// alone, the others say ENOMEM.
TEST(DefaultHeaps, TiledBlocksAndHugeRequests)
{
    lib_heap_end_voting();
    std::vector<void *> blocks;
    for (size_t cb : {size_t(65536), size_t(93872), size_t(65536), size_t(200000)}) {
        void *t = lib_tmalloc(cb);
        ASSERT_NE(t, nullptr) << cb;
        EXPECT_TRUE(tileOk(t, cb)) << t << " " << cb;
        blocks.push_back(t);
    }
    for (void *t : blocks)
        lib_tfree(t);
    EXPECT_EQ(lib_heapchk(), kHeapOk);

    constexpr size_t kHuge = 0xfffffff0;
    libErrno() = 0;
    EXPECT_EQ(lib_calloc(1, kHuge), nullptr);
    EXPECT_EQ(lib_calloc(kHuge, 1), nullptr);
    EXPECT_EQ(lib_tcalloc(1, kHuge), nullptr);
    EXPECT_EQ(lib_hcalloc(1, kHuge), nullptr);
    EXPECT_EQ(lib_lcalloc(1, kHuge), nullptr);
    EXPECT_EQ(lib_tmalloc(kHuge), nullptr);
    EXPECT_EQ(libErrno(), 0);
    for (auto alloc : {lib_malloc, lib_hmalloc, lib_lmalloc}) {
        libErrno() = 0;
        EXPECT_EQ(alloc(kHuge), nullptr);
        EXPECT_EQ(libErrno(), ENOMEM);
    }
}

namespace {

std::atomic<int> gcThreadFailures;
std::atomic<int> gcThreadsDone;

void APIENTRY churn(ULONG ulSeed)
{
    std::mt19937 rnd(ulSeed);
    std::vector<unsigned char *> blocks;
    for (int i = 0; i < 20000; i++) {
        if (blocks.size() < 200 && (blocks.empty() || rnd() % 2)) {
            size_t cb = rnd() % 3 == 0 ? rnd() % 4000 : rnd() % 64;
            auto *p = static_cast<unsigned char *>(lib_malloc(cb + 1));
            if (!p) {
                gcThreadFailures++;
                return;
            }
            p[0] = static_cast<unsigned char>(ulSeed);
            p[cb] = static_cast<unsigned char>(ulSeed);
            blocks.push_back(p);
        } else {
            size_t j = rnd() % blocks.size();
            if (blocks[j][0] != static_cast<unsigned char>(ulSeed))
                gcThreadFailures++;
            lib_free(blocks[j]);
            blocks[j] = blocks.back();
            blocks.pop_back();
        }
    }
    for (unsigned char *p : blocks)
        lib_free(p);
    gcThreadsDone++;
}

}  // namespace

TEST(DefaultHeaps, MallocFromSeveralThreadsAtOnce)
{
    lib_heap_end_voting();
    TID atid[4];
    for (ULONG i = 0; i < 4; i++)
        ASSERT_EQ(DosCreateThread(&atid[i], churn, 17 + i, 0, 256 * 1024), 0u);
    // A thread that ended already has no id left to wait for.
    for (TID &tid : atid) {
        APIRET rc = DosWaitThread(&tid, DCWW_WAIT);
        EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_INVALID_THREADID) << rc;
    }
    for (int i = 0; i < 3000 && gcThreadsDone.load() < 4; i++)
        DosSleep(10);
    ASSERT_EQ(gcThreadsDone.load(), 4);
    EXPECT_EQ(gcThreadFailures.load(), 0);
    EXPECT_EQ(lib_heapchk(), kHeapOk);
    HeapStats s{};
    EXPECT_EQ(lib_ustats(_um_regular_heap, &s), kHeapOk);
}

TEST(DefaultHeaps, LowHeapGrowsItsSegmentAlongTheBreak)
{
    // The low heap starts over 64 KiB of the break.
    void *first = lib_lmalloc(16);
    ASSERT_NE(first, nullptr);
    char *brk0 = cur();
    EXPECT_EQ(static_cast<char *>(_sys_top_heap_obj->base) + 0x10000, brk0);
    // 100 KiB do not fit: the break moves by the footprint and 512 bytes,
    // rounded up to 64 KiB, and the segment grows where it lies.
    char *p = static_cast<char *>(lib_lmalloc(100 * 1024));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cur(), brk0 + 0x20000);
    HeapStats s{};
    EXPECT_EQ(lib_ustats(_um_low_heap, &s), kHeapOk);
    EXPECT_EQ(s.segments, 1u);
    // Growing the last block of the newest segment extends the segment
    // in place through the break.
    memset(p, 0x33, 100 * 1024);
    EXPECT_EQ(lib_realloc(p, 400 * 1024), p);
    EXPECT_GE(cur(), p + 400 * 1024);
    EXPECT_EQ(static_cast<unsigned char>(p[100 * 1024 - 1]), 0x33u);
    EXPECT_EQ(lib_uheapchk(_um_low_heap), kHeapOk);
    // Freed, the tail goes back to the break.
    lib_free(p);
    EXPECT_EQ(lib_uheapmin(_um_low_heap), 0);
    EXPECT_EQ(cur(), brk0);
    EXPECT_EQ(lib_uheapchk(_um_low_heap), kHeapOk);
    lib_free(first);
}

// The panic ends the process with exit code 127 and its report on
// standard error. (The forked child of the "fast" style keeps the platform
// of this process; the re-executed one of "threadsafe" would not.)
TEST(DefaultHeapsDeathTest, FreeingTwiceEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    void *p = lib_lmalloc(100);
    lib_free(p);
    EXPECT_EXIT(lib_free(p), testing::ExitedWithCode(127), "Tried to free block twice");
    void *q = lib_lmalloc(8);
    lib_free(q);
    EXPECT_EXIT(lib_realloc(q, 50), testing::ExitedWithCode(127), "Tried to reallocate freed block");
}
