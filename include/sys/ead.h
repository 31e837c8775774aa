/* EA descriptors: all extended attributes of a file in memory as one
   FEA2 list with an index, numbered from 1, to inspect, edit and write
   back. Files are native OS/2 paths used as given, or OS/2 handles when
   the path is NULL. */
#ifndef _SYS_EAD_H_
#define _SYS_EAD_H_

#include <sys/cdefs.h>

struct _FEA2;
struct _FEA2LIST;
struct _FEALIST;
struct _DENA2;

struct _ead_data {
    int count;                      /* entries held */
    int max_count;                  /* slots of index */
    int total_value_size;           /* as of the last _ead_read */
    int total_name_len;             /* as of the last _ead_read */
    unsigned buffer_size;           /* bytes of buffer */
    struct _FEA2LIST *buffer;       /* the entries, one FEA2 list */
    struct _FEA2 **index;           /* index[i - 1]: entry i */
};
typedef struct _ead_data *_ead;

__BEGIN_DECLS
__LIBC_EXPORT _ead _ead_create(void);
__LIBC_EXPORT void _ead_destroy(_ead ead);
__LIBC_EXPORT void _ead_clear(_ead ead);
__LIBC_EXPORT int _ead_count(_ead ead);
__LIBC_EXPORT int _ead_value_size(_ead ead, int index);
__LIBC_EXPORT int _ead_name_len(_ead ead, int index);
__LIBC_EXPORT const char *_ead_get_name(_ead ead, int index);
__LIBC_EXPORT const void *_ead_get_value(_ead ead, int index);
__LIBC_EXPORT int _ead_get_flags(_ead ead, int index);
__LIBC_EXPORT int _ead_find(_ead ead, const char *name);
__LIBC_EXPORT int _ead_add(_ead ead, const char *name, int flags, const void *value, int size);
__LIBC_EXPORT int _ead_replace(_ead ead, int index, int flags, const void *value, int size);
__LIBC_EXPORT int _ead_delete(_ead ead, int index);
__LIBC_EXPORT int _ead_copy(_ead dst_ead, _ead src_ead, int src_index);
__LIBC_EXPORT void _ead_sort(_ead ead);
__LIBC_EXPORT int _ead_read(_ead ead, const char *path, int handle, int flags);
/* Bit 0 of flags: merge, keeping the file's attributes the descriptor
   does not hold. */
__LIBC_EXPORT int _ead_write(_ead ead, const char *path, int handle, int flags);
__LIBC_EXPORT int _ead_enum(_ead ead, const char *path, int handle,
                            int (*function)(_ead, const struct _DENA2 *, void *), void *arg);
__LIBC_EXPORT int _ead_fea2list_size(_ead ead);
__LIBC_EXPORT const struct _FEA2LIST *_ead_get_fea2list(_ead ead);
__LIBC_EXPORT int _ead_use_fea2list(_ead ead, const struct _FEA2LIST *src);
__LIBC_EXPORT struct _FEALIST *_ead_fea2list_to_fealist(const struct _FEA2LIST *src);
__LIBC_EXPORT struct _FEA2LIST *_ead_fealist_to_fea2list(const struct _FEALIST *src);
__LIBC_EXPORT int _ead_make_index(_ead ead, int new_count);
__LIBC_EXPORT int _ead_size_buffer(_ead ead, int new_size);
__END_DECLS

#endif
