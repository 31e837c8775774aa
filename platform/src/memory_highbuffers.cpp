// The refusal of buffers above the 512 MB line by the calls that OS/2
// refuses them for, when the instance asks for it (OS2_REFUSE_HIGH).
#include <os2/errors.h>
#include <string.h>

#include "arena.h"
#include "instance.h"

namespace os2 {

namespace {

constexpr uintptr_t kTiledLine = 0x20000000;

// The instance's setting, fixed when it was made: read once per process
// (most file and memory calls ask).
bool refusesHighBuffers()
{
    static int refuses = -1;
    int r = __atomic_load_n(&refuses, __ATOMIC_RELAXED);
    if (r < 0) {
        r = instance().settings.refuseHighBuffers != 0;
        __atomic_store_n(&refuses, r, __ATOMIC_RELAXED);
    }
    return r != 0;
}

}  // namespace

APIRET checkLowBuffer(const void *buffer, size_t size)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(buffer);
    if (!buffer || !refusesHighBuffers())
        return NO_ERROR;
    // The last byte decides; an empty buffer is judged by its address.
    uintptr_t last = size ? a + (size - 1) : a;
    return a >= kTiledLine || last >= kTiledLine || last < a ? ERROR_INVALID_ADDRESS : NO_ERROR;
}

APIRET checkLowString(const char *text)
{
    if (!text || !refusesHighBuffers())
        return NO_ERROR;
    return checkLowBuffer(text, strlen(text) + 1);
}

}  // namespace os2
