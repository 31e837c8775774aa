// The byte string and memory routines of corvx0.dll as the test drivers
// call them: each under a name of its own (lib_...) bound to the symbol
// the library exports, so that the compiler neither treats the call as a
// builtin nor binds it to the host's C library. kCorvx0StringSymbols lists
// the symbols, so a test can check that each is the library's own (the
// host's C library defines several of the same names).
#pragma once

#include <stddef.h>

// X(return type, name, exported symbol, parameter types)
#define CORVX0_STRING_ROUTINES(X) \
    /* Memory. */ \
    X(void *, memcpy, "_std_memcpy", (void *, const void *, size_t)) \
    X(void *, memmove, "_std_memmove", (void *, const void *, size_t)) \
    X(void *, memset, "_std_memset", (void *, int, size_t)) \
    X(int, memcmp, "_std_memcmp", (const void *, const void *, size_t)) \
    X(void *, memchr, "_std_memchr", (const void *, int, size_t)) \
    X(void *, memccpy, "_std_memccpy", (void *, const void *, int, size_t)) \
    X(void, bzero, "bzero", (void *, size_t)) \
    X(void, bcopy, "bcopy", (const void *, void *, size_t)) \
    X(int, bcmp, "bcmp", (const void *, const void *, size_t)) \
    X(void *, mempcpy, "__mempcpy", (void *, const void *, size_t)) \
    X(void *, memrchr, "_memrchr", (const void *, int, size_t)) \
    X(void *, rawmemchr, "__rawmemchr", (const void *, int)) \
    X(size_t, memcount, "_memcount", (const void *, int, size_t)) \
    X(size_t, memdif, "_memdif", (const void *, const void *, size_t)) \
    X(void, memswap, "_memswap", (void *, void *, size_t)) \
    X(void, swab, "_std_swab", (const void *, void *, int)) \
    X(void *, memcpy_amd, "_memcpy_amd", (void *, const void *, size_t)) \
    X(int, ffs, "_std_ffs", (int)) \
    /* Strings. */ \
    X(size_t, strlen, "_std_strlen", (const char *)) \
    X(size_t, strnlen, "__strnlen", (const char *, size_t)) \
    X(char *, strcpy, "_std_strcpy", (char *, const char *)) \
    X(char *, stpcpy, "_std_stpcpy", (char *, const char *)) \
    X(char *, strcat, "_std_strcat", (char *, const char *)) \
    X(char *, strncpy, "_std_strncpy", (char *, const char *, size_t)) \
    X(char *, stpncpy, "__stpncpy", (char *, const char *, size_t)) \
    X(char *, strncat, "_std_strncat", (char *, const char *, size_t)) \
    X(char *, strncpy0, "_strncpy", (char *, const char *, size_t)) \
    X(size_t, strlcpy, "strlcpy", (char *, const char *, size_t)) \
    X(size_t, strlcat, "strlcat", (char *, const char *, size_t)) \
    X(int, strcmp, "_std_strcmp", (const char *, const char *)) \
    X(int, strncmp, "_std_strncmp", (const char *, const char *, size_t)) \
    X(char *, strchr, "_std_strchr", (const char *, int)) \
    X(char *, index, "index", (const char *, int)) \
    X(char *, strrchr, "_std_strrchr", (const char *, int)) \
    X(char *, rindex, "rindex", (const char *, int)) \
    X(char *, strchrnul, "__strchrnul", (const char *, int)) \
    X(char *, strstr, "_std_strstr", (const char *, const char *)) \
    X(char *, strnstr, "strnstr", (const char *, const char *, size_t)) \
    X(char *, strpbrk, "_std_strpbrk", (const char *, const char *)) \
    X(size_t, strspn, "_std_strspn", (const char *, const char *)) \
    X(size_t, strcspn, "_std_strcspn", (const char *, const char *)) \
    X(char *, strtok, "_std_strtok", (char *, const char *)) \
    X(char *, strtok_r, "_std_strtok_r", (char *, const char *, char **)) \
    X(char *, strsep, "strsep", (char **, const char *)) \
    X(char *, strset, "strset", (char *, int)) \
    X(char *, strnset, "strnset", (char *, int, size_t)) \
    X(char *, strrev, "strrev", (char *)) \
    X(void, strmode, "strmode", (int, char *)) \
    X(char *, strdup, "_std_strdup", (const char *)) \
    X(char *, strndup, "__strndup", (const char *, size_t)) \
    X(int, strverscmp, "__strverscmp", (const char *, const char *)) \
    X(char *, strsignal, "_std_strsignal", (int)) \
    /* The library's allocator, which owns the copies of strdup and __strndup. */ \
    X(void, free, "_std_free", (void *))

#define CORVX0_DECLARE(ret, name, symbol, args) extern "C" ret lib_##name args __asm__(symbol);
CORVX0_STRING_ROUTINES(CORVX0_DECLARE)
#undef CORVX0_DECLARE

#define CORVX0_SYMBOL(ret, name, symbol, args) symbol,
inline const char *const kCorvx0StringSymbols[] = {CORVX0_STRING_ROUTINES(CORVX0_SYMBOL)};
#undef CORVX0_SYMBOL
