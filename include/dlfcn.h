/* Dynamic loading of modules. */
#ifndef _DLFCN_H_
#define _DLFCN_H_

#include <sys/cdefs.h>

/* Accepted for portability; the OS/2 loader binds every module at load
   time and shares its symbols with nobody. */
#define RTLD_LAZY     0x001
#define RTLD_NOW      0x002
#define RTLD_GLOBAL   0x100
#define RTLD_LOCAL    0x000

/* A function pointer in a form every function pointer converts to. */
struct __dlfunc_arg {
    int __dlfunc_dummy;
};
typedef void (*dlfunc_t)(struct __dlfunc_arg);

__BEGIN_DECLS

__LIBC_STD(void *, dlopen, (const char *__name, int __flags));
__LIBC_STD(void *, dlsym, (void *__handle, const char *__symbol));
__LIBC_EXPORT dlfunc_t dlfunc(void *__handle, const char *__symbol);
__LIBC_STD(int, dlclose, (void *__handle));
__LIBC_STD(char *, dlerror, (void));

__END_DECLS

#endif
