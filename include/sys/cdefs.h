/* Declaration helpers of the public headers. */
#ifndef _SYS_CDEFS_H_
#define _SYS_CDEFS_H_

#ifdef __cplusplus
#define __BEGIN_DECLS extern "C" {
#define __END_DECLS }
#define __restrict_arr
#else
#define __BEGIN_DECLS
#define __END_DECLS
#endif

/* Standard functions are exported under the prefix _std_: a declaration
   written as
       __LIBC_STD(size_t, strlen, (const char *));
   binds the plain name to the symbol _std_strlen, and a definition of the
   plain name inside the library defines and exports that symbol. */
#define __LIBC_EXPORT __attribute__((__visibility__("default")))
#define __LIBC_STD(ret, name, args) __LIBC_EXPORT ret name args __asm__("_std_" #name)

#endif
