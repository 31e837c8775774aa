/* The system's data types. */
#ifndef _SYS_TYPES_H_
#define _SYS_TYPES_H_

#include <sys/cdefs.h>

#define __need_size_t
#include <stddef.h>

typedef int ssize_t;
typedef long long off_t;                /* file offsets and sizes: 64 bits */
typedef unsigned long long ino_t;       /* inode numbers: 64 bits */
typedef unsigned dev_t;
typedef unsigned mode_t;
typedef unsigned nlink_t;
typedef unsigned uid_t;
typedef unsigned gid_t;
typedef int pid_t;

#endif
