/* Wildcard matching of file names in the POSIX, OS/2 and DOS styles. */
#ifndef _FNMATCH_H_
#define _FNMATCH_H_

#include <sys/cdefs.h>

#define FNM_NOMATCH 1           /* the name does not match */
#define FNM_ERROR   2           /* the pattern or the name is invalid */

#define FNM_STYLE_MASK  0x0F    /* the style field */
#define FNM_STYLE_POSIX 0       /* POSIX rules */
#define FNM_STYLE_OS2   1       /* component rules of the OS/2 command shells */
#define FNM_STYLE_DOS   2       /* as OS/2, but '*' stops at '.' */

#define FNM_NOESCAPE    0x10    /* backslash is an ordinary character */
#define FNM_PATHNAME    0x20    /* wildcards never match '/' */
#define FNM_PERIOD      0x40    /* a leading '.' must be matched literally */
#define FNM_ANYCASE     0x80    /* compare through the locale's lower case */
#define FNM_DIRPREFIX   0x100   /* the pattern may match a leading directory */


__BEGIN_DECLS

__LIBC_STD(int, fnmatch, (const char *__mask, const char *__name, int __flags));

__END_DECLS

#endif
