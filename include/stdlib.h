/* General utilities. */
#ifndef _STDLIB_H_
#define _STDLIB_H_

#include <sys/cdefs.h>

#define __need_size_t
#define __need_wchar_t
#define __need_NULL
#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1


__BEGIN_DECLS

/* Number conversion. */
__LIBC_STD(long, strtol, (const char *__restrict, char **__restrict, int));
__LIBC_STD(unsigned long, strtoul, (const char *__restrict, char **__restrict, int));
__LIBC_STD(long long, strtoll, (const char *__restrict, char **__restrict, int));
__LIBC_STD(unsigned long long, strtoull, (const char *__restrict, char **__restrict, int));

__LIBC_STD(int, atoi, (const char *));
__LIBC_STD(long, atol, (const char *));
__LIBC_STD(long long, atoll, (const char *));

/* Floating point: correctly rounded; strtod in the direction of the x87
   control word, strtof and strtold to nearest. */
__LIBC_STD(double, strtod, (const char *__restrict, char **__restrict));
__LIBC_STD(float, strtof, (const char *__restrict, char **__restrict));
__LIBC_STD(long double, strtold, (const char *__restrict, char **__restrict));
__LIBC_STD(double, atof, (const char *));
__LIBC_EXPORT long double _atofl(const char *) __asm__("_std_atofl");
/* At most 21 significant digits of x, %g style, into the buffer. */
__LIBC_EXPORT char *gcvt(double, int, char *) __asm__("_std_gcvt");

/* The digits of a value in a radix from 2 to 36, NUL-terminated, into a
   buffer of 34 bytes (66 for the 64-bit forms); they return the buffer. */
__LIBC_EXPORT char *_ltoa(long, char *, int) __asm__("_std_ltoa");
__LIBC_EXPORT char *_ultoa(unsigned long, char *, int) __asm__("_std_ultoa");
__LIBC_EXPORT char *_lltoa(long long, char *, int) __asm__("_std_lltoa");
__LIBC_EXPORT char *_ulltoa(unsigned long long, char *, int) __asm__("_std_ulltoa");

/* Memory, from the default heaps. */
__LIBC_STD(void *, malloc, (size_t));
__LIBC_STD(void *, calloc, (size_t, size_t));
__LIBC_STD(void *, realloc, (void *, size_t));
__LIBC_STD(void, free, (void *));
__LIBC_STD(int, posix_memalign, (void **, size_t, size_t));
__LIBC_STD(void *, valloc, (size_t));

/* Process control. exit runs the exit handlers newest first, then the C
   runtime termination, then _exit; _exit ends the process at once. A
   status outside 0 to 255 ends it with 255. */
__LIBC_EXPORT __attribute__((__noreturn__)) void abort(void) __asm__("_std_abort");
/* Registers a function for exit: without arguments, or with the exit
   status and the pointer. 0, or -1 when no record can be had. */
__LIBC_STD(int, atexit, (void (*)(void)));
__LIBC_STD(int, on_exit, (void (*)(int, void *), void *));
__LIBC_EXPORT __attribute__((__noreturn__)) void exit(int) __asm__("_std_exit");
__LIBC_EXPORT __attribute__((__noreturn__)) void _exit(int) __asm__("_std__exit");

/* Environment: environ holds "NAME=value" strings and ends with NULL. */
extern __LIBC_EXPORT char **environ __asm__("_std_environ");
__LIBC_STD(char *, getenv, (const char *));
/* Runs a command line through the default shell and gives its wait
   status; with NULL, 1 when there is a shell, else 0. */
__LIBC_STD(int, system, (const char *));

/* The most bytes of a multibyte character in the current locale. */
extern __LIBC_EXPORT int __mb_cur_max;
#define MB_CUR_MAX ((size_t)__mb_cur_max)
/* Multibyte characters of the current locale. No encoding keeps a shift
   state: a null string resets the function's own state and gives 0. */
__LIBC_STD(int, mblen, (const char *, size_t));
__LIBC_STD(int, mbtowc, (wchar_t *__restrict, const char *__restrict, size_t));
__LIBC_STD(int, wctomb, (char *, wchar_t));
__LIBC_STD(size_t, mbstowcs, (wchar_t *__restrict, const char *__restrict, size_t));
__LIBC_STD(size_t, wcstombs, (char *__restrict, const wchar_t *__restrict, size_t));
__LIBC_STD(int, putenv, (char *));
__LIBC_STD(int, setenv, (const char *, const char *, int));
__LIBC_STD(int, unsetenv, (const char *));
/* A numeric variable with an optional size suffix (K, M, G, T): 0 with
   the value stored, or -1 with nothing stored. */
__LIBC_EXPORT int _getenv_int(const char *, int *);
__LIBC_EXPORT int _getenv_long(const char *, long *);
__LIBC_EXPORT int _getenv_longlong(const char *, long long *);

/* Binary search in an array sorted in the order of the comparison. */
__LIBC_STD(void *, bsearch, (const void *, const void *, size_t, size_t, int (*)(const void *, const void *)));
/* Sorting: the elements in place, in the order of the comparison. */
__LIBC_STD(void, qsort, (void *, size_t, size_t, int (*)(const void *, const void *)));
/* The same, passing the thunk to the comparison as its first argument. */
__LIBC_STD(void, qsort_r, (void *, size_t, size_t, void *, int (*)(void *, const void *, const void *)));

/* The 48-bit linear congruential generators: x = (a * x + c) mod 2^48,
   in three 16-bit words, the low word first. */
__LIBC_STD(double, drand48, (void));
__LIBC_STD(double, erand48, (unsigned short[3]));
__LIBC_STD(long, lrand48, (void));
__LIBC_STD(long, nrand48, (unsigned short[3]));
__LIBC_STD(long, mrand48, (void));
__LIBC_STD(long, jrand48, (unsigned short[3]));
__LIBC_STD(void, srand48, (long));
__LIBC_STD(unsigned short *, seed48, (unsigned short[3]));
__LIBC_STD(void, lcong48, (unsigned short[7]));

/* Threads: _beginthread starts pfnStart(pvArg) on a new thread (pvStack
   is ignored, the system allocates the stack; a cbStack of 0 means 512
   KiB) and returns its id, or -1 with errno; _endthread ends the calling
   thread; _sleep2 sleeps that many milliseconds and returns 0. */
__LIBC_EXPORT int _beginthread(void (*pfnStart)(void *), void *pvStack, unsigned cbStack, void *pvArg);
__LIBC_EXPORT __attribute__((__noreturn__)) void _endthread(void);
__LIBC_EXPORT unsigned _sleep2(unsigned cMillies);
/* The full path of the running program; 0, or -1 (an empty string when
   there was room for one). */
__LIBC_EXPORT int _execname(char *pszDst, size_t cbDst);

/* Path names: _getext points at the '.' that begins the extension of the
   last component (none for a name whose only '.' leads it), or is NULL;
   _defext appends "." and ext to a path whose last component is not empty
   and holds no '.' (the buffer must have room). */
__LIBC_EXPORT char *_getext(const char *pszPath);
/* _abspath makes pszSrc absolute and folds '.' and '..' into pszDst, of
   cbDst bytes, without looking at the file system but for the current
   directory: 0, or -1 with errno (EINVAL for an empty source, ERANGE when
   the result does not fit). */
__LIBC_EXPORT int _abspath(char *pszDst, const char *pszSrc, int cbDst);
__LIBC_EXPORT void _defext(char *pszPath, const char *pszExt);

/* Argument expansion, for the start of main: _response replaces each
   argument "@file" by the lines of the file, _envargs puts the arguments
   of an environment variable after argv[0]; _splitargs splits a string in
   place by the command-line rules (NULL with ENOMEM). */
__LIBC_EXPORT void _response(int *__pargc, char ***__pargv);
/* _wildcard replaces each argument with '?' or '*' by the names it
   matches; _fnexplode gives the names a wildcard matches (null for none,
   or for a directory), which _fnexplodefree frees. */
__LIBC_EXPORT void _wildcard(int *__pargc, char ***__pargv);
__LIBC_EXPORT char **_fnexplode(const char *__mask);
__LIBC_EXPORT void _fnexplodefree(char **__list);
__LIBC_EXPORT void _envargs(int *__pargc, char ***__pargv, const char *__name);
__LIBC_EXPORT char **_splitargs(char *__string, int *__count);

/* File search along environment lists (entries separated by ';' or ':',
   a letter and ':' being a drive): a regular file that passes the access
   test (flag 1: execution, else reading; flag 2: not the name by itself
   first), by itself or with one of a ';'-separated list of suffixes. 0 with
   the path in the buffer, or -1 with errno and an empty buffer.
   _searchenv searches for execution with 260 bytes; _path2 and _path find
   a program in the current directory, along YLXPATH, then along PATH. */
__LIBC_EXPORT int _searchenv2_one_file(char *__path, size_t __size, size_t __len, int __flags,
                                       const char *__suffixes);
__LIBC_EXPORT int _searchenv2_has_suffix(const char *__name, size_t __len, const char *__suffixes);
__LIBC_EXPORT int _searchenv2(const char *__var, const char *__name, int __flags, const char *__suffixes,
                              char *__buf, size_t __size);
__LIBC_EXPORT int _searchenv2_value(const char *__list, const char *__name, int __flags, const char *__suffixes,
                                    char *__buf, size_t __size);
__LIBC_EXPORT void _searchenv(const char *__name, const char *__var, char *__buf);
__LIBC_EXPORT int _path2(const char *__name, const char *__suffixes, char *__buf, size_t __size);
__LIBC_EXPORT int _path(char *__buf, const char *__name);

/* Drives and current directories of the old runtime: _getdrive gives the
   default drive's letter (-1 with errno); _getcwd1 a drive's directory
   without its drive prefix into 260 bytes (0 or -1); _getcwd2 is getcwd;
   _getcwdux gives '/' separators (no drive prefix in a new block);
   _getdcwd a drive by number (0 the default, 1 for A); _getvol a drive's
   volume label (null on failure); _swchar 0. */
__LIBC_EXPORT char _getdrive(void);
/* _chdir2 is chdir; _chdir_os2 changes the directory of its drive only;
   _chdrive makes a drive ('A' or 'a' for the first) the default drive. */
__LIBC_EXPORT int _chdir2(const char *__path);
__LIBC_EXPORT int _chdir_os2(const char *__path);
__LIBC_EXPORT int _chdrive(int __drive);
__LIBC_EXPORT int _getcwd1(char *__buf, char __drive);
__LIBC_EXPORT char *_getcwd2(char *__buf, int __size);
__LIBC_EXPORT char *_getcwdux(char *__buf, int __size);
__LIBC_EXPORT char *_getdcwd(int __drive, char *__buf, int __size);
__LIBC_EXPORT char *_getvol(char __drive);
__LIBC_EXPORT int _swchar(void);

/* Temporary names from a template whose trailing X's become random
   characters: mkstemp and mkstemps (with a suffix of that many characters)
   create and open the file (mode 0600); mkdtemp makes a folder (mode
   0700); mktemp only finds a free name. */
__LIBC_STD(int, mkstemp, (char *));
__LIBC_STD(int, mkstemps, (char *, int));
__LIBC_STD(char *, mkdtemp, (char *));
__LIBC_STD(char *, mktemp, (char *));
__LIBC_EXPORT char *_mktemp(char *);

/* Random numbers from a key stream seeded by the system. */
__LIBC_STD(unsigned, arc4random, (void));
__LIBC_STD(void, arc4random_stir, (void));
__LIBC_STD(void, arc4random_addrandom, (unsigned char *, int));

/* The path resolved through the file system (the last component need not
   exist) with backslash separators; 0, or -1 with errno and an empty result. */
__LIBC_EXPORT int _fullpath(char *, const char *, int);
/* Paths resolved through the file system (links followed): realpath into
   260 bytes or a new block, canonicalize_file_name into a new block,
   _realrealpath keeping the Unix root in front. */
__LIBC_STD(char *, realpath, (const char *__restrict, char *__restrict));
__LIBC_EXPORT char *canonicalize_file_name(const char *__path);
__LIBC_EXPORT char *_realrealpath(const char *__path, char *__buf, size_t __size);

/* Names taken apart and put together ('/' and '\' both separate; a letter
   and ':' at the start are a drive). */
__LIBC_EXPORT void _splitpath(const char *__path, char *__drive, char *__dir, char *__name, char *__ext);
__LIBC_EXPORT void _makepath(char *__dst, const char *__drive, const char *__dir, const char *__name,
                             const char *__ext);
__LIBC_EXPORT char *_getname(const char *__path);
__LIBC_EXPORT char *_getext2(const char *__path);
__LIBC_EXPORT void _remext(char *__path);
__LIBC_EXPORT char _fngetdrive(const char *__path);
__LIBC_EXPORT int _fnisabs(const char *__path);
__LIBC_EXPORT int _fnisrel(const char *__path);
__LIBC_EXPORT char *_fnslashify(char *__path);
/* Names lower-cased when their drive keeps upper case only (FAT, CDFS). */
__LIBC_EXPORT void _fnlwr(char *__name);
__LIBC_EXPORT void _fnlwr2(char *__name, const char *__path);
__LIBC_EXPORT void _sfnlwr(const char *__path);
__LIBC_EXPORT void _rfnlwr(void);

/* A password read with prompt: _getpass2 from the keyboard when the flag
   is set, else from standard input; _getpass1 from the keyboard when
   handle 0 is the console. _read_kbd: one key (0 and then the scan code
   for an extended key, -1 when none). _os2_bad ends the process. */
__LIBC_EXPORT char *_getpass1(const char *__prompt);
__LIBC_EXPORT char *_getpass2(const char *__prompt, int __keyboard);
__LIBC_EXPORT int _read_kbd(int __echo, int __wait, int __sig);
__LIBC_EXPORT __attribute__((__noreturn__)) void _os2_bad(void);

/* The system's load averages over 1, 5 and 15 minutes into the first n
   (at most three) elements: the number stored, or -1 with errno. */
__LIBC_EXPORT int getloadavg(double __loadavg[], int __n);

__END_DECLS

#endif
