// The far end of the 32-to-16-bit call gate: tiling, the table of 16-bit
// entries and the calls through it.
#include "async_events.h"
#include "entries16.h"

#include <os2/errors.h>
#include <pthread.h>

namespace os2 {

namespace {

constexpr uintptr_t kTiledLimit = 0x20000000;   // the 512 MB line
constexpr size_t kMaxCallbacks = 64;

// Append-only: a slot below gCallbackCount is not rewritten, so entry16Handler can read it without
// taking gCallbackLock.
PFNENTRY16 gCallbacks[kMaxCallbacks];
unsigned gCallbackCount;
pthread_mutex_t gCallbackLock = PTHREAD_MUTEX_INITIALIZER;

bool tiledSelector(uint16_t sel) { return (sel & 7) == 7; }

}  // namespace

APIRET farToFlat(PTR16 fp, size_t cb, void **out)
{
    if (fp == 0) {
        *out = nullptr;
        return NO_ERROR;
    }
    uint16_t sel = uint16_t(fp >> 16), off = uint16_t(fp & 0xFFFF);
    // The last byte may sit at offset 0xFFFF: off 0xFFF0 with cb 0x10 passes, with cb 0x11 it is
    // refused.
    if (!tiledSelector(sel) || size_t(off) + cb > 0x10000)
        return ERROR_INVALID_ADDRESS;
    *out = reinterpret_cast<void *>((uintptr_t(sel & 0xFFF8) << 13) + off);
    return NO_ERROR;
}

PFNENTRY16 entry16Handler(PTR16 fp)
{
    uint16_t sel = uint16_t(fp >> 16);
    if (sel == kCallbackSelector) {
        unsigned i = fp & 0xFFFF;
        // The acquire load pairs with the release store in os2MakeEntry16: an index below the
        // count seen here has its slot filled.
        return i < __atomic_load_n(&gCallbackCount, __ATOMIC_ACQUIRE) ? gCallbacks[i] : nullptr;
    }
    return entry16PseudoHandler(fp);
}

}  // namespace os2

using namespace os2;

extern "C" {

OS2API ULONG APIENTRY DosFlatToSel(PVOID pv)
{
    uintptr_t flat = reinterpret_cast<uintptr_t>(pv);
    // At this line the selector would need a 17th bit: 0x2000 << 3 is 0x10000.
    if (flat >= kTiledLimit)
        return OS2_FAR16_REFUSED;
    // Flat 0x00123456 gives selector (0x12 << 3) | 7 = 0x97, so the result is 0x00973456.
    return ((((flat >> 16) << 3) | 7) << 16) | (flat & 0xFFFF);
}

OS2API PVOID APIENTRY DosSelToFlat(ULONG fp)
{
    // Inverts DosFlatToSel without farToFlat's checks: 0x00973456 gives (0x90 << 13) + 0x3456 =
    // 0x00123456.
    return reinterpret_cast<PVOID>((uintptr_t((fp >> 16) & 0xFFF8) << 13) + (fp & 0xFFFF));
}

OS2API ULONG APIENTRY os2CallFar16(const void *pArgBlock, PTR16 fpEntry)
{
    PFNENTRY16 handler = entry16Handler(fpEntry);
    if (!handler)
        return ERROR_INVALID_ADDRESS;
    if (!pArgBlock)
        return ERROR_INVALID_PARAMETER;
    // The block starts with the byte count of the arguments; the handler gets a pointer just past
    // it.
    ULONG cb = *static_cast<const ULONG *>(pArgBlock);
    if (cb > 0xFFFF)
        return ERROR_INVALID_PARAMETER;
    return handler(static_cast<const ULONG *>(pArgBlock) + 1, cb);
}

OS2API APIRET APIENTRY os2MakeEntry16(PFNENTRY16 pfn, PTR16 *pfpEntry)
{
    os2::PlatformCall call;
    if (!pfn || !pfpEntry)
        return ERROR_INVALID_PARAMETER;
    pthread_mutex_lock(&gCallbackLock);
    unsigned n = gCallbackCount;
    // Stays n when pfn is new, which is also the index of the slot it will take.
    unsigned found = n;
    for (unsigned i = 0; i < n; ++i)
        if (gCallbacks[i] == pfn)
            found = i;
    APIRET rc = NO_ERROR;
    if (found == n) {
        if (n == kMaxCallbacks) {
            rc = ERROR_NOT_ENOUGH_MEMORY;
        } else {
            gCallbacks[n] = pfn;
            // Published only after the slot is written, since readers hold no lock.
            __atomic_store_n(&gCallbackCount, n + 1, __ATOMIC_RELEASE);
        }
    }
    pthread_mutex_unlock(&gCallbackLock);
    if (rc == NO_ERROR)
        *pfpEntry = (PTR16(kCallbackSelector) << 16) | found;
    return rc;
}

}  // extern "C"
