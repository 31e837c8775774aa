/* File control: the flags of open and of descriptors. */
#ifndef _FCNTL_H_
#define _FCNTL_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#define O_RDONLY        0x0000
#define O_WRONLY        0x0001
#define O_RDWR          0x0002
#define O_ACCMODE       0x0003
#define O_NONBLOCK      0x0004
#define O_NDELAY        O_NONBLOCK
#define O_APPEND        0x0008
#define O_SYNC          0x0080
#define O_NOFOLLOW      0x0100
#define O_CREAT         0x0200
#define O_TRUNC         0x0400
#define O_EXCL          0x0800
#define O_NOINHERIT     0x1000
#define O_DIRECT        0x10000
#define O_BINARY        0x20000
#define O_TEXT          0x40000
#define O_SIZE          0x80000

/* The descriptor flag of F_GETFD and F_SETFD. */
#define FD_CLOEXEC      1

#endif
