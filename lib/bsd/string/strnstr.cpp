// strnstr: the first occurrence of find that lies wholly within the first
// n characters of s (the search also ends at the end of s); s itself when
// find is empty.
#include <string.h>

char *strnstr(const char *s, const char *find, size_t n)
{
    const char first = find[0];
    if (first == '\0')
        return const_cast<char *>(s);
    const size_t findLength = strlen(find);
    for (; n >= findLength && *s; ++s, --n) {
        if (*s == first && strncmp(s, find, findLength) == 0)
            return const_cast<char *>(s);
    }
    return nullptr;
}
