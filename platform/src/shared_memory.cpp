// Shared memory objects: not yet available; this process maps none.
#include "arena.h"
#include <os2/errors.h>

namespace os2 {

void sharedMemoryStart() {}
bool sharedPageCommitted(uintptr_t) { return false; }
void setSharedPagesCommitted(uintptr_t, size_t, bool) {}
void syncSharedObjectLocked(uintptr_t, MemoryObject &) {}
bool mapGivenSharedLocked(uintptr_t) { return false; }
APIRET releaseSharedLocked(uintptr_t) { return ERROR_INVALID_ADDRESS; }

}  // namespace os2
