// Between the semaphore files: the records of event and mutex semaphores
// and how handles find them.
//
// Private semaphores live in this process's memory; their handles are
// 0x10000 | index, the index the lowest free one from 1 up (below 0x3000),
// one space for events and mutexes. Shared and named semaphores live in
// the instance section "semaphores", the same for every process; their
// handles are 0x80000000 | generation << 16 | index and work in a process
// once it has created or opened them. A shared record goes when its last
// opener closes it or ends; the openers are kept per process, so a process
// that ends (also by SIGKILL) gives up its opens.
#pragma once

#include <os2/semaphore.h>
#include <stdint.h>

namespace os2 {

enum class SemKind : uint8_t { Free = 0, Event, Mutex };

// Mutex lock states (SemRecord::word of a mutex).
enum : uint32_t { kMutexFree = 0, kMutexHeld = 1, kMutexContended = 2, kMutexOwnerDied = 3 };

// Event state word (SemRecord::state of an event).
constexpr uint32_t kEventPosted = 0x10000;
constexpr uint32_t kPostCountMask = 0xFFFF;

constexpr uint32_t kMaxNameLength = 255;

struct alignas(8) SemRecord {
    // A mutex's lock state and owner change together, in one exchange of
    // both words, so that a held mutex always names its owner, also when
    // the owner was killed right after it took it.
    union {
        struct {
            uint32_t word;  // futex: an event's post generation, a mutex's lock state
            uint32_t owner; // mutex: pid << 16 | tid of the owner, 0 when free
        };
        uint64_t lockAndOwner;
    };
    uint32_t state;         // event: post count | kEventPosted
    uint32_t requests;      // mutex: the owner's request count
    int32_t  ownerHostPid;  // mutex: the owner's host process, to notice its death
    uint64_t ownerHostStart;
    SemKind  kind;
    uint8_t  shared;
    uint16_t generation;    // shared: which use of the slot
    uint32_t openers;       // shared: processes that have it open
    uint32_t firstOpener;   // shared: the chain of their opener records (index + 1)
    char     name[kMaxNameLength + 1];  // named: upper-cased, else empty
};

// A semaphore that a handle of this process refers to.
struct SemRef {
    SemRecord *rec;
    uint32_t  *waiters;     // this process's threads waiting on it
    bool       shared;
};

// Finds the semaphore of a handle of the kind. ERROR_INVALID_HANDLE when
// the handle is not one of this process's open ones.
APIRET resolveSemaphore(HSEM h, SemKind kind, SemRef *ref);

// Creates a semaphore and returns its handle; init fills the record (the
// store's lock is held while it runs).
APIRET createSemaphore(PCSZ name, ULONG flags, SemKind kind, void (*init)(SemRecord &, uint32_t), uint32_t arg,
                       HSEM *handle);
// Opens by name, or by the handle in *handle when name is null.
APIRET openSemaphore(PCSZ name, SemKind kind, HSEM *handle);
// Closes one open of the handle; busy tells whether this process may not
// close it now (owned or waited on), with the store's lock held.
APIRET closeSemaphore(HSEM h, SemKind kind, bool (*busy)(const SemRecord &, uint32_t waiters));

// The owner value of the calling thread.
uint32_t semOwnerSelf();

// Marks a mutex whose owner has gone (waiters see ERROR_SEM_OWNER_DIED).
void markOwnerDied(SemRecord &rec);

// Has the owner of a mutex of another process gone?
bool ownerProcessGone(const SemRecord &rec);

// This process's host identity, recorded with the mutexes it owns.
int32_t selfHostPid();
uint64_t selfHostStart();

}  // namespace os2
