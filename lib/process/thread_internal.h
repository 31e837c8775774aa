// What the pieces of the thread database share inside the library.
#pragma once

#include <PellanLIBC/thread.h>

namespace corvx0::threads {

// Memory for thread blocks beyond the static one; NULL when exhausted.
__LIBC_PTHREAD allocateBlock();
void freeBlock(__LIBC_PTHREAD pThrd);

// Empties the termination-callback registry in a fork child.
void resetTermCallbacksInForkChild();

}  // namespace corvx0::threads
