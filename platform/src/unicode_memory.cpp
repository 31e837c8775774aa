// The Unicode API's memory blocks and UniFreeMem.
#include "unicode_memory.h"

#include <os2/unicode.h>
#include <stdint.h>
#include <stdlib.h>

#include "async_events.h"
#include "exception_dispatch.h"

namespace os2::unicode {

namespace {

// Sits in front of every block and keeps it 8-byte aligned.
struct alignas(8) BlockHeader {
    uint32_t tag;           // kLiveTag + kind while the block is live, 0 after
};
static_assert(sizeof(BlockHeader) == 8);

constexpr uint32_t kLiveTag = 0x554E4D00;   // "UNM"

uint32_t liveTag(BlockKind kind) { return kLiveTag + static_cast<uint32_t>(kind); }

}  // namespace

void *allocateBlock(BlockKind kind, size_t n)
{
    if (n > UINT32_MAX - sizeof(BlockHeader))
        return nullptr;
    auto *h = static_cast<BlockHeader *>(malloc(sizeof(BlockHeader) + n));
    if (!h)
        return nullptr;
    __atomic_store_n(&h->tag, liveTag(kind), __ATOMIC_RELEASE);
    return h + 1;
}

bool releaseBlock(BlockKind kind, void *p)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    if (!p || at % alignof(BlockHeader) || at < sizeof(BlockHeader))
        return false;
    BlockHeader *h = static_cast<BlockHeader *>(p) - 1;
    if (!probeWrite(h, sizeof(*h)))
        return false;
    // Only one of two racing releases takes the block.
    uint32_t expected = liveTag(kind);
    if (!__atomic_compare_exchange_n(&h->tag, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
        return false;
    free(h);
    return true;
}

}  // namespace os2::unicode

extern "C" {

OS2API int APIENTRY UniFreeMem(void *memory)
{
    os2::PlatformCall call;
    return os2::unicode::releaseBlock(os2::unicode::BlockKind::Memory, memory) ? ULS_SUCCESS : ULS_BADOBJECT;
}

}  // extern "C"
