// strtok: strtok_r with the position kept in the calling thread's block
// (pszStrTokPos), so threads do not disturb each other's scans. Before the
// library has given the thread a block, one process-wide position stands in.
#include <string.h>

#include <PellanLIBC/thread.h>

namespace {
char *gPositionBeforeStartUp;
}

char *strtok(char *__restrict s, const char *__restrict delimiters)
{
    __LIBC_PTHREAD thread = __libc_threadCurrent();
    return strtok_r(s, delimiters, thread ? &thread->pszStrTokPos : &gPositionBeforeStartUp);
}
