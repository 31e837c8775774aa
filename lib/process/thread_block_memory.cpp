// Memory for thread blocks beyond the static one: the high-memory default
// heap. A thread that has no block yet already has its temporary one in
// the thread-local word while this runs, so the heap code finds the
// thread's state.
#include <malloc.h>
#include <stdlib.h>

#include "process/thread_internal.h"

namespace corvx0::threads {

__LIBC_PTHREAD allocateBlock()
{
    return static_cast<__LIBC_PTHREAD>(_hmalloc(sizeof(__libc_thread)));
}

void freeBlock(__LIBC_PTHREAD pThrd)
{
    free(pThrd);
}

}  // namespace corvx0::threads
