// The program break, emulated over heap objects: address ranges reserved
// from the system whose pages are committed as the break rises and
// decommitted as it falls. The break lies in the newest object, the top
// one; the break model in _sys_uflags says where a new object may go when
// the top one is full.
#include <errno.h>

#include "default_heaps.h"
#include "heap_os2.h"

heap_obj _sys_heap_objs[_SYS_HEAP_OBJ_MAX];
unsigned _sys_heap_obj_count;
heap_obj *_sys_top_heap_obj;
unsigned _sys_heap_size = 0x2000000;
unsigned _sys_uflags;

namespace {

constexpr ULONG kReserveFlags = PAG_READ | PAG_WRITE | OBJ_FORK;
constexpr uintptr_t kPage = 4096;

inline uintptr_t pageUp(uintptr_t v) { return (v + kPage - 1) & ~(kPage - 1); }
inline uintptr_t toAddr(void *pv) { return reinterpret_cast<uintptr_t>(pv); }
inline char *toPtr(uintptr_t v) { return reinterpret_cast<char *>(v); }

// Size of a new heap object for an increment, 0 when none can hold it.
size_t newObjectSize(size_t incr)
{
    if (incr > 0xffff0000u)
        return 0;
    size_t cb = (incr + 0xffff) & ~size_t(0xffff);
    return cb > _sys_heap_size ? cb : _sys_heap_size;
}

// Reserves cb bytes above addr: the system hands out the lowest free range,
// so ranges it gives below addr are held while asking again, then given back.
void *alloc_above(size_t cb, uintptr_t addr)
{
    PVOID pv1;
    if (heapDosAllocMemEx(&pv1, cb, kReserveFlags) != NO_ERROR)
        return nullptr;
    if (toAddr(pv1) > addr)
        return pv1;
    PVOID pv2;
    if (heapDosAllocMemEx(&pv2, cb, kReserveFlags) != NO_ERROR) {
        heapDosFreeMemEx(pv1);
        return nullptr;
    }
    if (toAddr(pv2) > addr) {
        heapDosFreeMemEx(pv1);
        return pv2;
    }
    void *pv = alloc_above(cb, addr);
    heapDosFreeMemEx(pv2);
    heapDosFreeMemEx(pv1);
    return pv;
}

// Reserves a new object of about cb bytes (at least incr) for the model;
// *pcb says how large it is.
void *reserveObject(size_t *pcb, size_t incr, unsigned model)
{
    for (size_t cb = *pcb; cb >= incr && cb != 0; cb /= 2) {
        PVOID pv;
        if (heapDosAllocMemEx(&pv, cb, kReserveFlags) != NO_ERROR)
            continue;
        if (model == _UF_SBRK_CONTIGUOUS && toAddr(pv) <= toAddr(_sys_top_heap_obj->end)) {
            void *pvAbove = alloc_above(cb, toAddr(_sys_top_heap_obj->end));
            heapDosFreeMemEx(pv);
            if (!pvAbove)
                continue;
            pv = pvAbove;
        }
        *pcb = cb;
        return pv;
    }
    return nullptr;
}

// Grows the top object's break by incr, committing the pages it reaches.
void *_sys_expand_heap_obj_by(size_t incr)
{
    heap_obj *top = _sys_top_heap_obj;
    uintptr_t brk = toAddr(top->brk);
    if (incr > toAddr(top->end) - brk)
        return nullptr;
    uintptr_t from = pageUp(brk), to = pageUp(brk + incr);
    if (to > from && DosSetMem(toPtr(from), to - from, PAG_COMMIT | PAG_DEFAULT) != NO_ERROR)
        return nullptr;
    top->brk = toPtr(brk + incr);
    return toPtr(brk);
}

// Lowers the top object's break by decr, decommitting the pages it leaves.
void *_sys_shrink_heap_obj_by(size_t decr)
{
    heap_obj *top = _sys_top_heap_obj;
    uintptr_t brk = toAddr(top->brk);
    uintptr_t from = pageUp(brk - decr), to = pageUp(brk);
    if (to > from && DosSetMem(toPtr(from), to - from, PAG_DECOMMIT) != NO_ERROR)
        return nullptr;
    top->brk = toPtr(brk - decr);
    return toPtr(brk);
}

void dropTopObject()
{
    heap_obj *top = _sys_top_heap_obj;
    heapDosFreeMemEx(top->base);
    *top = heap_obj{};
    _sys_heap_obj_count--;
    _sys_top_heap_obj = _sys_heap_obj_count ? &_sys_heap_objs[_sys_heap_obj_count - 1] : nullptr;
}

// Appends a new top object of cb bytes at pv and raises its break by incr;
// on failure the object goes again and the old top stays.
void *appendObject(void *pv, size_t cb, size_t incr)
{
    heap_obj *obj = &_sys_heap_objs[_sys_heap_obj_count++];
    obj->base = obj->brk = pv;
    obj->end = static_cast<char *>(pv) + cb;
    _sys_top_heap_obj = obj;
    void *pvOld = _sys_expand_heap_obj_by(incr);
    if (!pvOld)
        dropTopObject();
    return pvOld;
}

void *_sys_expand_heap_by(size_t incr, unsigned model)
{
    heap_obj *top = _sys_top_heap_obj;
    if (top && incr <= toAddr(top->end) - toAddr(top->brk))
        return _sys_expand_heap_obj_by(incr);
    if (top && (model == _UF_SBRK_MONOTONOUS || _sys_heap_obj_count >= _SYS_HEAP_OBJ_MAX))
        return nullptr;
    size_t cb = newObjectSize(incr);
    if (cb == 0)
        return nullptr;
    void *pv = top ? reserveObject(&cb, incr, model) : alloc_above(cb, 0);
    return pv ? appendObject(pv, cb, incr) : nullptr;
}

// Lowers the break to b, which may lie in an older object: the objects
// above it are given back, and so is an object whose break falls to its base.
void *_sys_shrink_heap_to(uintptr_t b, unsigned model)
{
    unsigned i = 0;
    while (i < _sys_heap_obj_count &&
           !(toAddr(_sys_heap_objs[i].base) <= b && b <= toAddr(_sys_heap_objs[i].brk)))
        i++;
    if (i == _sys_heap_obj_count)
        return nullptr;
    void *pvOld = _sys_top_heap_obj->brk;
    if (&_sys_heap_objs[i] != _sys_top_heap_obj) {
        if (model == _UF_SBRK_MONOTONOUS)
            return nullptr;
        while (_sys_heap_obj_count > i + 1)
            dropTopObject();
    }
    heap_obj *top = _sys_top_heap_obj;
    if (b == toAddr(top->base) && !(i == 0 && model == _UF_SBRK_MONOTONOUS)) {
        dropTopObject();
        return pvOld;
    }
    return _sys_shrink_heap_obj_by(toAddr(top->brk) - b) ? pvOld : nullptr;
}

void *_sys_shrink_heap_by(size_t decr, unsigned model)
{
    heap_obj *top = _sys_top_heap_obj;
    if (!top || decr > toAddr(top->brk) - toAddr(top->base))
        return nullptr;
    return _sys_shrink_heap_to(toAddr(top->brk) - decr, model);
}

bool breakLock() { return _fmutex_request(&_sys_heap_fmutex, _FMR_IGNINT) == 0; }
bool breakUnlock() { return _fmutex_release(&_sys_heap_fmutex) == 0; }

}  // namespace

extern "C" {

void *_std_sbrk(int incr)
{
    void *const pvFailed = reinterpret_cast<void *>(-1);
    if (!breakLock())
        return pvFailed;
    unsigned model = _sys_uflags & _UF_SBRK_MASK;
    void *pvOld = incr >= 0 ? _sys_expand_heap_by(size_t(incr), model)
                            : _sys_shrink_heap_by(size_t(0) - size_t(incr), model);
    if (!breakUnlock())
        return pvFailed;
    if (!pvOld) {
        errno = ENOMEM;
        return pvFailed;
    }
    return pvOld;
}

int _std_brk(const void *pvAddr)
{
    if (!breakLock())
        return -1;
    void *pvOld = nullptr;
    if (heap_obj *top = _sys_top_heap_obj) {
        uintptr_t a = reinterpret_cast<uintptr_t>(pvAddr);
        if (a >= toAddr(top->brk) && a <= toAddr(top->end))
            pvOld = _sys_expand_heap_obj_by(a - toAddr(top->brk));
        else
            pvOld = _sys_shrink_heap_to(a, _sys_uflags & _UF_SBRK_MASK);
    }
    if (!breakUnlock())
        return -1;
    if (!pvOld) {
        errno = ENOMEM;
        return -1;
    }
    return 0;
}

unsigned _uflags(unsigned mask, unsigned newFlags)
{
    unsigned old = _sys_uflags;
    _sys_uflags = (old & ~mask) | (newFlags & mask);
    return old;
}

unsigned long __libc_back_heapRoom(void)
{
    if (!breakLock())
        return (unsigned long)-1;
    heap_obj *top = _sys_top_heap_obj;
    unsigned long cbRoom = top ? toAddr(top->end) - toAddr(top->brk) : 0;
    return breakUnlock() ? cbRoom : (unsigned long)-1;
}

}  // extern "C"
