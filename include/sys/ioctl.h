/* ioctl: device control. Sockets take their stack's requests; plain
   handles answer only the handle-type query; the terminal requests fail
   on them. Requests are told apart by their low 16 bits. */
#ifndef _SYS_IOCTL_H_
#define _SYS_IOCTL_H_

#include <sys/cdefs.h>

/* Socket requests. */
#define FIONBIO         0x8004667EUL    /* int *: non-zero for non-blocking mode */
#define FIONREAD        0x4004667FUL    /* int *: the bytes ready to read */

/* Terminal requests. */
#define TCGETA          1               /* get the termio record */
#define TCSETA          2               /* set it at once */
#define TCSETAW         3               /* ... after the output drained */
#define TCSETAF         4               /* ... after flushing the input */
#define TCFLSH          5               /* flush a queue */
#define TCSBRK          6               /* send a break, drain */
#define TCXONC          7               /* flow control */
#define _TCGA           8               /* get the termios record */
#define _TCSANOW        9               /* set it at once */
#define _TCSADRAIN      10              /* ... after the output drained */
#define _TCSAFLUSH      11              /* ... after flushing */

/* The handle-type query: the int at the argument gets one of HT_*. */
#define FGETHTYPE       32
#define HT_FILE         0
#define HT_UPIPE        1
#define HT_NPIPE        2
#define HT_DEV_OTHER    3
#define HT_DEV_NUL      4
#define HT_DEV_CON      5
#define HT_DEV_CLK      7

/* Bit of the termio c_lflag: default (cooked) processing. */
#define IDEFAULT        0x8000

__BEGIN_DECLS
__LIBC_STD(int, ioctl, (int, unsigned long, ...));
/* The request back end and the device-information query. */
__LIBC_EXPORT int __ioctl2(int, unsigned long, int);
__LIBC_EXPORT int __ioctl1(int, int);
__END_DECLS

#endif
