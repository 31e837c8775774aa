// The address space of a process: the arenas of the memory services, and
// what the other services of the platform ask of them.
//
//   low private   kLowArenaBase    .. kLowArenaEnd      first the process block
//   shared        kSharedArenaBase .. kSharedArenaEnd   same addresses in every process
//   high private  kHighPrivateBase .. kHighSharedBase   only with a limit above 512 MB
//   high shared   kHighSharedBase  .. the limit
//
// Objects start on 64 KiB boundaries, at the lowest free address that fits,
// and consist of 4 KiB pages with OS/2 attributes. The bookkeeping lives in
// host memory outside the arenas; the shared directory and object table
// live in the machine instance.
#pragma once

#include <os2/types.h>
#include <stddef.h>
#include <stdint.h>

namespace os2 {

// Reserves the arenas and registers the process block. Called once by the
// platform's start-up, after the information segments are mapped.
void arenaStart();

// The lowest free 64 KiB-aligned range of the low private arena, committed
// with the given PAG_* attributes (PAG_READ, PAG_WRITE, PAG_EXECUTE,
// PAG_GUARD); null when the arena is full or the flags are bad. The object
// belongs to the platform: DosFreeMem and DosSetMem refuse it, DosQueryMem
// reports it.
void *arenaAllocPrivateLow(size_t size, ULONG pageFlags);

// Releases an object of arenaAllocPrivateLow (or any private object) by its
// base; other addresses are ignored.
void arenaFreePrivate(void *base);

// Makes whole pages of an object of arenaAllocPrivateLow inaccessible (a
// stack's guard): committed without access, so that a touch is an access
// violation and DosQueryMem tells it. False for pages of no such object.
bool arenaBarPages(void *address, size_t size);

// What a host fault at an address means to the memory services; the
// exception service asks before it raises an exception. The answer takes
// the instance lock (for the shared arenas) and the lock of the address
// space, so code that holds either must not fault on arena memory.
enum class FaultKind {
    Resolved,         // the process has access (a shared object given to it, or
                      // pages another process committed): retry the instruction
    GuardPage,        // a guard page: its guard attribute is now cleared, raise
                      // the guard-page exception
    AccessViolation,  // reserved, free or protected memory
};
// write: whether the access wrote (bit 1 of the page-fault error code); a
// caller that cannot tell passes true.
FaultKind arenaResolveFault(uintptr_t address, bool write = true);

// The host mapping [*lo, *hi) that holds a, or the next one above it, asked
// of the kernel through an open maps file (/proc/self/maps) without its
// text: 1 when there is one, 0 when none is, -1 when the kernel has no
// such query. *flags: PAG_READ, PAG_WRITE, PAG_EXECUTE and PAG_COMMIT, or
// 0 for an inaccessible mapping.
int queryHostMapping(int mapsFd, uint64_t a, uint64_t *lo, uint64_t *hi, ULONG *flags);

// The calls that OS/2 refuses for buffers above the 512 MB line refuse them
// here too when the instance says so (OS2_REFUSE_HIGH): DosOpen, DosOpenL,
// DosQueryFHState, DosQueryHType, DosDupHandle, DosQueryNPHState,
// DosSetFilePtr, DosSetFilePtrL, DosCreatePipe, DosSetDateTime,
// DosEnumAttribute, DosWaitNPipe, DosQueryCp, DosQueryCtryInfo and
// DosForceDelete. Each checks every pointer argument first and returns the
// result when it is not NO_ERROR: ERROR_INVALID_ADDRESS when the setting is
// on and some byte of the buffer lies at or above 0x20000000. Null buffers
// pass.
APIRET checkLowBuffer(const void *buffer, size_t size);
APIRET checkLowString(const char *text);   // the string and its terminator

}  // namespace os2

// ---------------------------------------------------------------------------
// Between the memory services (memory*.cpp, shared_memory.cpp).

#include <pthread.h>

#include <map>

#include "layout.h"

namespace os2 {

struct AddressRange {
    uintptr_t base, end;
    bool contains(uintptr_t a) const { return a >= base && a < end; }
    bool empty() const { return end <= base; }
};

// The state of one page of an arena: the access bits of PAG_READ,
// PAG_WRITE, PAG_EXECUTE and PAG_GUARD, and whether it is committed.
// Reserved pages keep the object's attributes.
constexpr uint8_t kPageAccessMask = 0x0F;
constexpr uint8_t kPageCommitted  = 0x10;

enum class ObjectKind : uint8_t {
    Private,    // DosAllocMem
    System,     // the platform's own (process block, thread stacks and blocks)
    Shared,     // a shared object this process has access to
};

struct MemoryObject {
    size_t     size;        // bytes, whole pages
    ULONG      attrs;       // the access attributes it was allocated (or got) with
    ObjectKind kind;
    uint32_t   shared;      // Shared: the object's index in the instance table
    uint32_t   generation;  // Shared: which use of that index
};

struct AddressSpace {
    pthread_mutex_t lock;        // recursive: the fault path may run on a holder
    AddressRange    lowPrivate, shared, highPrivate, highShared;
    uintptr_t       top;         // end of the highest arena
    uint8_t        *pages;       // one state per page from kLowArenaBase to top
    std::map<uintptr_t, MemoryObject> objects;  // by base
};

AddressSpace &space();
// False in a host tool that links the platform without starting it: the
// calls then refuse with an error.
bool arenasReady();

class SpaceLock {
public:
    SpaceLock() { pthread_mutex_lock(&space().lock); }
    ~SpaceLock() { pthread_mutex_unlock(&space().lock); }
    SpaceLock(const SpaceLock &) = delete;
    SpaceLock &operator=(const SpaceLock &) = delete;
};

// With the space lock held:
inline uint8_t &pageState(uintptr_t a) { return space().pages[(a - kLowArenaBase) >> 12]; }
bool inArenas(uintptr_t a);           // some arena holds the address
bool inSharedArenas(uintptr_t a);
// The object holding a, or null; *base gets its base.
MemoryObject *objectHolding(uintptr_t a, uintptr_t *base);
// The lowest 64 KiB-aligned free range of size bytes in a private arena.
uintptr_t findPrivateRange(const AddressRange &arena, size_t size);
// Host protection of a page state, and giving it to pages. Where the host
// refuses executable shared mappings (a noexec /dev/shm), the pages stay
// readable: i386 code of this system reads what it may execute.
int hostProtection(uint8_t state);
bool protectPages(uintptr_t a, size_t size, uint8_t state);
// Maps fresh zero pages with the protection of the state (committed), or
// puts the range back to the inaccessible reservation.
bool mapPrivatePages(uintptr_t a, size_t size, uint8_t state);
void reserveRange(uintptr_t a, size_t size);
// Records a private object of committed or reserved pages.
void addObject(uintptr_t base, size_t size, ULONG attrs, ObjectKind kind, bool committed);
void freePrivateObjectLocked(uintptr_t base);

// The shared side (shared_memory.cpp). Call with the instance lock held,
// then the space lock.
void sharedMemoryStart();
bool sharedPageCommitted(uintptr_t a);
void setSharedPagesCommitted(uintptr_t a, size_t size, bool committed);
// Brings this process's view of a shared object in line with the instance:
// pages committed elsewhere become accessible, decommitted ones not.
void syncSharedObjectLocked(uintptr_t base, MemoryObject &obj);
// Maps an object the process was given but has not mapped yet; false when
// it has no access there.
bool mapGivenSharedLocked(uintptr_t a);
// Drops one reference of this process to the shared object at base.
APIRET releaseSharedLocked(uintptr_t base);
// Gives the pages [a, a + size) of a mapped shared object back to the host,
// so that they read zero when they are committed again.
void discardSharedPages(const MemoryObject &obj, uintptr_t a, size_t size);
// Reserves host space for the pages [a, a + size) of a mapped shared object;
// false when the host has no room for them.
bool reserveSharedPages(const MemoryObject &obj, uintptr_t a, size_t size);

}  // namespace os2
