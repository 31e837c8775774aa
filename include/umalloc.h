/* Heaps of the multi-heap allocator.

   A heap lives in memory its creator gives; a memory provider (four
   optional operations) lets it grow and give memory back. Heaps may lie
   in memory that several processes share: every process that uses such a
   heap opens it first (_uopen). Blocks remember their heap, so freeing
   and resizing go through free and realloc whatever heap a block is from. */
#ifndef _UMALLOC_H_
#define _UMALLOC_H_

#include <sys/cdefs.h>

#define __need_size_t
#define __need_NULL
#include <stddef.h>

/* Heap types: exactly one of _HEAP_REGULAR and _HEAP_TILED; _HEAP_TILED
   and _HEAP_HIGHMEM exclude each other. */
#define _HEAP_REGULAR   0x01    /* blocks anywhere */
#define _HEAP_TILED     0x02    /* blocks below 512 MB, none crossing a 64 KiB line unless starting on one */
#define _HEAP_SHARED    0x04    /* in memory shared between processes */
#define _HEAP_HIGHMEM   0x08    /* memory may lie above 512 MB */

/* The clean argument: the memory is known to hold zeros. */
#define _BLOCK_CLEAN    1

/* Results of the walk and the checks, and the flags of walk callbacks. */
#define _HEAPOK         0       /* the heap is sound */
#define _HEAPEMPTY      1       /* no heap */
#define _HEAPBADBEGIN   2       /* bad heap header, segment header or crate ownership */
#define _HEAPBADNODE    3       /* bad block, links or list membership */
#define _HEAPBADEND     4       /* bad end or count */
#define _FREEENTRY      6       /* callback flag: a free block */
#define _USEDENTRY      7       /* callback flag: a block in use */

typedef struct _uheap *Heap_t;

/* The memory provider. alloc: new memory of about *pcb bytes (*pcb says
   how much it really is; *pfClean is set when it holds zeros). release:
   takes memory back. expand: grows the memory at pvBase in place to at
   least *pcbNew bytes and answers 1, or answers 0. shrink: shrinks the
   memory at its end, leaving in *pcbNew what it really kept. */
typedef void *(*_um_alloc_fun)(Heap_t heap, size_t *pcb, int *pfClean);
typedef void (*_um_release_fun)(Heap_t heap, void *pv, size_t cb);
typedef int (*_um_expand_fun)(Heap_t heap, void *pvBase, size_t cbOld, size_t *pcbNew, int *pfClean);
typedef void (*_um_shrink_fun)(Heap_t heap, void *pv, size_t cbOld, size_t *pcbNew);

/* Filled by _ustats. */
typedef struct _HEAPSTATS {
    unsigned _provided;         /* bytes of all segments */
    unsigned _used;             /* sum of the sizes of blocks in use */
    unsigned _tiled;            /* 1 for a tiled heap */
    unsigned _shared;           /* 1 for a shared heap */
    unsigned _max_free;         /* size of the largest free block */
    unsigned _segments;
    unsigned _crates;
    unsigned _reserved1, _reserved2, _reserved3, _reserved4, _reserved5, _reserved6, _reserved7, _reserved8,
        _reserved9;
} _HEAPSTATS;

__BEGIN_DECLS

__LIBC_EXPORT Heap_t _ucreate(void *pvMemory, size_t cb, int fClean, unsigned fType, _um_alloc_fun pfnAlloc,
                              _um_release_fun pfnRelease);
__LIBC_EXPORT Heap_t _ucreate2(void *pvMemory, size_t cb, int fClean, unsigned fType, _um_alloc_fun pfnAlloc,
                               _um_release_fun pfnRelease, _um_expand_fun pfnExpand, _um_shrink_fun pfnShrink);
__LIBC_EXPORT int _uopen(Heap_t heap);
__LIBC_EXPORT int _uclose(Heap_t heap);
/* 0, or -1: a bad or default heap (EINVAL), or without fForce a block
   still in use (EBUSY; the heap goes on working). */
__LIBC_EXPORT int _udestroy(Heap_t heap, int fForce);
__LIBC_EXPORT Heap_t _uaddmem(Heap_t heap, void *pvMemory, size_t cb, int fClean);

__LIBC_EXPORT void *_umalloc(Heap_t heap, size_t cb);
__LIBC_EXPORT void *_ucalloc(Heap_t heap, size_t cElements, size_t cbElement);
__LIBC_EXPORT void *_utmalloc(Heap_t heap, size_t cb);
__LIBC_EXPORT void *_utcalloc(Heap_t heap, size_t cElements, size_t cbElement);

__LIBC_EXPORT Heap_t _udefault(Heap_t heap);
__LIBC_EXPORT Heap_t _utdefault(Heap_t heap);
__LIBC_EXPORT unsigned _uheap_type(Heap_t heap);

__LIBC_EXPORT int _uheapmin(Heap_t heap);
__LIBC_EXPORT int _uheapchk(Heap_t heap);
__LIBC_EXPORT int _uheapset(Heap_t heap, unsigned fill);
__LIBC_EXPORT int _uheap_walk(Heap_t heap, int (*pfnCallback)(const void *pvBlock, size_t cb, int fFlag, int iStatus,
                                                               const char *pszFile, size_t uLine));
__LIBC_EXPORT int _uheap_walk2(Heap_t heap,
                               int (*pfnCallback)(Heap_t heap, const void *pvBlock, size_t cb, int fFlag, int iStatus,
                                                  const char *pszFile, size_t uLine, void *pvArg),
                               void *pvArg);
__LIBC_EXPORT int _ustats(Heap_t heap, _HEAPSTATS *pStats);

/* The heap that owns a block (NULL for NULL or no heap block) and the
   size last asked for it. */
__LIBC_EXPORT Heap_t _mheap(const void *pvBlock);
__LIBC_EXPORT size_t _msize(const void *pvBlock);

/* The default heaps: the regular one chosen by the heap vote, the tiled
   one (the low heap), and the low and high heaps themselves. */
extern __LIBC_EXPORT Heap_t _um_regular_heap;
extern __LIBC_EXPORT Heap_t _um_tiled_heap;
extern __LIBC_EXPORT Heap_t _um_low_heap;
extern __LIBC_EXPORT Heap_t _um_high_heap;

__END_DECLS

#endif
