// The OS/2 memory calls of the program break and the high-memory provider.
//
// Reservations go through heapDosAllocMemEx and heapDosFreeMemEx, which
// are the tracked wrappers DosAllocMemEx and DosFreeMemEx: with OBJ_FORK
// the object is recorded so that a forked child gets it back.
#ifndef CORVX0_MALLOC_HEAP_OS2_H
#define CORVX0_MALLOC_HEAP_OS2_H

#include <os2/errors.h>
#include <os2/memory.h>
#include <PellanLIBC/dosex.h>

static inline APIRET heapDosAllocMemEx(PPVOID ppv, ULONG cb, ULONG fl)
{
    return DosAllocMemEx(ppv, cb, fl);
}

static inline APIRET heapDosFreeMemEx(PVOID pv)
{
    return DosFreeMemEx(pv);
}

#endif
