// The child side of the shared-heap test: opens the heap that the parent
// made at the start of a named shared object, allocates and frees in it,
// and leaves its surviving blocks in the object's table. The exit code is
// 0 for success, else the step that failed.
#include <os2/memory.h>
#include <stdlib.h>
#include <string.h>
#include <umalloc.h>

#include "shared_heap.h"

int main()
{
    PVOID pv = nullptr;
    if (DosGetNamedSharedMem(&pv, kSharedHeapName, PAG_READ | PAG_WRITE) != 0)
        return 1;
    SharedHeapArea *area = static_cast<SharedHeapArea *>(pv);
    Heap_t h = area->heap;
    if (_uopen(h) != 0)
        return 2;
    void *scratch[kSharedBlocks];
    for (unsigned i = 0; i < kSharedBlocks; i++) {
        size_t cb = sharedBlockSize(i);
        char *p = static_cast<char *>(_umalloc(h, cb));
        if (!p || _mheap(p) != h)
            return 3;
        memset(p, sharedBlockFill(i), cb);
        area->apvBlocks[i] = p;
        scratch[i] = _umalloc(h, cb / 2 + 1);
        if (!scratch[i])
            return 4;
    }
    for (unsigned i = 0; i < kSharedBlocks; i++)
        free(scratch[i]);
    if (_uheapchk(h) != _HEAPOK)
        return 5;
    return _uclose(h) == 0 ? 0 : 6;
}
