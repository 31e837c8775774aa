// Thread-local memory: DosAllocThreadLocalMemory and
// DosFreeThreadLocalMemory.
//
// Every thread block holds the same array of words at the same offset, and
// FS holds the base of the calling thread's block. A word is handed out at
// its address in the main thread's block (the process block), so that
// os2TlmGet and os2TlmSet reach the calling thread's copy with one
// FS-relative access. Words go lowest free first: a process that allocates
// in the same order gets the same addresses.
#include <os2/errors.h>
#include <os2/memory.h>
#include <pthread.h>
#include <stddef.h>

#include "async_events.h"
#include "layout.h"
#include "processstate.h"
#include "threadblock.h"

namespace os2 {

namespace {

static_assert(OS2_TLM_BLOCK_BASE == kProcessBlockAddress, "thread-local words are addressed in the process block");
static_assert(kTlmWords <= 32, "the allocation map is one word");

pthread_mutex_t gTlmLock = PTHREAD_MUTEX_INITIALIZER;
uint32_t gUsed;                 // bit i: word i is allocated
uint8_t gLength[kTlmWords];     // at the first word of an allocation: its length

constexpr uintptr_t kFirstWord = kProcessBlockAddress + offsetof(ThreadBlock, tlm);

uint32_t mask(unsigned first, unsigned count)
{
    return (count >= 32 ? ~0u : ((1u << count) - 1)) << first;
}

}  // namespace

}  // namespace os2

using namespace os2;

extern "C" {

OS2API APIRET APIENTRY DosAllocThreadLocalMemory(ULONG cb, PULONG *p)
{
    os2::PlatformCall call;
    if (!p || cb == 0 || cb > kTlmWords)
        return ERROR_INVALID_PARAMETER;
    if (!gProcess.ready)
        return ERROR_NOT_ENOUGH_MEMORY;  // no thread blocks: the platform has not started
    unsigned first = kTlmWords;
    pthread_mutex_lock(&gTlmLock);
    for (unsigned i = 0; i + cb <= kTlmWords; ++i) {
        if (!(gUsed & mask(i, unsigned(cb)))) {
            first = i;
            break;
        }
    }
    if (first < kTlmWords) {
        gUsed |= mask(first, unsigned(cb));
        gLength[first] = uint8_t(cb);
    }
    pthread_mutex_unlock(&gTlmLock);
    if (first == kTlmWords)
        return ERROR_NOT_ENOUGH_MEMORY;
    PULONG words = reinterpret_cast<PULONG>(kFirstWord + first * sizeof(ULONG));
    for (ULONG i = 0; i < cb; ++i)
        os2TlmSet(words + i, 0);   // the caller's copy starts clean
    *p = words;
    return NO_ERROR;
}

OS2API APIRET APIENTRY DosFreeThreadLocalMemory(PULONG p)
{
    os2::PlatformCall call;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a < kFirstWord || a >= kFirstWord + kTlmWords * sizeof(ULONG) || (a - kFirstWord) % sizeof(ULONG))
        return ERROR_INVALID_PARAMETER;
    unsigned first = unsigned((a - kFirstWord) / sizeof(ULONG));
    APIRET rc = ERROR_INVALID_PARAMETER;
    pthread_mutex_lock(&gTlmLock);
    if (gLength[first] && (gUsed & (1u << first))) {
        gUsed &= ~mask(first, gLength[first]);
        gLength[first] = 0;
        rc = NO_ERROR;
    }
    pthread_mutex_unlock(&gTlmLock);
    return rc;
}

}  // extern "C"
