// The wide routines and locale data of corvx0.dll as the test drivers see
// them. The library's wchar_t is a 16-bit unit: here it is char16_t, and
// each routine is bound under a name of its own (lib_...) to the symbol
// the library exports.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define CORVX0(ret, name, symbol, args) extern "C" ret lib_##name args __asm__(symbol)

using wunit = char16_t;

// Memory.
CORVX0(wunit *, wmemcpy, "_std_wmemcpy", (wunit *, const wunit *, size_t));
CORVX0(wunit *, wmemmove, "_std_wmemmove", (wunit *, const wunit *, size_t));
CORVX0(wunit *, wmemset, "_std_wmemset", (wunit *, wunit, size_t));
CORVX0(wunit *, wmemchr, "_std_wmemchr", (const wunit *, wunit, size_t));
CORVX0(int, wmemcmp, "_std_wmemcmp", (const wunit *, const wunit *, size_t));

// Strings.
CORVX0(size_t, wcslen, "_std_wcslen", (const wunit *));
CORVX0(wunit *, wcscpy, "_std_wcscpy", (wunit *, const wunit *));
CORVX0(wunit *, wcscat, "_std_wcscat", (wunit *, const wunit *));
CORVX0(wunit *, wcsncpy, "_std_wcsncpy", (wunit *, const wunit *, size_t));
CORVX0(wunit *, wcsncat, "_std_wcsncat", (wunit *, const wunit *, size_t));
CORVX0(size_t, wcslcpy, "_std_wcslcpy", (wunit *, const wunit *, size_t));
CORVX0(size_t, wcslcat, "_std_wcslcat", (wunit *, const wunit *, size_t));
CORVX0(int, wcscmp, "_std_wcscmp", (const wunit *, const wunit *));
CORVX0(int, wcsncmp, "_std_wcsncmp", (const wunit *, const wunit *, size_t));
CORVX0(wunit *, wcschr, "_std_wcschr", (const wunit *, wunit));
CORVX0(wunit *, wcsrchr, "_std_wcsrchr", (const wunit *, wunit));
CORVX0(wunit *, wcspbrk, "_std_wcspbrk", (const wunit *, const wunit *));
CORVX0(size_t, wcsspn, "_std_wcsspn", (const wunit *, const wunit *));
CORVX0(size_t, wcscspn, "_std_wcscspn", (const wunit *, const wunit *));
CORVX0(wunit *, wcsstr, "_std_wcsstr", (const wunit *, const wunit *));
CORVX0(wunit *, wcstok, "_std_wcstok", (wunit *, const wunit *, wunit **));
CORVX0(int, wcswidth, "_std_wcswidth", (const wunit *, size_t));
CORVX0(int, wcscoll, "_std_wcscoll", (const wunit *, const wunit *));

// Conversion to multibyte characters; the state is an opaque 128-byte
// record.
struct MultibyteState {
    uint32_t opaque[32];
};
CORVX0(size_t, wcsrtombs, "_std_wcsrtombs", (char *, const wunit **, size_t, MultibyteState *));

// The calling thread's errno.
CORVX0(int *, errno_location, "_errno", (void));

// The wide tables of the current locale.
struct WideTables {
    uint16_t awcUpper[256];
    uint16_t awcLower[256];
    uint32_t aufType[256];
    uint32_t uMask;
};
extern "C" WideTables lib_GLocaleWCtype __asm__("__libc_GLocaleWCtype");
extern "C" int lib_mb_cur_max __asm__("__mb_cur_max");
CORVX0(unsigned, wctype_slow, "___wctype", (unsigned));

#undef CORVX0
