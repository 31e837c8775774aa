// The OS/2 memory calls of the program break and the high-memory provider.
//
// Reservations go through heapDosAllocMemEx and heapDosFreeMemEx, the
// stand-ins for the tracked wrappers DosAllocMemEx and DosFreeMemEx: they
// take the wrappers' flag OBJ_FORK (record the object for a forked child)
// and make the plain call without it. When the wrappers exist, these two
// functions become calls of them and nothing else changes.
#ifndef CORVX0_MALLOC_HEAP_OS2_H
#define CORVX0_MALLOC_HEAP_OS2_H

#include <os2/errors.h>
#include <os2/memory.h>

#ifndef OBJ_FORK
#define OBJ_FORK 0x02000000UL       // record the object so that a forked child gets it
#endif

static inline APIRET heapDosAllocMemEx(PPVOID ppv, ULONG cb, ULONG fl)
{
    return DosAllocMem(ppv, cb, fl & ~OBJ_FORK);
}

static inline APIRET heapDosFreeMemEx(PVOID pv)
{
    return DosFreeMem(pv);
}

#endif
