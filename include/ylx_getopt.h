/* The option parser of the older runtime: configurable switch characters
   and three ways of treating the arguments that are no options. */
#ifndef _YLX_GETOPT_H_
#define _YLX_GETOPT_H_

#include <sys/cdefs.h>

#define OPTMODE_POSIX   0   /* stop at the first non-option */
#define OPTMODE_PERMUTE 1   /* move the non-options behind the options at the end */
#define OPTMODE_INORDER 2   /* return each non-option in place, as 0 */

__BEGIN_DECLS

extern __LIBC_EXPORT char *_ylx_optarg;     /* the argument of the last option */
extern __LIBC_EXPORT int _ylx_optind;       /* the next element of argv; 0 restarts */
extern __LIBC_EXPORT int _ylx_opterr;       /* non-zero: print messages */
extern __LIBC_EXPORT int _ylx_optopt;       /* the option character of the last error */
extern __LIBC_EXPORT char *_ylx_optswchar;  /* the characters that introduce an option */
extern __LIBC_EXPORT int _ylx_optmode;      /* OPTMODE_*, taken when the parser starts */

/* The next option character, '?' or ':' for an error, 0 for a non-option
   in OPTMODE_INORDER, -1 at the end. */
__LIBC_EXPORT int _ylx_getopt(int __argc, char **__argv, const char *__optstring);

__END_DECLS

#endif
