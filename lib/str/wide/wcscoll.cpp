// wcscoll: the collation order of two wide strings in the current locale.
//
// In a locale whose multibyte characters are longer than one byte the
// order is that of wcscmp. Otherwise both strings are converted to the
// locale's multibyte form in blocks of their own and collated with
// strcoll; when a string does not convert or memory runs out, the order
// falls back to wcscmp. Freeing the blocks leaves errno as it was.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <PellanLIBC/locale.h>

namespace {

// The multibyte form of s in a new block, or null (errno set) when s does
// not convert or no memory is left.
char *toMultibyte(const wchar_t *s)
{
    mbstate_t state{};
    const wchar_t *p = s;
    const size_t length = wcsrtombs(nullptr, &p, 0, &state);
    if (length == static_cast<size_t>(-1))
        return nullptr;
    auto *bytes = static_cast<char *>(malloc(length + 1));
    if (!bytes)
        return nullptr;
    state = mbstate_t{};
    p = s;
    wcsrtombs(bytes, &p, length + 1, &state);
    return bytes;
}

}  // namespace

int wcscoll(const wchar_t *a, const wchar_t *b)
{
    if (__mb_cur_max > 1)
        return wcscmp(a, b);
    char *bytesA = toMultibyte(a);
    char *bytesB = bytesA ? toMultibyte(b) : nullptr;
    const int result = bytesB ? strcoll(bytesA, bytesB) : wcscmp(a, b);
    const int savedErrno = errno;
    free(bytesA);
    free(bytesB);
    errno = savedErrno;
    return result;
}
