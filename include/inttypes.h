/* Format conversion of the integer types of <stdint.h>. */
#ifndef _INTTYPES_H_
#define _INTTYPES_H_

#include <sys/cdefs.h>
#include <stdint.h>

#define __need_wchar_t
#include <stddef.h>

__BEGIN_DECLS

__LIBC_STD(intmax_t, wcstoimax, (const wchar_t *__restrict, wchar_t **__restrict, int));
__LIBC_STD(uintmax_t, wcstoumax, (const wchar_t *__restrict, wchar_t **__restrict, int));

__END_DECLS

#endif
