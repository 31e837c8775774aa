// Library start-up and shutdown: the fork record at the head of the
// library's data, what the bootstrap caches, a second bootstrap, the
// constructor lists, the C runtime reference count, the halves of the
// start-up fork callbacks, and the clock.
#include <gtest/gtest.h>
#include <link.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "../../platform/programs/thread_waits.h"

extern "C" {
// The test reads the library's own mutexes through this mirror, so the order and sizes of the
// fields have to match what the library lays out: hev at 0, Owner at 8, pszDesc at 12.
struct LibFmutex {
    volatile unsigned long hev;
    volatile signed char fs;
    unsigned char flags;
    unsigned char padding[2];
    volatile unsigned long Owner;
    const char *pszDesc;
};
struct ForkCallback {
    int (*pfnCallback)(void *, int);
    unsigned uPriority;
};
// One marker word comes right before this record in the library's data. With 32-bit pointers the
// record takes 64 bytes, which is the size the search in libraryForkRecord has to leave room for.
struct ForkModule {
    unsigned uVersion;
    void *pfnAtFork;
    ForkCallback **papParent1;
    ForkCallback **papChild1;
    void *pvDataSegBase;
    void *pvDataSegEnd;
    unsigned fFlags;
    ForkModule *pNext;
    unsigned auReserved[8];
};
// The fork handle, as far as the start-up callbacks use it.
struct ForkHandle {
    unsigned uVersion;
    int pidParent;
    int pidChild;
    unsigned cb;
    unsigned long hmtx, hevParent, hevChild;
    unsigned cmsecTimeout;
    void *pfnDoFork;
    unsigned auReserved[55];
    void *pfnDuplicatePages;
    int (*pfnInvoke)(ForkHandle *, int (*)(ForkHandle *, void *, size_t), void *, size_t);
    void *pfnFlush;
    int (*pfnCompletionCallback)(ForkHandle *, void (*)(void *, int, int), void *, int);
};

int __init_dll(int, unsigned long);
int _CRT_init(void);
void _CRT_term(void);
void __ctordtorInit1(int *);
void __ctordtorTerm1(int *);
int initdllForkParent1(ForkHandle *, int);
int initdllForkChild1(ForkHandle *, int);
int initdllForkTLM(ForkHandle *, void *, size_t);
void _sys_get_clock(unsigned long *);
int *_errno(void);
void *__libc_threadLookup(unsigned);
void __libc_threadDereference(void *);
int __libc_threadEnum(int (*)(void *, void *), void *);
void **_threadstore(void);
// The record carries its own link, so it must stay alive as long as it is registered. The test
// that registers one makes it static for that reason.
struct TermRec {
    TermRec *pNext;
    unsigned fFlags;
    void (*pfnCallback)(TermRec *, unsigned);
};
int __libc_ThreadRegisterTermCallback(TermRec *);
void __libc_threadTermination(unsigned);
char *_std_getenv(const char *);
// The exit-handler records as the library lays them out.
struct AtExitRecord {
    volatile int enmType;
    unsigned long hmod;
    void *apv[2];
};
// A chunk is a link, a count of used slots and 64 records of 16 bytes. Claiming a slot means using
// a[c] and raising c. Newer chunks are linked in front of older ones.
struct AtExitChunk {
    AtExitChunk *volatile pNext;
    volatile unsigned c;
    AtExitRecord a[64];
};
extern AtExitChunk *volatile __libc_gAtExitHead;
void __libc_Back_termDll(unsigned, unsigned long);
void __libc_HeapEndVoting(void);
int __libc_HeapGetResult(void);

extern unsigned char _osmajor, _osminor;
extern int _sys_pid, _sys_ppid;
extern unsigned long _sys_clock0_ms;
extern int __libc_gfNoUnix;
extern unsigned long *__libc_gpTLS;
extern PPIB __libc_GpFIBPIB;
extern PGINFOSEG __libc_GpFIBGIS;
extern PLINFOSEG __libc_GpFIBLIS;
extern LibFmutex _sys_heap_fmutex, _sys_gmtxHimem, __libc_gmtxExec;
}

// Nine words (36 bytes), 55 reserved words (220 bytes) and pfnDuplicatePages come first: 36 + 220
// + 4 = 260. The callbacks under test call through this slot, so a shifted field would make them
// jump through the wrong pointer.
static_assert(offsetof(ForkHandle, pfnInvoke) == 260);

namespace {

// The phases a fork callback is called with. Each callback acts in some of them and must return 0
// without doing anything in the others, which the tests below check phase by phase.
constexpr int kOpExecParent = 0x10, kOpExecChild = 0x20, kOpForkParent = 0x30, kOpForkChild = 0x40;

// The writable segment of corvx0.dll.
struct Segment {
    char *begin = nullptr, *end = nullptr;
};

// Walks the loaded modules until the name matches. Both pointers stay null when the library is not
// found, so callers check begin or the record found from it.
Segment libraryDataSegment()
{
    Segment seg;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *pv) {
            const char *name = info->dlpi_name;
            size_t n = strlen(name);
            // "corvx0.dll" has 10 characters. The length test comes first because a shorter name,
            // such as the empty one of the main program, would make n - 10 wrap around.
            if (n < 10 || strcmp(name + n - 10, "corvx0.dll") != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W)) {
                    auto *s = static_cast<Segment *>(pv);
                    s->begin = reinterpret_cast<char *>(info->dlpi_addr + ph.p_vaddr);
                    // The size in memory, not in the file, so that the zero-filled data at the end
                    // counts as part of the segment.
                    s->end = s->begin + ph.p_memsz;
                }
            }
            // A nonzero result ends the walk over the modules.
            return 1;
        },
        &seg);
    return seg;
}

// The library's fork record: the word after the marker 0x00BA0BAB.
ForkModule *libraryForkRecord(const Segment &seg)
{
    // Steps by words, as the marker is word-aligned, and stops where marker and record (68 bytes)
    // no longer fit. With a null segment the loop does not run and the result is null.
    for (char *p = seg.begin; p + sizeof(ForkModule) + 4 <= seg.end; p += 4) {
        unsigned w[2];
        memcpy(w, p, sizeof(w));
        // The version word is checked too, so that a stray copy of the marker elsewhere in the
        // data is not taken for the record.
        if (w[0] == 0x00BA0BAB && w[1] == 0x10000)
            return reinterpret_cast<ForkModule *>(p + 4);
    }
    return nullptr;
}

// A callback set in the set form: its entries.
std::vector<ForkCallback *> setEntries(ForkCallback **set)
{
    std::vector<ForkCallback *> v;
    // A set starts with the word -2 and ends with a null pointer. Anything else gives an empty
    // result, which the callers' checks then report as a failure.
    if (reinterpret_cast<uintptr_t>(set[0]) != 0xFFFFFFFE)
        return v;
    for (ForkCallback **pp = set + 1; *pp; ++pp)
        v.push_back(*pp);
    return v;
}

// The numbers of the list functions in the order they ran. Each check clears it first, since all
// instances of ran() append to it.
std::vector<int> gRan;
template <int N>
void ran()
{
    gRan.push_back(N);
}
// Constructor lists are arrays of int, so a function's address has to fit in one. That holds only
// with 32-bit pointers.
int fn(void (*f)())
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(f));
}

}  // namespace

TEST(Startup, ForkRecordHeadsTheLibraryData)
{
    Segment seg = libraryDataSegment();
    ASSERT_NE(seg.begin, nullptr);
    ForkModule *mod = libraryForkRecord(seg);
    ASSERT_NE(mod, nullptr);
    // The range a fork copies starts at the marker, one word before the record, and runs to the
    // end of the zero-filled data.
    EXPECT_EQ(mod->pvDataSegBase, reinterpret_cast<char *>(mod) - 4);
    EXPECT_EQ(mod->pvDataSegEnd, seg.end);
    EXPECT_NE(mod->pfnAtFork, nullptr);
    EXPECT_EQ(mod->fFlags, 0u);
    for (unsigned w : mod->auReserved)
        EXPECT_EQ(w, 0u);

    // Both sets lie in the copied range and hold the start-up callbacks
    // at the highest priority.
    for (ForkCallback **set : {mod->papParent1, mod->papChild1}) {
        EXPECT_GT(reinterpret_cast<char *>(set), static_cast<char *>(mod->pvDataSegBase));
        EXPECT_LT(reinterpret_cast<char *>(set), static_cast<char *>(mod->pvDataSegEnd));
        std::vector<ForkCallback *> entries = setEntries(set);
        ASSERT_FALSE(entries.empty());
        bool highest = false;
        // Other parts of the library may have entries in the same set, so it is enough that one
        // entry has the highest priority.
        for (ForkCallback *cb : entries) {
            EXPECT_NE(cb->pfnCallback, nullptr);
            highest |= cb->uPriority == 0xFFFFFFFF;
        }
        EXPECT_TRUE(highest);
    }
    bool parentHasStartup = false, childHasStartup = false;
    // The two function types differ in their first parameter, so the addresses are compared as
    // plain pointers.
    for (ForkCallback *cb : setEntries(mod->papParent1))
        parentHasStartup |= reinterpret_cast<void *>(cb->pfnCallback) == reinterpret_cast<void *>(&initdllForkParent1);
    for (ForkCallback *cb : setEntries(mod->papChild1))
        childHasStartup |= reinterpret_cast<void *>(cb->pfnCallback) == reinterpret_cast<void *>(&initdllForkChild1);
    EXPECT_TRUE(parentHasStartup);
    EXPECT_TRUE(childHasStartup);
}

TEST(Startup, BootstrapCachedTheProcessFacts)
{
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    // The library has to hold the very same pointers as the system returns; equal contents in a
    // copy would not pass.
    EXPECT_EQ(__libc_GpFIBPIB, pib);
    EXPECT_EQ(__libc_GpFIBGIS, os2GlobalInfo());
    EXPECT_EQ(__libc_GpFIBLIS, os2LocalInfo());
    EXPECT_EQ(ULONG(_sys_pid), pib->pib_ulpid);
    EXPECT_EQ(ULONG(_sys_ppid), pib->pib_ulppid);
    ULONG ver[2];
    ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, ver, sizeof(ver)), NO_ERROR);
    EXPECT_EQ(_osmajor, ver[0]);
    EXPECT_EQ(_osminor, ver[1]);

    const std::pair<LibFmutex *, const char *> mutexes[] = {{&_sys_heap_fmutex, "LIBC SYS Heap Mutex"},
                                                            {&_sys_gmtxHimem, "LIBC SYS Highmem Mutex"},
                                                            {&__libc_gmtxExec, "LIBC SYS Exec Mutex"}};
    for (auto [m, desc] : mutexes) {
        EXPECT_STREQ(m->pszDesc, desc);
        // A nonzero handle shows that the bootstrap really created the semaphore behind the mutex
        // and did not just fill in the description.
        EXPECT_NE(m->hev, 0u) << desc;
        EXPECT_EQ(m->padding[0], 'f');
    }
    // The thread-local word holds this thread's block, whose first field is
    // errno.
    ASSERT_NE(__libc_gpTLS, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(os2TlmGet(__libc_gpTLS)), static_cast<void *>(_errno()));
}

TEST(Startup, SecondBootstrapOnlyVotes)
{
    // What the first bootstrap set up. A second one that initialised again would replace these,
    // and the semaphore or thread word in use would be lost.
    const unsigned long clock0 = _sys_clock0_ms;
    const unsigned long hevHeap = _sys_heap_fmutex.hev;
    unsigned long *tls = __libc_gpTLS;
    // Needs a process in which nobody has set this yet. The test leaves it at 1, since no later
    // call takes it back.
    EXPECT_EQ(__libc_gfNoUnix, 0);
    // Lets the millisecond counter move on, so that a clock base read a second time would differ
    // from clock0.
    DosSleep(20);
    EXPECT_EQ(__init_dll(2, 0), 0);
    EXPECT_EQ(__libc_gfNoUnix, 1);
    EXPECT_EQ(_sys_clock0_ms, clock0);
    EXPECT_EQ(_sys_heap_fmutex.hev, hevHeap);
    EXPECT_EQ(__libc_gpTLS, tls);
    EXPECT_EQ(__init_dll(0, 0), 0);
    EXPECT_EQ(__libc_gfNoUnix, 1);  // the bit is only ever set
    // The votes of these calls counted: a caller that needs its default
    // heap in low memory got it.
    __libc_HeapEndVoting();
    EXPECT_EQ(__libc_HeapGetResult(), 0);
}

TEST(Startup, ConstructorListsRunInBothForms)
{
    struct Case {
        const char *what;
        std::vector<int> words;
        int offset;  // where the list is passed
        std::vector<int> forwards;
    };
    // Three functions that can be told apart by the number they append, so gRan shows both which
    // ones ran and in which order.
    const int a = fn(ran<1>), b = fn(ran<2>), c = fn(ran<3>);
    // In the counted form the count includes the -1 word: {4, -1, a, b, c} has three functions and
    // {1, -1, a} has none, although a follows. The list may be passed at its count (offset 0) or
    // at the -1 word (offset 1).
    const Case cases[] = {
        {"set form", {-2, a, b, c, 0}, 0, {1, 2, 3}},
        {"empty set", {-2, 0}, 0, {}},
        {"counted, by the count", {4, -1, a, b, c}, 0, {1, 2, 3}},
        {"counted, by the -1 word", {4, -1, a, b, c}, 1, {1, 2, 3}},
        {"counted, count 1", {1, -1, a}, 0, {}},
        {"counted, second word not -1", {3, a, b, c}, 0, {}},
        {"counted, count 0", {0, -1, a}, 0, {}},
    };
    for (const Case &k : cases) {
        // The cases are const and the functions take a plain int pointer, so each case runs on a
        // copy.
        std::vector<int> words = k.words;
        gRan.clear();
        __ctordtorInit1(words.data() + k.offset);
        EXPECT_EQ(gRan, k.forwards) << k.what;
        gRan.clear();
        __ctordtorTerm1(words.data() + k.offset);
        // Termination runs the same functions backwards: 1, 2, 3 at the start becomes 3, 2, 1 at
        // the end.
        EXPECT_EQ(gRan, std::vector<int>(k.forwards.rbegin(), k.forwards.rend())) << k.what;
    }
    gRan.clear();
    __ctordtorInit1(nullptr);
    __ctordtorTerm1(nullptr);
    EXPECT_TRUE(gRan.empty());
}

TEST(Startup, CrtInitRunsOnlyFromZeroToOne)
{
    // The library's own load holds one reference. Only a call that takes
    // the count from 0 to 1 runs the list, and that run clears errno.
    *_errno() = 5;
    // The count goes from 1 to 4 here, and the four calls of _CRT_term below take it to 0. errno
    // keeps its 5 because none of these calls starts from 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(_CRT_init(), 0);
    EXPECT_EQ(*_errno(), 5);
    for (int i = 0; i < 4; ++i)
        _CRT_term();
    _CRT_term();  // one too many: logged, and the count stays at 0
    *_errno() = 5;
    // Goes from 0 to 1 and so clears errno. Had the extra call left the count at -1, this one
    // would only reach 0 and the 5 would remain. The count is 1 again afterwards, as before the
    // test.
    EXPECT_EQ(_CRT_init(), 0);
    EXPECT_EQ(*_errno(), 0);
}

TEST(Startup, ForkParentAsksTheChildToPlaceTheThreadWord)
{
    // Static, because a lambda that is passed as a plain function pointer cannot capture locals.
    static struct {
        int calls = 0;
        void *pfn = nullptr;
        std::vector<unsigned char> arg;
    } seen;
    ForkHandle h = {};
    h.pfnInvoke = [](ForkHandle *, int (*pfn)(ForkHandle *, void *, size_t), void *pv, size_t cb) {
        seen.calls++;
        seen.pfn = reinterpret_cast<void *>(pfn);
        seen.arg.assign(static_cast<unsigned char *>(pv), static_cast<unsigned char *>(pv) + cb);
        // A value of its own, to show that the callback hands the result of the invocation back to
        // its caller.
        return 7;
    };
    for (int op : {kOpExecChild, kOpForkParent, kOpForkChild})
        EXPECT_EQ(initdllForkParent1(&h, op), 0);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(initdllForkParent1(&h, kOpExecParent), 7);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.pfn, reinterpret_cast<void *>(&initdllForkTLM));
    // Two 32-bit words: the address of the thread-local word and the value it holds in this
    // thread. initdllForkTLM takes exactly this record.
    ASSERT_EQ(seen.arg.size(), 8u);
    void *words[2];
    memcpy(words, seen.arg.data(), 8);
    EXPECT_EQ(words[0], __libc_gpTLS);
    EXPECT_EQ(words[1], static_cast<void *>(_errno()));
}

TEST(Startup, ForkTlmPlacesTheWordAtTheParentsAddress)
{
    // The next free thread-local word, found and given back.
    PULONG next;
    // Freeing the word at once makes it the one the next allocation returns, so its address serves
    // as one that the callback can reach.
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &next), NO_ERROR);
    DosFreeThreadLocalMemory(next);

    ForkHandle h = {};
    void *args[2] = {next, reinterpret_cast<void *>(0x12345678)};
    EXPECT_EQ(initdllForkTLM(&h, args, sizeof(args)), 0);
    EXPECT_EQ(os2TlmGet(next), 0x12345678u);
    // The word stays; the ones tried on the way were given back.
    PULONG after;
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &after), NO_ERROR);
    // The allocator does not hand out next again, so the callback still holds it. The test has to
    // free it itself.
    EXPECT_NE(after, next);
    DosFreeThreadLocalMemory(after);
    DosFreeThreadLocalMemory(next);

    // An address no allocation returns: every word tried is given back.
    void *nowhere[2] = {reinterpret_cast<void *>(0x1234), nullptr};
    EXPECT_EQ(initdllForkTLM(&h, nowhere, sizeof(nowhere)), -12);
    PULONG again;
    ASSERT_EQ(DosAllocThreadLocalMemory(1, &again), NO_ERROR);
    // If the failed search had kept any of the words it tried, the first free one would no longer
    // be next.
    EXPECT_EQ(again, next);
    DosFreeThreadLocalMemory(again);

    // A record of the wrong size is refused before it is read.
    EXPECT_EQ(initdllForkTLM(&h, args, 4), -22);
}

TEST(Startup, ForkChildTakesItsIdsAndClock)
{
    const int pid = _sys_pid, ppid = _sys_ppid;
    ForkHandle h = {};
    h.pidParent = 0x66;
    h.pidChild = 0x77;
    // The phases that must leave the ids alone come first, while the old ids are still there to
    // compare with.
    for (int op : {kOpExecParent, kOpExecChild, kOpForkParent})
        EXPECT_EQ(initdllForkChild1(&h, op), 0);
    EXPECT_EQ(_sys_pid, pid);
    const unsigned long clock0 = _sys_clock0_ms;
    DosSleep(20);
    EXPECT_EQ(initdllForkChild1(&h, kOpForkChild), 0);
    EXPECT_EQ(_sys_pid, 0x77);
    EXPECT_EQ(_sys_ppid, 0x66);
    // The sleep makes the new clock base at least 20 ms later. The unsigned difference stays right
    // even if the counter wraps in between.
    EXPECT_GE(_sys_clock0_ms - clock0, 20u);
    EXPECT_EQ(__libc_GpFIBLIS, os2LocalInfo());
    // Other tests compare these ids with the process information block, so the made-up ones must
    // not stay behind.
    _sys_pid = pid;
    _sys_ppid = ppid;
}

TEST(Startup, ClockIsTheMillisecondCounter)
{
    unsigned long a, b;
    _sys_get_clock(&a);
    DosSleep(30);
    _sys_get_clock(&b);
    EXPECT_GE(b - a, 30u);
    // Checks the unit: a counter in microseconds would show at least 30000 here.
    EXPECT_LT(b - a, 3000u);
    EXPECT_LE(_sys_clock0_ms, a);
}

TEST(Startup, ThreadDatabaseStaysLockedUntilTheParentsCompletion)
{
    Segment seg = libraryDataSegment();
    ForkModule *mod = libraryForkRecord(seg);
    ASSERT_NE(mod, nullptr);
    ForkCallback *threadParent = nullptr;
    // The thread database's callback is not exported by name, so it is found by its priority.
    for (ForkCallback *cb : setEntries(mod->papParent1))
        if (cb->uPriority == 0xFFFFFF02)
            threadParent = cb;
    ASSERT_NE(threadParent, nullptr);

    static struct {
        void (*pfn)(void *, int, int) = nullptr;
        void *arg = nullptr;
        int ctx = -1;
    } completion;
    ForkHandle h = {};
    h.pfnCompletionCallback = [](ForkHandle *, void (*pfn)(void *, int, int), void *pv, int ctx) {
        completion.pfn = pfn;
        completion.arg = pv;
        completion.ctx = ctx;
        return 0;
    };
    EXPECT_EQ(threadParent->pfnCallback(&h, kOpForkParent), 0);
    EXPECT_EQ(completion.pfn, nullptr);
    // This phase takes the lock and registers the completion callback that releases it. If nothing
    // was registered, the test has to stop here, as the lock could not be released below.
    ASSERT_EQ(threadParent->pfnCallback(&h, kOpExecParent), 0);
    ASSERT_NE(completion.pfn, nullptr);
    EXPECT_EQ(completion.ctx, 2);  // both sides

    // Held: a lookup on another thread waits for the parent's completion.
    std::atomic<int> looked{0};
    TID tid;
    static std::atomic<int> *pLooked;
    // The thread's function cannot capture, so it reaches the local flag through a static pointer.
    // The flag stays valid because the test waits for the thread before it returns.
    pLooked = &looked;
    ASSERT_EQ(DosCreateThread(
                  &tid,
                  [](ULONG) {
                      void *p = __libc_threadLookup(1);
                      // A successful lookup counts as a reference, which has to be given back.
                      if (p)
                          __libc_threadDereference(p);
                      *pLooked = 1;
                  },
                  0, 0, 0x10000),
              NO_ERROR);
    // The check of the flag means something only once the thread is known to be blocked; before
    // that, 0 could just mean that it had not started.
    EXPECT_TRUE(awaitBlocked(tid)) << "the lookup never waited";
    EXPECT_EQ(looked.load(), 0);
    completion.pfn(completion.arg, 0, 1);  // the parent's completion
    DosWaitThread(&tid, DCWW_WAIT);
    EXPECT_EQ(looked.load(), 1);
    completion.pfn(completion.arg, 0, 0);  // the other side: nothing left to do
}

TEST(Startup, ThreadDatabaseStartsAfreshInTheForkChild)
{
    Segment seg = libraryDataSegment();
    ForkModule *mod = libraryForkRecord(seg);
    ASSERT_NE(mod, nullptr);
    ForkCallback *threadChild = nullptr;
    for (ForkCallback *cb : setEntries(mod->papChild1))
        if (cb->uPriority == 0xFFFFFF02)
            threadChild = cb;
    ASSERT_NE(threadChild, nullptr);

    // State a child copies from its parent: another thread's block, errno,
    // a thread-local value, a termination callback.
    void *other = nullptr;
    TID tid;
    static void **pOther;
    pOther = &other;
    // _errno returns the address of errno in the calling thread's block, so this makes the library
    // create a block for a second thread.
    ASSERT_EQ(DosCreateThread(&tid, [](ULONG) { *pOther = _errno(); }, 0, 0, 0x10000), NO_ERROR);
    DosWaitThread(&tid, DCWW_WAIT);
    ASSERT_NE(other, nullptr);
    *_errno() = 77;
    *_threadstore() = reinterpret_cast<void *>(0x1234);
    static int called;
    static TermRec rec{nullptr, 0, [](TermRec *, unsigned) { ++called; }};
    ASSERT_EQ(__libc_ThreadRegisterTermCallback(&rec), 0);

    // The exec phase must leave the state alone, so errno still has its 77. Only the fork phase
    // starts afresh.
    EXPECT_EQ(threadChild->pfnCallback(nullptr, kOpExecChild), 0);
    EXPECT_EQ(*_errno(), 77);
    EXPECT_EQ(threadChild->pfnCallback(nullptr, kOpForkChild), 0);

    // The child's only thread has a fresh block, alone in the database.
    EXPECT_EQ(*_errno(), 0);
    EXPECT_EQ(*_threadstore(), nullptr);
    int live = 0;
    // The callback counts the block and returns 0, so the walk goes on to the end and itself
    // returns 0.
    EXPECT_EQ(__libc_threadEnum([](void *, void *pv) { return ++*static_cast<int *>(pv), 0; }, &live), 0);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(__libc_threadLookup(os2CurrentTid()), static_cast<void *>(_errno()));
    called = 0;
    // Runs the termination callbacks for this thread. The one registered above must be gone, so
    // its count stays 0.
    __libc_threadTermination(0);
    EXPECT_EQ(called, 0);
}

TEST(Startup, EnvironmentComesFromTheProcessBlock)
{
    // The driver's OS/2 environment block was composed from the host's.
    const char *key = getenv("OS2_INSTANCE");
    ASSERT_NE(key, nullptr);
    const char *value = _std_getenv("OS2_INSTANCE");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, key);
    // The result points into the process's own environment block and is not a copy.
    EXPECT_GE(reinterpret_cast<uintptr_t>(value), reinterpret_cast<uintptr_t>(__libc_GpFIBPIB->pib_pchenv));
    EXPECT_EQ(_std_getenv("CORVX0_NO_SUCH_VARIABLE"), nullptr);
    EXPECT_EQ(_std_getenv("OS2_INSTANCE="), nullptr);
    EXPECT_EQ(_std_getenv(""), nullptr);
}

// The termination of a module marks the exit handlers it registered as
// unloaded, in every chunk, and leaves the others' alone.
TEST(Startup, TerminationOfAModuleUnloadsItsExitHandlers)
{
    // Only the two ordinary types turn into unloaded. A record of type kTrans keeps its type even
    // when its module matches.
    constexpr int kAtExit = 1, kOnExit = 2, kTrans = 3, kUnloaded = 4;
    constexpr unsigned long kGone = 0x1234, kStays = 0x5678;
    static AtExitChunk newer;
    struct {
        AtExitChunk *chunk;
        int type;
        unsigned long hmod;
        int want;
    } cases[] = {
        {&newer, kAtExit, kGone, kUnloaded}, {&newer, kOnExit, kGone, kUnloaded},
        {&newer, kAtExit, kStays, kAtExit},  {&newer, kTrans, kGone, kTrans},
        {nullptr, kOnExit, kGone, kUnloaded}, {nullptr, kOnExit, kStays, kOnExit},
    };
    AtExitChunk *older = __libc_gAtExitHead;
    ASSERT_NE(older, nullptr);
    // The test adds its records behind those already in the chunk and puts this count back at the
    // end. Otherwise its records, which have null callbacks, would still be in use at exit.
    const unsigned cOlder = older->c;
    std::vector<AtExitRecord *> recs;
    for (auto &c : cases) {
        AtExitChunk *chunk = c.chunk ? c.chunk : older;
        AtExitRecord &r = chunk->a[chunk->c++];
        r = AtExitRecord{c.type, c.hmod, {nullptr, nullptr}};
        recs.push_back(&r);
    }
    newer.pNext = older;
    // The new chunk heads the list only during the call. The old head is put back before the
    // checks, so a failed one cannot leave the test's chunk linked.
    __libc_gAtExitHead = &newer;
    __libc_Back_termDll(1, kGone);
    __libc_gAtExitHead = older;
    // recs and cases run in parallel. The records can still be read after the chunk is unlinked,
    // as both chunks outlive the loop.
    for (size_t i = 0; i < recs.size(); ++i)
        EXPECT_EQ(recs[i]->enmType, cases[i].want) << i;
    older->c = cOlder;
}
