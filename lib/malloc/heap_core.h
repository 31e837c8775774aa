// The layout of a heap and the entry points of the heap core.
//
// Every field is a 32-bit word (the mutex is an _fmutex record): a heap can
// lie in memory that several processes share, and they all read it with
// this layout.
//
// A heap is a list of segments. Each segment is tiled without gaps by
// lumps, whose footprints are multiples of 32 bytes: a size word, the
// parent word (the segment, with the lump's status in its low bits), the
// data, and a trailer that repeats the size word. Free lumps sit in 23
// power-of-two buckets. Blocks of up to 20 bytes are crumbs: cells of
// crates, which are lumps of status 2, one crateset per crumb size.
#ifndef CORVX0_MALLOC_HEAP_CORE_H
#define CORVX0_MALLOC_HEAP_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/fmutex.h>
#include <umalloc.h>

#define _UM_PAGE_SIZE           32          // granule of lumps
#define _UM_LUMP_HEADER_SIZE    8           // size word and parent word
#define _UM_PARENT_ALIGN        8           // alignment of segment and crate headers
#define _UMF_MASK               7u          // flag bits of a parent word
#define _UMS_MASK               3u          // status bits of a parent word

#define _UMS_FREE               0u
#define _UMS_USER               1u
#define _UMS_CRATE              2u

#define _UM_MAGIC_HEAP          0xdd68eeedu
#define _UM_MAGIC_SEG           0xdd73eeedu
#define _UM_MAGIC_CRATE         0xdd63eeedu

#define _UM_BUCKETS             23
#define _UM_CRATESETS           5
#define _UM_MAX_CRUMB_SIZE      20
#define _UM_CRATE_BUDGET        8000        // bytes of cells in one crate

// Flags of the internal allocation calls.
#define _UMFI_TILED             0x01        // the block obeys the tile rule
#define _UMFI_ZERO              0x02        // zero the block
#define _UMFI_CRATE             0x04        // the lump will hold a crate
#define _UMFI_NOMOVE            0x08        // resize in place only

#define _UM_TILE_LIMIT          0x20000000u // the 512 MB line
#define _UM_MAX_FOOTPRINT       0x40000000u // no lump reaches this footprint

struct _um_seg;
struct _um_crate;
struct _um_lump;
struct _um_crumb;

struct _um_bucket {
    _um_lump *head;
    _um_lump *tail;
};

struct _um_crateset {
    size_t     crumb_size;
    _um_crate *crate_head;              // newest first
    _um_crumb *crumb_head;              // free crumbs, newest first
    _um_crumb *crumb_tail;
};

struct _uheap {
    unsigned        magic;              // _UM_MAGIC_HEAP while live
    unsigned        type;               // _HEAP_*
    _um_alloc_fun   alloc_fun;
    _um_release_fun release_fun;
    _um_expand_fun  expand_fun;
    _um_shrink_fun  shrink_fun;
    _um_seg        *seg_head;           // newest segment
    _um_seg        *initial_seg;        // the segment of the creation memory
    size_t          initial_seg_size;
    unsigned        n_segments;
    unsigned        n_crates;
    unsigned        max_crumbs;
    _um_bucket      buckets[_UM_BUCKETS];
    int             n_cratesets;
    _um_crateset    cratesets[_UM_CRATESETS];
    _fmutex         fsem;               // "LIBC Heap"
    unsigned        scratch1;           // crates met by the walker
};

struct _um_seg {
    unsigned  magic;                    // _UM_MAGIC_SEG
    _uheap   *parent_heap;
    _um_seg  *next;
    size_t    size;                     // bytes from mem
    char     *zero_limit;               // memory from here on was zero when added
    char     *start;                    // first lump; start + 8 is a multiple of 32
    char     *end;                      // end of the last lump
    void     *mem;                      // the memory as given
};

struct _um_lump {
    size_t    size;                     // in use: the size asked; free: footprint - 12
    uintptr_t parent_seg;               // segment | status
    union {
        struct {
            _um_lump *next;
            _um_lump *prev;
        } free;
        struct {
            char data[1];
        } used;
    } x;
};

struct _um_crate {
    unsigned      magic;                // _UM_MAGIC_CRATE
    _um_crateset *parent_crateset;
    _uheap       *parent_heap;
    _um_crate    *next;
    size_t        crumb_size;
    unsigned      max;                  // cells
    unsigned      init;                 // cells handed out at least once
    unsigned      used;                 // cells in use
};

struct _um_crumb {
    union {
        struct {
            size_t    size;             // the size asked
            uintptr_t parent_crate;     // crate | _UMS_USER
            char      data[1];
        } used;
        struct {
            _um_crumb *prev;
            uintptr_t  parent_crate;    // crate | _UMS_FREE
            _um_crumb *next;
        } free;
    } x;
};

static_assert(sizeof(_um_seg) == 32 && sizeof(_um_crate) == 32, "headers keep their layout");
static_assert(sizeof(_uheap) == 4 * 12 + 8 * _UM_BUCKETS + 4 + 16 * _UM_CRATESETS + 16 + 4, "heap header layout");

// ---- Inline helpers of the layout ----------------------------------------

// Footprint of a lump whose size word is s: s + 12 rounded up to 32.
static inline size_t umFootprint(size_t s) { return (s + 43) & ~size_t(31); }
// The same, false when s is too large for any lump.
static inline bool umFootprintOf(size_t s, size_t *pf)
{
    if (s > _UM_MAX_FOOTPRINT - 64)
        return false;
    *pf = umFootprint(s);
    return true;
}

static inline unsigned umStatus(uintptr_t w) { return unsigned(w) & _UMS_MASK; }
template <class T> static inline T *umParent(uintptr_t w) { return reinterpret_cast<T *>(w & ~uintptr_t(_UMF_MASK)); }
static inline uintptr_t umParentWordOf(const void *pvBlock) { return static_cast<const uintptr_t *>(pvBlock)[-1]; }

static inline _um_lump *umLumpAt(const void *pv) { return static_cast<_um_lump *>(const_cast<void *>(pv)); }
static inline _um_lump *umLumpOfBlock(const void *pvBlock)
{
    return umLumpAt(static_cast<const char *>(pvBlock) - _UM_LUMP_HEADER_SIZE);
}
static inline void *umBlockOfLump(_um_lump *l) { return reinterpret_cast<char *>(l) + _UM_LUMP_HEADER_SIZE; }
static inline _um_lump *umLumpPlus(const void *pv, size_t cb)
{
    return umLumpAt(static_cast<const char *>(pv) + cb);
}
static inline size_t *umTrailer(_um_lump *l, size_t footprint)
{
    return reinterpret_cast<size_t *>(reinterpret_cast<char *>(l) + footprint - sizeof(size_t));
}
// The lump in front of l, found through the trailer just below it.
static inline _um_lump *umLumpBefore(_um_lump *l)
{
    return umLumpAt(reinterpret_cast<char *>(l) - umFootprint(reinterpret_cast<size_t *>(l)[-1]));
}

static inline _um_crumb *umCrumbOfBlock(const void *pvBlock)
{
    return reinterpret_cast<_um_crumb *>(const_cast<char *>(static_cast<const char *>(pvBlock) - 8));
}
static inline void *umBlockOfCrumb(_um_crumb *c) { return reinterpret_cast<char *>(c) + 8; }
static inline _um_crumb *umCrateCell(_um_crate *c, unsigned i)
{
    return reinterpret_cast<_um_crumb *>(reinterpret_cast<char *>(c + 1) + i * (c->crumb_size + 8));
}
// Bytes of the lump that holds a crate of the class.
static inline size_t umCrateLumpSize(size_t crumb_size, unsigned max)
{
    return sizeof(_um_crate) + (crumb_size + 8) * max;
}
static inline unsigned umCrateMax(size_t crumb_size) { return unsigned(_UM_CRATE_BUDGET / (crumb_size + 8)); }

// Bucket of a footprint (at least 32): floor(log2 f) - 5, at most 22.
static inline unsigned umBucketIndex(size_t f)
{
    unsigned k = 31u - unsigned(__builtin_clz(f)) - 5u;
    return k < _UM_BUCKETS - 1 ? k : _UM_BUCKETS - 1;
}

// The tile rule: below the 512 MB line, and no 64 KiB boundary crossed
// unless the block starts on one (ending exactly on one counts as crossing).
static inline bool _UM_TILE_OK(uintptr_t b, size_t n)
{
    if (n > _UM_TILE_LIMIT || b > _UM_TILE_LIMIT - n)
        return false;
    return (b & 0xffff) == 0 || ((b + n) & 0xffff) >= n;
}

// The standard alignment of a request of n bytes.
static inline size_t umStandardAlignment(size_t n) { return n < 32 ? 4 : 16; }

// An alignment is usable when it is a power of two no larger than the
// largest lump, and the worst case footprint of the block cannot wrap
// around. (The search also skips free lumps whose aligned address wraps.)
static inline bool umAlignmentUsable(size_t n, size_t a)
{
    if (a == 0 || (a & (a - 1)) != 0 || a > _UM_MAX_FOOTPRINT)
        return false;
    size_t slack = a + a / 2 + 43;
    return slack >= a && n <= ~size_t(0) - slack;
}

// ---- Core entry points ----------------------------------------------------

extern "C" {
__LIBC_EXPORT void *_um_alloc_no_lock(_uheap *h, size_t n, size_t align, unsigned flags);
__LIBC_EXPORT void *_um_lump_alloc(_uheap *h, size_t n, size_t align, unsigned flags);
__LIBC_EXPORT void _um_free_maybe_lock(void *pvBlock, int fLock);
__LIBC_EXPORT void _um_lump_free_maybe_lock(_um_seg *seg, _um_lump *lump, int fLock);
__LIBC_EXPORT void _um_crumb_free_maybe_lock(_um_crate *crate, _um_crumb *crumb, int fLock);
__LIBC_EXPORT void *_um_realloc(void *pvBlock, size_t n, size_t align, unsigned flags);
__LIBC_EXPORT _uheap *_um_addmem_nolock(_uheap *h, void *pvMemory, size_t cb, int fClean);
__LIBC_EXPORT _uheap *_um_seg_addmem(_uheap *h, _um_seg *seg, void *pvMemory, size_t cb);
__LIBC_EXPORT _uheap *_um_seg_setmem(_uheap *h, _um_seg *seg, void *pvMemory, size_t cb, int fClean);
__LIBC_EXPORT void _um_lump_make_free(_uheap *h, _um_lump *lump, _um_seg *seg, size_t footprint);
__LIBC_EXPORT void _um_lump_coalesce_free(_uheap *h, _um_lump *lump, _um_seg *seg, size_t footprint);
__LIBC_EXPORT void _um_lump_link_heap(_uheap *h, _um_lump *lump);
__LIBC_EXPORT void _um_lump_unlink_heap(_uheap *h, _um_lump *lump);
__LIBC_EXPORT void _um_lump_unlink_bucket(_um_bucket *bucket, _um_lump *lump);
__LIBC_EXPORT void _um_abort(const char *pszFormat, ...) __attribute__((__noreturn__));
// Walks every block of the heap; the caller holds the heap's mutex.
int _um_walk_no_lock(_uheap *h,
                     int (*pfnCallback)(Heap_t, const void *, size_t, int, int, const char *, size_t, void *),
                     void *pvArg);
// Every walk error passes through here.
int _um_walk_error(int rc);
}

// A failed invariant of the heap: ends the process with the expression,
// the source file and the line. The report is built in a cold function of
// its own, so that a hot path that checks invariants needs no address of
// the texts.
[[noreturn]] void umAssertFailed(const char *pszExpr, const char *pszFile, unsigned uLine);
#define UM_ASSERT(expr)                                                                                    \
    (__builtin_expect(!!(expr), 1) ? (void)0 : []() __attribute__((__noinline__, __cold__, __noreturn__)) { \
        umAssertFailed(#expr, __FILE__, __LINE__);                                                          \
    }())

// The corruption reports of the allocation and free paths (_um_abort with
// their texts), out of line and cold.
[[noreturn]] void umAbortBadFootprint(size_t footprint) __attribute__((__cold__));
[[noreturn]] void umAbortFreedTwice(void *pvBlock, int fLock) __attribute__((__cold__));
[[noreturn]] void umAbortBadParent(unsigned magic, void *pvParent, void *pvBlock, int fLock) __attribute__((__cold__));
[[noreturn]] void umAbortCrateMissing(_um_crate *crate, _um_crateset *cs) __attribute__((__cold__));

// ---- The paths of malloc and free ------------------------------------------

// _um_alloc_no_lock and _um_free_maybe_lock, for callers inside the
// library: reached without the procedure linkage table.
void *umAllocNoLock(_uheap *h, size_t n, size_t align, unsigned flags);
void umFreeBlock(void *pvBlock, int fLock);
// umFreeBlock with the lock.
void umFreeLocked(void *pvBlock);

// ---- The heap's mutex -----------------------------------------------------

// Takes a mutex that another thread holds: spins a little first, since
// heap sections are short, then waits.
void umLockContended(_uheap *h);

static inline void umLock(_uheap *h)
{
    if (_fmutex_request(&h->fsem, _FMR_NOWAIT) != 0)
        umLockContended(h);
}

static inline void umUnlock(_uheap *h)
{
    if (_fmutex_release(&h->fsem) != 0)
        _fmutex_abort(&h->fsem, "release");
}

// Holds a heap's mutex for a scope.
class UmLockGuard {
public:
    explicit UmLockGuard(_uheap *h) : h_(h) { umLock(h_); }
    ~UmLockGuard() { umUnlock(h_); }
    UmLockGuard(const UmLockGuard &) = delete;
    UmLockGuard &operator=(const UmLockGuard &) = delete;

private:
    _uheap *h_;
};

// ---- Allocating from a heap -------------------------------------------------

// Sets errno to ENOMEM (out of line: only failures pay for it).
void umSetNoMemory() __attribute__((__cold__));

// What _umalloc does: a block of the standard alignment (and the tile rule
// for a tiled heap) under the heap's mutex; null with ENOMEM.
void *umMallocFrom(_uheap *h, size_t n);

#endif
