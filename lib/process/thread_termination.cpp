// Thread-termination callbacks: records registered once and called, in
// registration order, whenever a thread of the library ends.
#include <errno.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <sys/smutex.h>

#include "process/thread_internal.h"

namespace {

// Guards only the two ends of the list, never while callbacks run.
_smutex gsmtxTerm;
__LIBC_PTHREADTERMCBREGREC gpTermHead;
__LIBC_PTHREADTERMCBREGREC gpTermTail;

}  // namespace

extern "C" {

int __libc_ThreadRegisterTermCallback(__LIBC_PTHREADTERMCBREGREC pRegRec)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_THREAD, __func__, "pRegRec=%p\n", pRegRec);
    if (!pRegRec || pRegRec->pNext || !pRegRec->pfnCallback || pRegRec->fFlags != 0) {
        errno = EINVAL;
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, __FILE__, __LINE__,
                             "ret -1 - Invalid record %p\n", pRegRec);
        return -1;
    }
    _smutex_request(&gsmtxTerm);
    if (pRegRec == gpTermTail) {
        _smutex_release(&gsmtxTerm);
        errno = EEXIST;
        __libc_LogErrorLeave(uTS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, __FILE__, __LINE__,
                             "ret -1 - Double registration of %p\n", pRegRec);
        return -1;
    }
    if (gpTermTail)
        gpTermTail->pNext = pRegRec;
    else
        gpTermHead = pRegRec;
    gpTermTail = pRegRec;
    _smutex_release(&gsmtxTerm);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, "ret 0\n");
    return 0;
}

void __libc_threadTermination(unsigned fFlags)
{
    _smutex_request(&gsmtxTerm);
    __LIBC_PTHREADTERMCBREGREC pCur = gpTermHead;
    __LIBC_PTHREADTERMCBREGREC pLast = gpTermTail;
    _smutex_release(&gsmtxTerm);
    // Records registered during the walk wait for the next thread end.
    for (; pCur; pCur = pCur == pLast ? nullptr : pCur->pNext) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_THREAD, __func__, "calling %p with %p\n",
                      reinterpret_cast<void *>(pCur->pfnCallback), pCur);
        pCur->pfnCallback(pCur, fFlags);
    }
}

}  // extern "C"

namespace corvx0::threads {

void resetTermCallbacksInForkChild()
{
    gsmtxTerm = 0;
    gpTermHead = nullptr;
    gpTermTail = nullptr;
}

}  // namespace corvx0::threads
