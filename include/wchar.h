/* Wide string and memory functions.

   A wide character (wchar_t) is one 16-bit code unit; the functions
   compare units as unsigned values and count lengths in units. */
#ifndef _WCHAR_H_
#define _WCHAR_H_

#include <sys/cdefs.h>

#define __need_size_t
#define __need_wchar_t
#define __need_wint_t
#define __need_NULL
#include <stddef.h>

#ifndef WCHAR_MIN
#define WCHAR_MIN 0
#define WCHAR_MAX 0xffff
#endif

#ifndef WEOF
#define WEOF ((wint_t)0xffffffffu)
#endif

/* The conversion state of the restartable multibyte functions: an opaque
   record whose contents belong to the code page's converter. A zeroed
   record is the initial state. */
#ifndef _MBSTATE_T_DECLARED
#define _MBSTATE_T_DECLARED
typedef struct {
    unsigned int __opaque[32];
} mbstate_t;
#endif

__BEGIN_DECLS

/* Memory. */
__LIBC_STD(wchar_t *, wmemcpy, (wchar_t *__restrict, const wchar_t *__restrict, size_t));
__LIBC_STD(wchar_t *, wmemmove, (wchar_t *, const wchar_t *, size_t));
__LIBC_STD(wchar_t *, wmemset, (wchar_t *, wchar_t, size_t));
__LIBC_STD(wchar_t *, wmemchr, (const wchar_t *, wchar_t, size_t));
__LIBC_STD(int, wmemcmp, (const wchar_t *, const wchar_t *, size_t));

/* Strings. */
__LIBC_STD(size_t, wcslen, (const wchar_t *));
__LIBC_STD(wchar_t *, wcscpy, (wchar_t *__restrict, const wchar_t *__restrict));
__LIBC_STD(wchar_t *, wcscat, (wchar_t *__restrict, const wchar_t *__restrict));
__LIBC_STD(wchar_t *, wcsncpy, (wchar_t *__restrict, const wchar_t *__restrict, size_t));
__LIBC_STD(wchar_t *, wcsncat, (wchar_t *__restrict, const wchar_t *__restrict, size_t));
__LIBC_STD(size_t, wcslcpy, (wchar_t *__restrict, const wchar_t *__restrict, size_t));
__LIBC_STD(size_t, wcslcat, (wchar_t *__restrict, const wchar_t *__restrict, size_t));
__LIBC_STD(int, wcscmp, (const wchar_t *, const wchar_t *));
__LIBC_STD(int, wcsncmp, (const wchar_t *, const wchar_t *, size_t));
__LIBC_STD(wchar_t *, wcschr, (const wchar_t *, wchar_t));
__LIBC_STD(wchar_t *, wcsrchr, (const wchar_t *, wchar_t));
__LIBC_STD(wchar_t *, wcspbrk, (const wchar_t *, const wchar_t *));
__LIBC_STD(size_t, wcsspn, (const wchar_t *, const wchar_t *));
__LIBC_STD(size_t, wcscspn, (const wchar_t *, const wchar_t *));
__LIBC_STD(wchar_t *, wcsstr, (const wchar_t *__restrict, const wchar_t *__restrict));
__LIBC_STD(wchar_t *, wcstok, (wchar_t *__restrict, const wchar_t *__restrict, wchar_t **__restrict));

/* Collation order in the current locale. */
__LIBC_STD(int, wcscoll, (const wchar_t *, const wchar_t *));

/* Display width of a character: 0 for NUL and marks, 2 for full-width
   characters, -1 when it is not printable. */
__LIBC_STD(int, wcwidth, (wchar_t));

/* Display width of at most n units: -1 when one of them is not printable. */
__LIBC_STD(int, wcswidth, (const wchar_t *, size_t));

/* Conversion between multibyte characters of the current locale and wide
   characters. A null state pointer stands for a static state of each
   function's own, shared by all threads. */
__LIBC_STD(wint_t, btowc, (int));
__LIBC_STD(int, wctob, (wint_t));
__LIBC_STD(int, mbsinit, (const mbstate_t *));
__LIBC_STD(size_t, mbrlen, (const char *__restrict, size_t, mbstate_t *__restrict));
__LIBC_STD(size_t, mbrtowc, (wchar_t *__restrict, const char *__restrict, size_t, mbstate_t *__restrict));
__LIBC_STD(size_t, wcrtomb, (char *__restrict, wchar_t, mbstate_t *__restrict));
__LIBC_STD(size_t, mbsrtowcs, (wchar_t *__restrict, const char **__restrict, size_t, mbstate_t *__restrict));
__LIBC_STD(size_t, mbsnrtowcs,
           (wchar_t *__restrict, const char **__restrict, size_t, size_t, mbstate_t *__restrict));
__LIBC_STD(size_t, wcsrtombs, (char *__restrict, const wchar_t **__restrict, size_t, mbstate_t *__restrict));
__LIBC_STD(size_t, wcsnrtombs,
           (char *__restrict, const wchar_t **__restrict, size_t, size_t, mbstate_t *__restrict));
/* The string conversions as repeated one-character conversions of the
   current code page, for converters without string forms of their own. */
__LIBC_EXPORT size_t __mbsnrtowcs_std(wchar_t *, const char **, size_t, size_t, mbstate_t *);
__LIBC_EXPORT size_t __wcsnrtombs_std(char *, const wchar_t **, size_t, size_t, mbstate_t *);

/* Numbers from wide text, as their byte-string twins. */
/* Date and time text: strftime of the format's multibyte form. */
struct tm;
__LIBC_STD(size_t, wcsftime, (wchar_t *__restrict, size_t, const wchar_t *__restrict, const struct tm *__restrict));
__LIBC_STD(double, wcstod, (const wchar_t *__restrict, wchar_t **__restrict));
__LIBC_STD(float, wcstof, (const wchar_t *__restrict, wchar_t **__restrict));
__LIBC_STD(long double, wcstold, (const wchar_t *__restrict, wchar_t **__restrict));
__LIBC_STD(long, wcstol, (const wchar_t *__restrict, wchar_t **__restrict, int));
__LIBC_STD(unsigned long, wcstoul, (const wchar_t *__restrict, wchar_t **__restrict, int));
__LIBC_STD(long long, wcstoll, (const wchar_t *__restrict, wchar_t **__restrict, int));
__LIBC_STD(unsigned long long, wcstoull, (const wchar_t *__restrict, wchar_t **__restrict, int));

__END_DECLS

#endif
