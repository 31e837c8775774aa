// Allocations with a chosen alignment from the calling thread's regular
// default heap.
#include <errno.h>
#include <malloc.h>
#include <PellanLIBC/logging.h>

#include "default_heaps.h"
#include "heap_core.h"

extern "C" {

// Checks the alignment, then allocates from the thread's default heap under its lock; memalign and
// valloc are thin layers over this call.
int posix_memalign(void **ppv, size_t cbAlign, size_t cb)
{
    unsigned uTS = __libc_LogEnter(0, __LIBC_LOG_GRP_HEAP, __func__, "ppv=%p cbAlign=%u cb=%u\n", ppv, cbAlign, cb);
    int rc = 0;
    if (ppv)
        *ppv = nullptr;
    // The mask test alone would let 0 through, which the lower bound stops. 24 & 23 is 16, so 24
    // is refused; 32 & 31 is 0, so 32 passes.
    if (!ppv || cbAlign < 4 || (cbAlign & (cbAlign - 1)) != 0) {
        rc = EINVAL;
    } else {
        Heap_t h = _um_init_default_regular_heap();
        void *pv;
        {
            UmLockGuard guard(h);
            pv = _um_alloc_no_lock(h, cb, cbAlign, (h->type & _HEAP_TILED) ? _UMFI_TILED : 0);
        }
        if (pv)
            *ppv = pv;
        else
            rc = ENOMEM;
    }
    if (rc) {
        // The code also goes to errno, because memalign's callers see only a null pointer.
        errno = rc;
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, __FILE__, __LINE__, "ret %d\n", rc);
    } else {
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, __func__, "ret 0 (*ppv=%p)\n", *ppv);
    }
    return rc;
}

void *memalign(size_t cbAlign, size_t cb)
{
    void *pv;
    return posix_memalign(&pv, cbAlign, cb) == 0 ? pv : nullptr;
}

void *valloc(size_t cb)
{
    return memalign(4096, cb);
}

}  // extern "C"
