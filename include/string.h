/* Byte string and memory functions. */
#ifndef _STRING_H_
#define _STRING_H_

#include <sys/cdefs.h>

#define __need_size_t
#define __need_NULL
#include <stddef.h>

/* Declares the byte, string and locale functions with C linkage for C++ callers. __LIBC_STD binds
   a plain name to a prefixed symbol, so a call to strlen links to _std_strlen, while __LIBC_EXPORT
   alone keeps the name as written. Moving a declaration from one macro to the other therefore
   changes the symbol that callers link to. Parameters marked __restrict must not overlap. */
__BEGIN_DECLS

/* ISO C and POSIX. */
__LIBC_STD(void *, memcpy, (void *__restrict, const void *__restrict, size_t));
/* The two ranges may overlap, hence no __restrict as in memcpy. */
__LIBC_STD(void *, memmove, (void *, const void *, size_t));
__LIBC_STD(void *, memset, (void *, int, size_t));
__LIBC_STD(int, memcmp, (const void *, const void *, size_t));
__LIBC_STD(void *, memchr, (const void *, int, size_t));
__LIBC_STD(void *, memccpy, (void *__restrict, const void *__restrict, int, size_t));

__LIBC_STD(size_t, strlen, (const char *));
__LIBC_STD(char *, strcpy, (char *__restrict, const char *__restrict));
__LIBC_STD(char *, stpcpy, (char *__restrict, const char *__restrict));
__LIBC_STD(char *, strcat, (char *__restrict, const char *__restrict));
/* Fills exactly the given count: a shorter source is padded with zeros, a longer or equal one
   leaves no terminator. Copying "abc" with 3 stores no zero byte. */
__LIBC_STD(char *, strncpy, (char *__restrict, const char *__restrict, size_t));
/* The count limits the characters taken from the source, and a terminator follows them, so the
   destination needs room for both strings plus one. */
__LIBC_STD(char *, strncat, (char *__restrict, const char *__restrict, size_t));
__LIBC_STD(int, strcmp, (const char *, const char *));
__LIBC_STD(int, strncmp, (const char *, const char *, size_t));
__LIBC_STD(char *, strchr, (const char *, int));
__LIBC_STD(char *, strrchr, (const char *, int));
__LIBC_STD(char *, strstr, (const char *, const char *));
__LIBC_STD(char *, strpbrk, (const char *, const char *));
__LIBC_STD(size_t, strspn, (const char *, const char *));
__LIBC_STD(size_t, strcspn, (const char *, const char *));
__LIBC_STD(char *, strdup, (const char *));
/* Remembers its position between calls and overwrites delimiters with zeros, so the string must be
   writable and two scans cannot be interleaved; strtok_r keeps the position in the caller's
   pointer. */
__LIBC_STD(char *, strtok, (char *__restrict, const char *__restrict));
__LIBC_STD(char *, strtok_r, (char *__restrict, const char *__restrict, char **__restrict));
__LIBC_STD(char *, strerror, (int));
__LIBC_STD(int, strerror_r, (int, char *, size_t));
__LIBC_STD(char *, strsignal, (int));

/* Collation in the current locale: strcoll compares, strxfrm writes a
   form whose strcmp order is the strcoll order and returns its length. */
__LIBC_STD(int, strcoll, (const char *, const char *));
__LIBC_STD(size_t, strxfrm, (char *__restrict, const char *__restrict, size_t));

/* Case in the current locale: comparison without regard to case (the
   difference of the first unequal lower-cased characters) and conversion
   in place. */
__LIBC_STD(int, stricmp, (const char *, const char *));
__LIBC_STD(int, strnicmp, (const char *, const char *, size_t));
__LIBC_STD(int, memicmp, (const void *, const void *, size_t));
__LIBC_STD(char *, strlwr, (char *));
__LIBC_STD(char *, strupr, (char *));

/* BSD. */
__LIBC_EXPORT size_t strlcpy(char *__restrict, const char *__restrict, size_t);
/* The size is that of the whole destination buffer, not the room left as in strncat; a result of
   at least that size means truncation. */
__LIBC_EXPORT size_t strlcat(char *__restrict, const char *__restrict, size_t);
__LIBC_EXPORT char *strnstr(const char *, const char *, size_t);
__LIBC_EXPORT char *strsep(char **__restrict, const char *__restrict);
__LIBC_EXPORT void strmode(int, char *);
__LIBC_EXPORT char *strcasestr(const char *, const char *);

/* GNU. */
__LIBC_EXPORT void *__mempcpy(void *__restrict, const void *__restrict, size_t);
/* Takes no length, so the byte must be known to occur. */
__LIBC_EXPORT void *__rawmemchr(const void *, int);
__LIBC_EXPORT size_t __strnlen(const char *, size_t);
__LIBC_EXPORT char *__strndup(const char *, size_t);
__LIBC_EXPORT char *__stpncpy(char *__restrict, const char *__restrict, size_t);
__LIBC_EXPORT char *__strchrnul(const char *, int);
__LIBC_EXPORT int __strverscmp(const char *, const char *);

/* The library's own. */
__LIBC_EXPORT void *_memrchr(const void *, int, size_t);
__LIBC_EXPORT size_t _memcount(const void *, int, size_t);
__LIBC_EXPORT size_t _memdif(const void *, const void *, size_t);
__LIBC_EXPORT void _memswap(void *, void *, size_t);
__LIBC_EXPORT void *_memcpy_amd(void *__restrict, const void *__restrict, size_t);
__LIBC_EXPORT char *_strncpy(char *__restrict, const char *__restrict, size_t);
__LIBC_EXPORT char *strset(char *, int);
__LIBC_EXPORT char *strnset(char *, int, size_t);
__LIBC_EXPORT char *strrev(char *);

__END_DECLS

#endif
