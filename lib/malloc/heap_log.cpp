// The heap's record of the default log instance (see heap_log.h), and the
// leave report of the functions that return a block.
#include "heap_log.h"

corvx0::log::Instance *gpUmHeapLog = kUmHeapLogUnsettled;

void umHeapLogSettle()
{
    __atomic_store_n(&gpUmHeapLog, corvx0::log::defaultInstance(), __ATOMIC_RELEASE);
}

void umLogLeaveBlock(unsigned uTS, const char *pszFunction, const void *pv, const char *pszFile, unsigned uLine)
{
    if (pv)
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, pszFunction, "ret %p\n", pv);
    else
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, pszFunction, pszFile, uLine, "ret NULL\n");
}

void umLogLeaveResize(unsigned uTS, const char *pszFunction, const void *pv, size_t cb, const char *pszFile,
                      unsigned uLine)
{
    if (pv || !cb)
        __libc_LogLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, pszFunction, "ret %p\n", pv);
    else
        __libc_LogErrorLeave(uTS, 0, __LIBC_LOG_GRP_HEAP, pszFunction, pszFile, uLine, "ret NULL\n");
}
