// The heap interface of corvx0.dll as the host-side drivers call it: every
// function under a name of its own (lib_...) bound to the symbol the
// library exports, so that nothing binds to the host's allocator. The
// heap layout the checks look into is the fixed one every process that
// shares a heap relies on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define CORVX0(ret, name, symbol, args) extern "C" ret lib_##name args __asm__(symbol)

struct _uheap;
using Heap = _uheap *;
using AllocFn = void *(*)(Heap, size_t *, int *);
using ReleaseFn = void (*)(Heap, void *, size_t);
using ExpandFn = int (*)(Heap, void *, size_t, size_t *, int *);
using ShrinkFn = void (*)(Heap, void *, size_t, size_t *);
using WalkFn = int (*)(const void *, size_t, int, int, const char *, size_t);

struct HeapStats {
    unsigned provided, used, tiled, shared, max_free, segments, crates, reserved[9];
};

enum : unsigned { kRegular = 1, kTiled = 2, kShared = 4, kHighMem = 8 };
enum : int { kHeapOk = 0, kHeapEmpty = 1, kBadBegin = 2, kBadNode = 3, kBadEnd = 4, kFreeEntry = 6, kUsedEntry = 7 };

CORVX0(Heap, ucreate, "_ucreate", (void *, size_t, int, unsigned, AllocFn, ReleaseFn));
CORVX0(Heap, ucreate2, "_ucreate2", (void *, size_t, int, unsigned, AllocFn, ReleaseFn, ExpandFn, ShrinkFn));
CORVX0(int, uopen, "_uopen", (Heap));
CORVX0(int, uclose, "_uclose", (Heap));
CORVX0(int, udestroy, "_udestroy", (Heap, int));
CORVX0(Heap, uaddmem, "_uaddmem", (Heap, void *, size_t, int));
CORVX0(void *, umalloc, "_umalloc", (Heap, size_t));
CORVX0(void *, ucalloc, "_ucalloc", (Heap, size_t, size_t));
CORVX0(void *, utmalloc, "_utmalloc", (Heap, size_t));
CORVX0(void *, utcalloc, "_utcalloc", (Heap, size_t, size_t));
CORVX0(Heap, udefault, "_udefault", (Heap));
CORVX0(Heap, utdefault, "_utdefault", (Heap));
CORVX0(unsigned, uheap_type, "_uheap_type", (Heap));
CORVX0(int, uheapmin, "_uheapmin", (Heap));
CORVX0(int, uheapchk, "_uheapchk", (Heap));
CORVX0(int, uheapset, "_uheapset", (Heap, unsigned));
CORVX0(int, uheap_walk, "_uheap_walk", (Heap, WalkFn));
CORVX0(int, ustats, "_ustats", (Heap, HeapStats *));
CORVX0(Heap, mheap, "_mheap", (const void *));
CORVX0(size_t, msize, "_msize", (const void *));

CORVX0(void *, malloc, "_std_malloc", (size_t));
CORVX0(void *, calloc, "_std_calloc", (size_t, size_t));
CORVX0(void *, realloc, "_std_realloc", (void *, size_t));
CORVX0(void, free, "_std_free", (void *));
CORVX0(int, posix_memalign, "_std_posix_memalign", (void **, size_t, size_t));
CORVX0(void *, memalign, "_std_memalign", (size_t, size_t));
CORVX0(void *, valloc, "_std_valloc", (size_t));
CORVX0(void *, expand, "_expand", (void *, size_t));
CORVX0(int, heapchk, "_heapchk", (void));
CORVX0(int, heapmin, "_heapmin", (void));
CORVX0(void *, hmalloc, "_hmalloc", (size_t));
CORVX0(void *, hcalloc, "_hcalloc", (size_t, size_t));
CORVX0(char *, hstrdup, "_hstrdup", (const char *));
CORVX0(void *, lcalloc, "_lcalloc", (size_t, size_t));
CORVX0(void *, lmalloc, "_lmalloc", (size_t));
CORVX0(void *, tmalloc, "_tmalloc", (size_t));
CORVX0(void *, tcalloc, "_tcalloc", (size_t, size_t));
CORVX0(void *, trealloc, "_trealloc", (void *, size_t));
CORVX0(void, tfree, "_tfree", (void *));

CORVX0(void *, sbrk, "_std_sbrk", (int));
CORVX0(int, brk, "_std_brk", (const void *));
CORVX0(unsigned, uflags, "_uflags", (unsigned, unsigned));
CORVX0(void *, himem_alloc, "__libc_HimemDefaultAlloc", (Heap, size_t *, int *));
CORVX0(void, himem_release, "__libc_HimemDefaultRelease", (Heap, void *, size_t));
CORVX0(int, has_high_mem, "__libc_HasHighMem", (void));
CORVX0(void, heap_vote, "__libc_HeapVote", (int));
CORVX0(void, heap_end_voting, "__libc_HeapEndVoting", (void));
CORVX0(int, heap_get_result, "__libc_HeapGetResult", (void));
CORVX0(int *, errno_location, "_errno", (void));

struct HeapObject {
    void *base, *end, *brk;
};
extern "C" HeapObject _sys_heap_objs[16];
extern "C" unsigned _sys_heap_obj_count;
extern "C" HeapObject *_sys_top_heap_obj;
extern "C" unsigned _sys_heap_size;
extern "C" Heap _um_regular_heap, _um_tiled_heap, _um_low_heap, _um_high_heap;

// The layout: the size word and the parent word in front of every block,
// the footprint of a lump, and its trailer.
namespace heaplayout {
constexpr uint32_t kMagicSegment = 0xdd73eeed;
constexpr uint32_t kMagicCrate = 0xdd63eeed;
inline uint32_t parentWord(const void *pv) { return static_cast<const uint32_t *>(pv)[-1]; }
inline uint32_t parentMagic(const void *pv) { return *reinterpret_cast<const uint32_t *>(parentWord(pv) & ~7u); }
inline size_t footprint(size_t n) { return (n + 43) & ~size_t(31); }
inline uint32_t *trailer(void *pv, size_t n)
{
    return reinterpret_cast<uint32_t *>(static_cast<char *>(pv) - 8 + footprint(n) - 4);
}
// The tile rule: below 512 MB, no 64 KiB boundary crossed unless starting on one.
inline bool tileOk(const void *pv, size_t n)
{
    uintptr_t b = reinterpret_cast<uintptr_t>(pv);
    return b + n <= 0x20000000 && ((b & 0xffff) == 0 || ((b + n) & 0xffff) >= n);
}
}  // namespace heaplayout
