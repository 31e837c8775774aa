// The memory blocks the Unicode API hands out: strings that UniFreeMem gives
// back and UniLconv blocks that UniFreeLocaleInfo gives back. Each block
// knows its kind, so a pointer that is no live block of the kind asked for
// is refused instead of being freed.
#ifndef OS2_PLATFORM_UNICODE_MEMORY_H
#define OS2_PLATFORM_UNICODE_MEMORY_H

#include <stddef.h>

namespace os2::unicode {

enum class BlockKind : unsigned {
    Memory,         // freed by UniFreeMem
    LocaleInfo,     // freed by UniFreeLocaleInfo
};

// A block of n bytes, aligned for any field of the API's records; null when
// the heap has no room.
void *allocateBlock(BlockKind kind, size_t n);

// Gives a block back; false when p is no live block of that kind (null
// included), which then stays untouched.
bool releaseBlock(BlockKind kind, void *p);

}  // namespace os2::unicode

#endif
