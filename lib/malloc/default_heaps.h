// The process's default heaps, the heap vote, the program break and the
// high-memory provider: what the heap code shares inside the library.
#ifndef CORVX0_MALLOC_DEFAULT_HEAPS_H
#define CORVX0_MALLOC_DEFAULT_HEAPS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/fmutex.h>
#include <umalloc.h>

extern "C" {

// ---- The heap vote and the default heaps ----------------------------------

// A module's vote at its start-up: 0 when it cannot use a default heap in
// high memory.
__LIBC_EXPORT void __libc_HeapVote(int fDefaultHeapInHighMem);
// Closes the vote (the program's start-up).
__LIBC_EXPORT void __libc_HeapEndVoting(void);
// -1 while the vote is open, 1 for high memory, 0 for low memory.
__LIBC_EXPORT int __libc_HeapGetResult(void);

// The calling thread's regular and tiled default heaps, made when needed.
__LIBC_EXPORT Heap_t _um_init_default_regular_heap(void);
__LIBC_EXPORT Heap_t _um_init_default_tiled_heap(void);
// The low heap (over the program break) and the high heap, made once.
__LIBC_EXPORT Heap_t _linitheap(void);
__LIBC_EXPORT Heap_t _hinitheap(void);

// The low heap's provider, over sbrk.
__LIBC_EXPORT void *_um_default_alloc(Heap_t h, size_t *pcb, int *pfClean);
__LIBC_EXPORT int _um_default_expand(Heap_t h, void *pvBase, size_t cbOld, size_t *pcbNew, int *pfClean);
__LIBC_EXPORT void _um_default_release(Heap_t h, void *pv, size_t cb);
__LIBC_EXPORT void _um_default_shrink(Heap_t h, void *pv, size_t cbOld, size_t *pcbNew);

// ---- The program break ----------------------------------------------------

// One heap object: the reserved range [base, end) and its break; the pages
// from base up to brk rounded up to 4096 are committed.
struct heap_obj {
    void *base;
    void *end;
    void *brk;
};

#define _SYS_HEAP_OBJ_MAX 16

extern __LIBC_EXPORT heap_obj _sys_heap_objs[_SYS_HEAP_OBJ_MAX];
extern __LIBC_EXPORT unsigned _sys_heap_obj_count;
extern __LIBC_EXPORT heap_obj *_sys_top_heap_obj;
extern __LIBC_EXPORT unsigned _sys_heap_size;
extern __LIBC_EXPORT unsigned _sys_uflags;

// Break models, the bits _UF_SBRK_MASK of _sys_uflags.
#define _UF_SBRK_MASK       0x0c
#define _UF_SBRK_MONOTONOUS 0x00    // one heap object only
#define _UF_SBRK_CONTIGUOUS 0x04    // a new heap object lies above the top one
#define _UF_SBRK_ARBITRARY  0x08    // a new heap object may lie anywhere

__LIBC_EXPORT void *_std_sbrk(int incr) __asm__("_std_sbrk");
__LIBC_EXPORT int _std_brk(const void *pvAddr) __asm__("_std_brk");
__LIBC_EXPORT unsigned _uflags(unsigned mask, unsigned newFlags);
// The room left in the top heap object (its end minus its break), 0 when
// there is none: what ulimit's command 81 reports.
__LIBC_EXPORT unsigned long __libc_back_heapRoom(void);

// "LIBC SYS Heap Mutex" and "LIBC SYS Highmem Mutex", created at start-up.
extern __LIBC_EXPORT _fmutex _sys_heap_fmutex;
extern __LIBC_EXPORT _fmutex _sys_gmtxHimem;
// The process's virtual address limit in bytes, 0 when memory above the
// 512 MB line is not to be used; recorded at start-up.
extern __LIBC_EXPORT unsigned long _sys_gcbVirtualAddressLimit;

// ---- The high-memory provider ---------------------------------------------

__LIBC_EXPORT int __libc_HasHighMem(void);
__LIBC_EXPORT void *__libc_HimemDefaultAlloc(Heap_t h, size_t *pcb, int *pfClean);
__LIBC_EXPORT void __libc_HimemDefaultRelease(Heap_t h, void *pv, size_t cb);

}  // extern "C"

// The vote's result without a log entry: -1 open, 1 high, 0 low memory.
int umHeapVoteResult();

#endif
