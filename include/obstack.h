/* Obstacks: stacks of objects kept in a chain of large chunks. Objects
   grow at the top of the newest chunk and are freed in stack order.

   The macros below do the fast work inline on the fields of struct
   obstack; the library supplies the slow paths (_obstack_begin,
   _obstack_newchunk, _obstack_free and the two queries). The record layout
   is shared between the library and the programs built with this header.

   A program that uses obstack_init or obstack_begin defines
   obstack_chunk_alloc and obstack_chunk_free first (usually as malloc and
   free).

   When a chunk cannot be had, obstack_alloc_failed_handler is called; the
   default one writes "memory exhausted" to standard error and ends the
   program with obstack_exit_failure. A chunk size or object size that
   would overflow is refused the same way. Should a handler return, the
   obstack is left as it was: the growing macros then add nothing and
   obstack_alloc, obstack_copy and obstack_copy0 return a null pointer. */
#ifndef _OBSTACK_H_
#define _OBSTACK_H_

#include <sys/cdefs.h>

#define __need_size_t
#define __need_NULL
#include <stddef.h>
#include <string.h>

__BEGIN_DECLS

/* One chunk; its data starts 8 bytes in. */
struct _obstack_chunk {
    char *limit;                  /* end of the chunk */
    struct _obstack_chunk *prev;  /* the next older chunk */
    char contents[4];             /* the objects, from here to limit */
};

struct obstack {
    int chunk_size;                /* preferred size of a chunk */
    struct _obstack_chunk *chunk;  /* the current (newest) chunk */
    char *object_base;             /* start of the object being built */
    char *next_free;               /* end of the object being built */
    char *chunk_limit;             /* end of the current chunk */
    int temp;                      /* scratch word */
    int alignment_mask;            /* alignment of objects minus 1 */
    /* (size), or (extra_arg, size) when use_extra_arg is set. */
    void *(*chunkfun)(long);
    /* (chunk), or (extra_arg, chunk) when use_extra_arg is set. */
    void (*freefun)(void *);
    void *extra_arg;
    unsigned use_extra_arg : 1;
    /* A chunk may hold an empty object, so it must stay when that object
       moves to a new chunk. */
    unsigned maybe_empty_object : 1;
    /* The last chunk request failed and the handler returned. */
    unsigned alloc_failed : 1;
};

__LIBC_EXPORT int _obstack_begin(struct obstack *, int, int, void *(*)(long), void (*)(void *));
__LIBC_EXPORT int _obstack_begin_1(struct obstack *, int, int, void *(*)(void *, long),
                                   void (*)(void *, void *), void *);
__LIBC_EXPORT void _obstack_newchunk(struct obstack *, int);
__LIBC_EXPORT void _obstack_free(struct obstack *, void *);
__LIBC_EXPORT int _obstack_allocated_p(struct obstack *, void *);
__LIBC_EXPORT int _obstack_memory_used(struct obstack *);

__LIBC_EXPORT extern void (*obstack_alloc_failed_handler)(void);
__LIBC_EXPORT extern int obstack_exit_failure;

/* Starting an obstack. */
#define obstack_init(h)                                                   \
    _obstack_begin((h), 0, 0, (void *(*)(long))(void (*)(void))obstack_chunk_alloc,       \
                   (void (*)(void *))(void (*)(void))obstack_chunk_free)
#define obstack_begin(h, size)                                            \
    _obstack_begin((h), (size), 0, (void *(*)(long))(void (*)(void))obstack_chunk_alloc,  \
                   (void (*)(void *))(void (*)(void))obstack_chunk_free)
#define obstack_specify_allocation(h, size, alignment, chunkfun, freefun) \
    _obstack_begin((h), (size), (alignment), (void *(*)(long))(void (*)(void))(chunkfun), \
                   (void (*)(void *))(void (*)(void))(freefun))
#define obstack_specify_allocation_with_arg(h, size, alignment, chunkfun, freefun, arg) \
    _obstack_begin_1((h), (size), (alignment), (void *(*)(void *, long))(void (*)(void))(chunkfun),    \
                     (void (*)(void *, void *))(void (*)(void))(freefun), (arg))
#define obstack_chunkfun(h, newchunkfun) ((h)->chunkfun = (void *(*)(long))(void (*)(void))(newchunkfun))
#define obstack_freefun(h, newfreefun) ((h)->freefun = (void (*)(void *))(void (*)(void))(newfreefun))

/* Looking at the object being built and the room left. */
#define obstack_base(h) ((void *)(h)->object_base)
#define obstack_next_free(h) ((void *)(h)->next_free)
#define obstack_chunk_size(h) ((h)->chunk_size)
#define obstack_alignment_mask(h) ((h)->alignment_mask)
#define obstack_object_size(h) ((int)((h)->next_free - (h)->object_base))
#define obstack_room(h) ((int)((h)->chunk_limit - (h)->next_free))
#define obstack_empty_p(h) __obstack_empty_p(h)
#define obstack_memory_used(h) _obstack_memory_used(h)

/* Growing the object being built. The _fast forms assume the room is
   there (obstack_make_room); obstack_blank_fast also shrinks the object
   with a negative length. */
#define obstack_make_room(h, length) ((void)__obstack_reserve((h), (length)))
#define obstack_grow(h, where, length) __obstack_grow((h), (where), (length), 0)
#define obstack_grow0(h, where, length) __obstack_grow((h), (where), (length), 1)
#define obstack_1grow(h, datum) __obstack_1grow((h), (char)(datum))
#define obstack_ptr_grow(h, datum) __obstack_ptr_grow((h), (void *)(datum))
#define obstack_int_grow(h, datum) __obstack_int_grow((h), (int)(datum))
#define obstack_blank(h, length) __obstack_blank((h), (length))
#define obstack_1grow_fast(h, datum) ((void)(*((h)->next_free)++ = (char)(datum)))
#define obstack_ptr_grow_fast(h, datum) __obstack_ptr_grow_fast((h), (void *)(datum))
#define obstack_int_grow_fast(h, datum) __obstack_int_grow_fast((h), (int)(datum))
#define obstack_blank_fast(h, length) ((void)((h)->next_free += (length)))

/* Whole objects: allocated, copied, finished and freed. */
#define obstack_alloc(h, length) __obstack_alloc((h), (length))
#define obstack_copy(h, where, length) __obstack_copy((h), (where), (length), 0)
#define obstack_copy0(h, where, length) __obstack_copy((h), (where), (length), 1)
#define obstack_finish(h) __obstack_finish(h)
#define obstack_free(h, obj) __obstack_free((h), (obj))

/* The helpers of the macros. */

static __inline__ char *__obstack_align(struct obstack *__h, char *__p)
{
    size_t __mask = (size_t)__h->alignment_mask;
    return (char *)(((size_t)__p + __mask) & ~__mask);
}

/* Room for __n more bytes, in a new chunk when the current one is full;
   0 when no chunk could be had. Lengths beyond an int are handed on as
   the largest int, which the library refuses as an overflow. */
static __inline__ int __obstack_reserve(struct obstack *__h, size_t __n)
{
    if ((size_t)(__h->chunk_limit - __h->next_free) >= __n)
        return 1;
    _obstack_newchunk(__h, __n > 0x7fffffff ? 0x7fffffff : (int)__n);
    return (size_t)(__h->chunk_limit - __h->next_free) >= __n;
}

static __inline__ void __obstack_grow(struct obstack *__h, const void *__where, size_t __n,
                                      int __zero)
{
    if (__n + (size_t)__zero < __n || !__obstack_reserve(__h, __n + (size_t)__zero))
        return;
    memcpy(__h->next_free, __where, __n);
    __h->next_free += __n;
    if (__zero)
        *__h->next_free++ = 0;
}

static __inline__ void __obstack_1grow(struct obstack *__h, char __c)
{
    if (__obstack_reserve(__h, 1))
        *__h->next_free++ = __c;
}

static __inline__ void __obstack_ptr_grow_fast(struct obstack *__h, void *__p)
{
    memcpy(__h->next_free, &__p, sizeof(__p));
    __h->next_free += sizeof(__p);
}

static __inline__ void __obstack_int_grow_fast(struct obstack *__h, int __i)
{
    memcpy(__h->next_free, &__i, sizeof(__i));
    __h->next_free += sizeof(__i);
}

static __inline__ void __obstack_ptr_grow(struct obstack *__h, void *__p)
{
    if (__obstack_reserve(__h, sizeof(__p)))
        __obstack_ptr_grow_fast(__h, __p);
}

static __inline__ void __obstack_int_grow(struct obstack *__h, int __i)
{
    if (__obstack_reserve(__h, sizeof(__i)))
        __obstack_int_grow_fast(__h, __i);
}

static __inline__ void __obstack_blank(struct obstack *__h, size_t __n)
{
    if (__obstack_reserve(__h, __n))
        __h->next_free += __n;
}

/* Ends the object being built and returns its start; the next object
   starts aligned. */
static __inline__ void *__obstack_finish(struct obstack *__h)
{
    char *__object = __h->object_base;
    if (__h->next_free == __object)
        __h->maybe_empty_object = 1;
    __h->next_free = __obstack_align(__h, __h->next_free);
    if (__h->next_free > __h->chunk_limit)
        __h->next_free = __h->chunk_limit;
    __h->object_base = __h->next_free;
    return __object;
}

static __inline__ void *__obstack_alloc(struct obstack *__h, size_t __n)
{
    if (!__obstack_reserve(__h, __n))
        return NULL;
    __h->next_free += __n;
    return __obstack_finish(__h);
}

static __inline__ void *__obstack_copy(struct obstack *__h, const void *__where, size_t __n,
                                       int __zero)
{
    if (__n + (size_t)__zero < __n || !__obstack_reserve(__h, __n + (size_t)__zero))
        return NULL;
    __obstack_grow(__h, __where, __n, __zero);
    return __obstack_finish(__h);
}

/* Frees __obj and everything allocated after it; within the current
   chunk that is done here. */
static __inline__ void __obstack_free(struct obstack *__h, void *__obj)
{
    char *__p = (char *)__obj;
    if ((char *)__h->chunk < __p && __p < __h->chunk_limit)
        __h->next_free = __h->object_base = __p;
    else
        _obstack_free(__h, __obj);
}

static __inline__ int __obstack_empty_p(struct obstack *__h)
{
    return __h->chunk->prev == NULL && __h->next_free == __obstack_align(__h, __h->chunk->contents);
}

__END_DECLS

#endif
