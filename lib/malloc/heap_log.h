// Whether the heap's reports in the log group HEAP are written, asked with
// one load on the paths of malloc and free.
//
// The default log is tried once, by the library's first report, and its
// instance never changes afterwards. The heap vote reports in the first
// step of the library's start-up, while the process has one thread: once
// its report is written the try is over, and the vote settles the answer
// here. Until then the question goes to the log itself.
#ifndef CORVX0_MALLOC_HEAP_LOG_H
#define CORVX0_MALLOC_HEAP_LOG_H

#include <PellanLIBC/logging.h>

#include "sys/logging_internal.h"

// The default log instance once settled (null: there is none), or
// kUmHeapLogUnsettled.
extern corvx0::log::Instance *gpUmHeapLog;
#define kUmHeapLogUnsettled (reinterpret_cast<corvx0::log::Instance *>(1))

// Records the default instance; called by the heap vote after its report.
void umHeapLogSettle();

// The leave report of a function that returns a block or a heap: an error
// leave with the source line when it returns null.
void umLogLeaveBlock(unsigned uTS, const char *pszFunction, const void *pv, const char *pszFile, unsigned uLine);

// The same for a resize to cb bytes, where null is no error for 0 bytes
// (the block was freed).
void umLogLeaveResize(unsigned uTS, const char *pszFunction, const void *pv, size_t cb, const char *pszFile,
                      unsigned uLine);

inline bool umHeapLogged()
{
    corvx0::log::Instance *pInst = gpUmHeapLog;
    if (__builtin_expect(pInst == kUmHeapLogUnsettled, 0))
        pInst = corvx0::log::defaultInstance();
    return __builtin_expect(pInst != nullptr, 0) && corvx0::log::groupEnabled(pInst, __LIBC_LOG_GRP_HEAP);
}

#endif
