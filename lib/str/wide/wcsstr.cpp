// wcsstr: the first occurrence of find in s; s itself when find is empty.
#include <wchar.h>

wchar_t *wcsstr(const wchar_t *__restrict s, const wchar_t *__restrict find)
{
    const wchar_t first = find[0];
    if (first == 0)
        return const_cast<wchar_t *>(s);
    const wchar_t *rest = find + 1;
    const size_t restLength = wcslen(rest);
    for (; *s; ++s) {
        if (*s == first && wcsncmp(s + 1, rest, restLength) == 0)
            return const_cast<wchar_t *>(s);
    }
    return nullptr;
}
