/* Directory trees of the old runtime: _dt_read reads the entries of a
   directory that match a mask, with every subdirectory on request, into a
   tree in memory; _dt_sort sorts each level; _dt_free releases the tree;
   _dt_split turns an argument into a canonical directory and a mask. */
#ifndef _SYS_DIRTREE_H_
#define _SYS_DIRTREE_H_

#include <sys/cdefs.h>
#include <time.h>

/* Flags of _dt_read. */
#define _DT_SUBDIRS 0x4000      /* read subdirectories too, into each node's sub */
#define _DT_NODOTS  0x8000      /* leave out "." and ".." */

struct _dt_node {
    struct _dt_node *next;      /* @0: the next entry of the directory */
    struct _dt_node *sub;       /* @4: a subdirectory's first entry */
    char *name;                 /* @8 */
    long long size;             /* @12 */
    unsigned long user;         /* @20: the caller's, 0 */
    time_t mtime;               /* @24: last write, UTC */
    unsigned char attr;         /* @28: OS/2 attributes */
};

struct _dt_tree {
    struct _dt_node *tree;      /* the top directory's first entry */
    char *strings;              /* released with the tree */
};

__BEGIN_DECLS

/* A new tree, or null with errno. */
__LIBC_EXPORT struct _dt_tree *_dt_read(const char *__dir, const char *__mask, int __flags);
__LIBC_EXPORT void _dt_free(struct _dt_tree *__dt);
/* Sorts every level by the letters of the specification, the first that
   decides: n/N name, e/E extension, s/S size, t/T time, f/F directories
   first/last (lower case ascending). */
__LIBC_EXPORT void _dt_sort(struct _dt_tree *__dt, const char *__spec);
/* The directory ("X:/dir", 260 bytes) and the mask (260 bytes) of an
   argument: 0, or -1 with errno. */
__LIBC_EXPORT int _dt_split(const char *__src, char *__dir, char *__mask);

__END_DECLS

#endif
