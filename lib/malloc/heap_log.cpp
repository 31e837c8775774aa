// The heap's record of the default log instance (see heap_log.h).
#include "heap_log.h"

corvx0::log::Instance *gpUmHeapLog = kUmHeapLogUnsettled;

void umHeapLogSettle()
{
    __atomic_store_n(&gpUmHeapLog, corvx0::log::defaultInstance(), __ATOMIC_RELEASE);
}
