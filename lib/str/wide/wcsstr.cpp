// wcsstr: the first occurrence of find in s; s itself when find is empty.
// A single unit is a unit search; longer needles go to the linear-time
// substring search.
#include <wchar.h>

#include "str/two_way_search.h"

wchar_t *wcsstr(const wchar_t *__restrict s, const wchar_t *__restrict find)
{
    if (find[0] == 0)
        return const_cast<wchar_t *>(s);
    if (find[1] == 0)
        return wcschr(s, find[0]);
    return const_cast<wchar_t *>(corvx0::findSubstring(s, wcslen(s), find, wcslen(find)));
}
