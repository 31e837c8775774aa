// exit: the exit handlers newest first, then the C runtime termination,
// then _exit, which then ends the process as a normal end: the
// termination of every module runs (the library's own runs the runtime's
// exit set once the last _CRT_term comes).
//
// The newest record is always looked for from the head chunk, and the
// chunk's count is lowered before the record runs. So a handler that calls
// exit again is not run twice, and a handler registered while exit runs
// runs next, also when it lands in a newer chunk than the one that held
// the running handler.
#include <PellanLIBC/atexit.h>
#include <PellanLIBC/initterm.h>
#include <PellanLIBC/logging.h>
#include <stdlib.h>

#include "startup/exit_ending.h"

namespace corvx0 {

bool gfExitEnding;

}  // namespace corvx0

namespace {

// Claims the newest record of the chunk; false when the chunk is used up.
bool takeNewest(__LIBC_PATEXITCHUNK pChunk, unsigned *piSlot)
{
    unsigned c = pChunk->c;
    do {
        if (!c)
            return false;
    } while (!__atomic_compare_exchange_n(&pChunk->c, &c, c - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    *piSlot = c - 1;
    return true;
}

// Claims the newest record of all; NULL when every chunk is used up.
__LIBC_PATEXIT takeNewestRecord()
{
    for (__LIBC_PATEXITCHUNK pChunk = __libc_gAtExitHead; pChunk; pChunk = pChunk->pNext) {
        unsigned iSlot;
        if (takeNewest(pChunk, &iSlot))
            return &pChunk->a[iSlot];
    }
    return nullptr;
}

void runExitHandlers(int iStatus)
{
    while (__LIBC_PATEXIT pRec = takeNewestRecord()) {
        switch (__atomic_load_n(&pRec->enmType, __ATOMIC_ACQUIRE)) {
        case __LIBC_ATEXITTYPE_ATEXIT: {
            void (*pfn)(void) = pRec->u.AtExit.pfnCallback;
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, "exit", "calling atexit: %p()\n", pfn);
            pfn();
            break;
        }
        case __LIBC_ATEXITTYPE_ONEXIT: {
            void (*pfn)(int, void *) = pRec->u.OnExit.pfnCallback;
            void *pvUser = pRec->u.OnExit.pvUser;
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, "exit", "calling onexit: %p(%d,%p)\n",
                          pfn, iStatus, pvUser);
            pfn(iStatus, pvUser);
            break;
        }
        default:  // free, being filled, or its module is gone
            break;
        }
    }
}

}  // namespace

void exit(int iStatus)
{
    __libc_LogEnter(nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "ret=%d\n", iStatus);
    runExitHandlers(iStatus);
    _CRT_term();
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_INITTERM, __func__, "calling _exit(%d)\n", iStatus);
    __atomic_store_n(&corvx0::gfExitEnding, true, __ATOMIC_RELEASE);
    _exit(iStatus);
}
