// Substring search over known lengths, shared by strstr and strnstr.
#ifndef LIB_STR_SUBSTRING_SEARCH_H
#define LIB_STR_SUBSTRING_SEARCH_H

#include <stddef.h>

namespace libc {

// The first occurrence of the needle (needleLength >= 1 bytes) in the
// first hayLength bytes of hay, or null. Linear time in both lengths.
const char *findSubstring(const char *hay, size_t hayLength, const char *needle, size_t needleLength);

}  // namespace libc

#endif
