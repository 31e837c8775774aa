/* The exit-handler records that atexit and on_exit write and exit runs:
   chunks of 64 records, linked from the newest chunk to the oldest. A
   record counts once its type is set, after its function (and argument)
   are stored. Internal to the library. */
#ifndef _PELLANLIBC_ATEXIT_H_
#define _PELLANLIBC_ATEXIT_H_

#include <sys/cdefs.h>

typedef enum __LIBC_ATEXITTYPE {
    __LIBC_ATEXITTYPE_FREE = 0,
    __LIBC_ATEXITTYPE_ATEXIT = 1,       /* u.AtExit */
    __LIBC_ATEXITTYPE_ONEXIT = 2,       /* u.OnExit */
    __LIBC_ATEXITTYPE_TRANS = 3,        /* slot claimed, being filled */
    __LIBC_ATEXITTYPE_UNLOADED = 4      /* its module is gone: skipped */
} __LIBC_ATEXITTYPE;

typedef struct __LIBC_ATEXIT {
    volatile __LIBC_ATEXITTYPE enmType;
    unsigned long hmod;                 /* module of the function, 0 when unknown */
    union {
        struct {
            void (*pfnCallback)(void);
        } AtExit;
        struct {
            void (*pfnCallback)(int iStatus, void *pvUser);
            void *pvUser;
        } OnExit;
    } u;
} __LIBC_ATEXIT, *__LIBC_PATEXIT;

#define __LIBC_ATEXIT_CHUNK_SIZE 64

typedef struct __LIBC_ATEXITCHUNK {
    struct __LIBC_ATEXITCHUNK *volatile pNext;  /* the next older chunk */
    volatile unsigned c;                        /* slots used */
    __LIBC_ATEXIT a[__LIBC_ATEXIT_CHUNK_SIZE];
} __LIBC_ATEXITCHUNK, *__LIBC_PATEXITCHUNK;

__BEGIN_DECLS

/* The newest chunk; the first one is static. */
extern __LIBC_EXPORT __LIBC_PATEXITCHUNK volatile __libc_gAtExitHead;

/* Claims a record for a function (in state TRANS, its module noted), in a
   new chunk when every one is full; NULL when none can be allocated. */
__LIBC_EXPORT __LIBC_PATEXIT __libc_atexit_new(const void *pvFunction);

__END_DECLS

#endif
