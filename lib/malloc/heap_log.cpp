// The heap's record of the default log instance (see heap_log.h).
#include "heap_log.h"

libc::log::Instance *gpUmHeapLog = kUmHeapLogUnsettled;

void umHeapLogSettle()
{
    __atomic_store_n(&gpUmHeapLog, libc::log::defaultInstance(), __ATOMIC_RELEASE);
}
