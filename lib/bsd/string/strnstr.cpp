// strnstr: the first occurrence of find that lies wholly within the first
// n characters of s (the search also ends at the end of s); s itself when
// find is empty.
#include <string.h>

#include "str/substring_search.h"

char *strnstr(const char *s, const char *find, size_t n)
{
    if (find[0] == '\0')
        return const_cast<char *>(s);
    return const_cast<char *>(libc::findSubstring(s, __strnlen(s, n), find, strlen(find)));
}
