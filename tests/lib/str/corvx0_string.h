// The byte string and memory routines of corvx0.dll as the test drivers
// call them: each under a name of its own (lib_...) bound to the symbol
// the library exports, so that the compiler neither treats the call as a
// builtin nor binds it to the host's C library.
#pragma once

#include <stddef.h>

#define CORVX0(ret, name, symbol, args) extern "C" ret lib_##name args __asm__(symbol)

// Memory.
CORVX0(void *, memcpy, "_std_memcpy", (void *, const void *, size_t));
CORVX0(void *, memmove, "_std_memmove", (void *, const void *, size_t));
CORVX0(void *, memset, "_std_memset", (void *, int, size_t));
CORVX0(int, memcmp, "_std_memcmp", (const void *, const void *, size_t));
CORVX0(void *, memchr, "_std_memchr", (const void *, int, size_t));
CORVX0(void *, memccpy, "_std_memccpy", (void *, const void *, int, size_t));
CORVX0(void, bzero, "bzero", (void *, size_t));
CORVX0(void, bcopy, "bcopy", (const void *, void *, size_t));
CORVX0(int, bcmp, "bcmp", (const void *, const void *, size_t));
CORVX0(void *, mempcpy, "__mempcpy", (void *, const void *, size_t));
CORVX0(void *, memrchr, "_memrchr", (const void *, int, size_t));
CORVX0(void *, rawmemchr, "__rawmemchr", (const void *, int));
CORVX0(size_t, memcount, "_memcount", (const void *, int, size_t));
CORVX0(size_t, memdif, "_memdif", (const void *, const void *, size_t));
CORVX0(void, memswap, "_memswap", (void *, void *, size_t));
CORVX0(void, swab, "_std_swab", (const void *, void *, int));
CORVX0(void *, memcpy_amd, "_memcpy_amd", (void *, const void *, size_t));
CORVX0(int, ffs, "_std_ffs", (int));

// Strings.
CORVX0(size_t, strlen, "_std_strlen", (const char *));
CORVX0(size_t, strnlen, "__strnlen", (const char *, size_t));
CORVX0(char *, strcpy, "_std_strcpy", (char *, const char *));
CORVX0(char *, stpcpy, "_std_stpcpy", (char *, const char *));
CORVX0(char *, strcat, "_std_strcat", (char *, const char *));
CORVX0(char *, strncpy, "_std_strncpy", (char *, const char *, size_t));
CORVX0(char *, stpncpy, "__stpncpy", (char *, const char *, size_t));
CORVX0(char *, strncat, "_std_strncat", (char *, const char *, size_t));
CORVX0(char *, strncpy0, "_strncpy", (char *, const char *, size_t));
CORVX0(size_t, strlcpy, "strlcpy", (char *, const char *, size_t));
CORVX0(size_t, strlcat, "strlcat", (char *, const char *, size_t));
CORVX0(int, strcmp, "_std_strcmp", (const char *, const char *));
CORVX0(int, strncmp, "_std_strncmp", (const char *, const char *, size_t));
CORVX0(char *, strchr, "_std_strchr", (const char *, int));
CORVX0(char *, index, "index", (const char *, int));
CORVX0(char *, strrchr, "_std_strrchr", (const char *, int));
CORVX0(char *, rindex, "rindex", (const char *, int));
CORVX0(char *, strchrnul, "__strchrnul", (const char *, int));
CORVX0(char *, strstr, "_std_strstr", (const char *, const char *));
CORVX0(char *, strnstr, "strnstr", (const char *, const char *, size_t));
CORVX0(char *, strpbrk, "_std_strpbrk", (const char *, const char *));
CORVX0(size_t, strspn, "_std_strspn", (const char *, const char *));
CORVX0(size_t, strcspn, "_std_strcspn", (const char *, const char *));
CORVX0(char *, strtok_r, "_std_strtok_r", (char *, const char *, char **));
CORVX0(char *, strsep, "strsep", (char **, const char *));
CORVX0(char *, strset, "strset", (char *, int));
CORVX0(char *, strnset, "strnset", (char *, int, size_t));
CORVX0(char *, strrev, "strrev", (char *));
CORVX0(void, strmode, "strmode", (int, char *));
CORVX0(int, strverscmp, "__strverscmp", (const char *, const char *));

#undef CORVX0
