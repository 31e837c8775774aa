/* Diagnostics: assert. This header may be included more than once, and
   each inclusion follows the NDEBUG setting of its point. */
#include <sys/cdefs.h>

#ifndef _ASSERT_H_DECLARED_
#define _ASSERT_H_DECLARED_
__BEGIN_DECLS
/* Writes "Assertion failed: %s, file %s, line %u\n" to the standard error
   and aborts. */
__LIBC_EXPORT __attribute__((__noreturn__)) void _assert(const char *, const char *, unsigned);
__END_DECLS
#endif

#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#define assert(e) ((e) ? (void)0 : _assert(#e, __FILE__, __LINE__))
#endif
