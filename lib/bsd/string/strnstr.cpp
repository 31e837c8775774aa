// strnstr: the first occurrence of find that lies wholly within the first
// n characters of s (the search also ends at the end of s); s itself when
// find is empty.
#include <string.h>

#include "str/two_way_search.h"

char *strnstr(const char *s, const char *find, size_t n)
{
    if (find[0] == '\0')
        return const_cast<char *>(s);
    const auto *hay = reinterpret_cast<const unsigned char *>(s);
    const auto *needle = reinterpret_cast<const unsigned char *>(find);
    return reinterpret_cast<char *>(
        const_cast<unsigned char *>(corvx0::findSubstring(hay, __strnlen(s, n), needle, strlen(find))));
}
