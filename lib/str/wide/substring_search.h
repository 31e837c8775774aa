// Substring search over units of known lengths, for wcsstr.
#ifndef LIB_STR_WIDE_SUBSTRING_SEARCH_H
#define LIB_STR_WIDE_SUBSTRING_SEARCH_H

#include <wchar.h>

namespace libc {

// The first occurrence of the needle (needleLength >= 1 units) in the
// first hayLength units of hay, or null. Linear time in both lengths.
const wchar_t *findWideSubstring(const wchar_t *hay, size_t hayLength, const wchar_t *needle, size_t needleLength);

}  // namespace libc

#endif
