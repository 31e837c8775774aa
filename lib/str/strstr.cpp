// strstr: the first occurrence of find in s; s itself when find is empty.
// A single character is a character search; longer needles go to the
// linear-time substring search.
#include <string.h>

#include "str/two_way_search.h"

char *strstr(const char *s, const char *find)
{
    if (find[0] == '\0')
        return const_cast<char *>(s);
    if (find[1] == '\0')
        return strchr(s, static_cast<unsigned char>(find[0]));
    const auto *hay = reinterpret_cast<const unsigned char *>(s);
    const auto *needle = reinterpret_cast<const unsigned char *>(find);
    return reinterpret_cast<char *>(
        const_cast<unsigned char *>(corvx0::findSubstring(hay, strlen(s), needle, strlen(find))));
}
