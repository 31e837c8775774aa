/* A C program of the runtime that uses the wide routines through
   <wchar.h>: 16-bit wchar_t literals, the plain names bound to the
   library's exports. Ends with 0, or with the number of the first check
   that failed. */
#include <wchar.h>

_Static_assert(sizeof(wchar_t) == 2, "wchar_t is one 16-bit unit");
_Static_assert((wchar_t)-1 > 0, "wchar_t is unsigned");
_Static_assert(WCHAR_MAX == 0xffff && WCHAR_MIN == 0, "the range of one unit");
_Static_assert(sizeof(wint_t) == 4 && WEOF == 0xffffffffu, "wint_t holds every unit and WEOF");

int main(void)
{
    wchar_t buffer[16];
    wchar_t *position = NULL;
    const wchar_t *s = L"abcxd";
    int check = 0;

    /* The number goes up before each group, so the first group reports 1 and 0 is left to mean
       success. */
    ++check;
    if (wcslen(L"abc") != 3 || wcslen(L"") != 0)
        return check;
    ++check;
    /* 0xffff above 'a' holds only for unsigned units; the results are exactly 1 and -1. */
    if (wcscmp(L"z", L"a") != 1 || wcscmp(L"a", L"z") != -1 || wcscmp(L"\xffff", L"a") != 1)
        return check;
    ++check;
    if (wmemchr(s, L'x', 5) != s + 3 || wmemchr(s, L'x', 3) != NULL)
        return check;
    ++check;
    if (wcscpy(buffer, L"ab") != buffer || wcscat(buffer, L"\x8000z") != buffer || wcscmp(buffer, L"ab\x8000z") != 0)
        return check;
    ++check;
    if (wmemset(buffer, 0xfffe, 5) != buffer || wmemcmp(buffer, L"\xfffe\xfffe\xfffe\xfffe\xfffe", 5) != 0 ||
        wmemcmp(L"\x0001", L"\xffff", 1) >= 0)
        return check;
    ++check;
    wcscpy(buffer, L"one two");
    /* The || operators fix the order of the calls: each passes NULL and resumes where position was
       left. */
    if (wcstok(buffer, L" ", &position) != buffer || wcscmp(wcstok(NULL, L" ", &position), L"two") != 0 ||
        wcstok(NULL, L" ", &position) != NULL)
        return check;
    ++check;
    if (wcswidth(L"abc", 3) != 3 || wcswidth(L"a\tb", 3) != -1 || wcswidth(L"abc", 0) != 0)
        return check;
    ++check;
    /* The result is the source's full length, 6, though only three units and the terminator fit in
       4. */
    if (wcslcpy(buffer, L"abcdef", 4) != 6 || wcscmp(buffer, L"abc") != 0 || wcsstr(L"xxabc", L"ab") == NULL)
        return check;
    ++check;
    /* 'a' - 'z' is -25, a byte difference; 0x4e00 has no single byte in the C locale, so units
       decide and give 1. */
    if (wcscoll(L"a", L"z") != 'a' - 'z' || wcscoll(L"\x4e00", L"a") != 1 || wcscoll(L"same", L"same") != 0)
        return check;
    ++check;
    {
        /* Static storage starts the state at zero, its initial state. Two bytes and the terminator
           fit in 4, so p becomes NULL. */
        static mbstate_t state;
        char bytes[4];
        const wchar_t *p = L"ab";
        if (wcsrtombs(bytes, &p, sizeof bytes, &state) != 2 || p != NULL || bytes[0] != 'a' || bytes[2] != 0)
            return check;
    }
    return 0;
}
