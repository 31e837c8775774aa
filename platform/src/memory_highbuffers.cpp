// The refusal of buffers above the 512 MB line by the calls that OS/2
// refuses them for, when the instance asks for it (OS2_REFUSE_HIGH).
#include <os2/errors.h>
#include <string.h>

#include "arena.h"
#include "instance.h"

namespace os2 {

namespace {

constexpr uintptr_t kTiledLine = 0x20000000;

}  // namespace

APIRET checkLowBuffer(const void *buffer, size_t size)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(buffer);
    if (!buffer || !instance().settings.refuseHighBuffers)
        return NO_ERROR;
    // The last byte decides; an empty buffer is judged by its address.
    uintptr_t last = size ? a + (size - 1) : a;
    return a >= kTiledLine || last >= kTiledLine || last < a ? ERROR_INVALID_ADDRESS : NO_ERROR;
}

APIRET checkLowString(const char *text)
{
    if (!text || !instance().settings.refuseHighBuffers)
        return NO_ERROR;
    return checkLowBuffer(text, strlen(text) + 1);
}

}  // namespace os2
