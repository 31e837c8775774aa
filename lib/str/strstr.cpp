// strstr: the first occurrence of find in s; s itself when find is empty.
// A single character is a character search; longer needles go to the
// linear-time substring search.
#include <string.h>

#include "str/substring_search.h"

char *strstr(const char *s, const char *find)
{
    if (find[0] == '\0')
        return const_cast<char *>(s);
    if (find[1] == '\0')
        return strchr(s, static_cast<unsigned char>(find[0]));
    return const_cast<char *>(libc::findSubstring(s, strlen(s), find, strlen(find)));
}
