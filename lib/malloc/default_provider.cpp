// The low heap's memory provider, over the program break. It runs with the
// low heap's mutex held; sbrk takes "LIBC SYS Heap Mutex" beneath it.
#include <errno.h>
#include <PellanLIBC/logging.h>

#include "default_heaps.h"

namespace {

void *const kSbrkFailed = reinterpret_cast<void *>(-1);
constexpr size_t kStep = 0x10000;
constexpr size_t kMaxIncrement = 0x7fff0000u;

inline size_t stepUp(size_t cb) { return (cb + kStep - 1) & ~(kStep - 1); }

// The current break, without creating a heap object.
char *currentBreak()
{
    return _sys_top_heap_obj ? static_cast<char *>(_std_sbrk(0)) : nullptr;
}

// Grows the break in place behind pvBase + cbOld: 1 with the new size, or
// 0 when the break is elsewhere or moved to a new heap object.
int expandBreak(void *pvBase, size_t cbOld, size_t *pcbNew, int *pfClean)
{
    char *pvEnd = static_cast<char *>(pvBase) + cbOld;
    if (*pcbNew <= cbOld || *pcbNew - cbOld > kMaxIncrement || currentBreak() != pvEnd)
        return 0;
    size_t cbIncr = *pcbNew - cbOld;
    size_t cbGot = stepUp(cbIncr) <= kMaxIncrement ? stepUp(cbIncr) : cbIncr;
    void *pv = _std_sbrk(int(cbGot));
    if (pv == kSbrkFailed && cbGot != cbIncr) {
        cbGot = cbIncr;
        pv = _std_sbrk(int(cbGot));
    }
    if (pv == kSbrkFailed)
        return 0;
    if (pv != pvEnd) {
        // The break moved to a new heap object: not in place.
        _std_sbrk(-int(cbGot));
        return 0;
    }
    *pcbNew = cbOld + cbGot;
    *pfClean = 0;
    return 1;
}

}  // namespace

extern "C" {

void *_um_default_alloc(Heap_t, size_t *pcb, int *pfClean)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "cb=%#x\n", *pcb);
    size_t cb = *pcb;
    *pfClean = 0;
    void *pv = kSbrkFailed;
    if (cb != 0 && cb <= kMaxIncrement) {
        size_t cbRounded = stepUp(cb);
        int iErrSaved = errno;
        unsigned long cbRoom = __libc_back_heapRoom();
        errno = iErrSaved;
        if (cbRoom == 0 || cbRoom == (unsigned long)-1 || cbRoom >= cbRounded) {
            pv = _std_sbrk(int(cbRounded));
            if (pv != kSbrkFailed)
                cb = cbRounded;
            else
                pv = _std_sbrk(int(cb));
        } else if (cbRoom >= cb) {
            pv = _std_sbrk(int(cb));
        } else {
            // Take the rest of the top object: the heap core sees less than
            // it asked and grows again, which moves the break to a new object.
            cb = cbRoom;
            pv = _std_sbrk(int(cb));
        }
    }
    if (pv == kSbrkFailed) {
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, __FILE__, __LINE__, "ret NULL (cb=%#x)\n", *pcb);
        return nullptr;
    }
    *pcb = cb;
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret %p (cb=%#x)\n", pv, cb);
    return pv;
}

int _um_default_expand(Heap_t h, void *pvBase, size_t cbOld, size_t *pcbNew, int *pfClean)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "h=%p pvBase=%p cbOld=%#x cbNew=%#x\n", h, pvBase,
                                   cbOld, *pcbNew);
    int fGrown = expandBreak(pvBase, cbOld, pcbNew, pfClean);
    if (fGrown)
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret 1 (cbNew=%#x)\n", *pcbNew);
    else
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret 0\n");
    return fGrown;
}

void _um_default_release(Heap_t h, void *pv, size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "h=%p pv=%p cb=%#x\n", h, pv, cb);
    bool fReleased = cb <= kMaxIncrement && currentBreak() == static_cast<char *>(pv) + cb;
    if (fReleased)
        _std_sbrk(-int(cb));
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, fReleased ? "released\n" : "not at the break\n");
}

void _um_default_shrink(Heap_t h, void *pv, size_t cbOld, size_t *pcbNew)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "h=%p pv=%p cbOld=%#x cbNew=%#x\n", h, pv, cbOld,
                                   *pcbNew);
    size_t cbNew = *pcbNew;
    if (cbNew > cbOld || cbOld - cbNew > kMaxIncrement || currentBreak() != static_cast<char *>(pv) + cbOld ||
        _std_sbrk(-int(cbOld - cbNew)) == kSbrkFailed)
        *pcbNew = cbOld;
    __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "kept %#x\n", *pcbNew);
}

}  // extern "C"
