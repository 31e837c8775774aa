/* The POSIX terminal interface. Devices here have no terminal driver of
   the library's own: the requests fail on plain handles with EINVAL. */
#ifndef _TERMIOS_H_
#define _TERMIOS_H_

#include <sys/cdefs.h>
#include <sys/types.h>

typedef unsigned tcflag_t;
typedef unsigned char cc_t;
typedef unsigned speed_t;

/* One slot for each index from VINTR (0) to VSTART (10); a new control character needs a larger
   count and would use up the padding after c_cc. */
#define NCCS 11

struct termios {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;       /* the speed in the low four bits */
    tcflag_t c_lflag;
    /* The four flag words take 16 bytes and the 11 characters end at 27, so one byte of padding
       puts c_reserved at 28. */
    cc_t c_cc[NCCS];        /* @16 */
    unsigned c_reserved[4]; /* @28 */
};

/* The control characters. */
#define VINTR   0
#define VQUIT   1
#define VERASE  2
#define VKILL   3
#define VEOF    4
#define VEOL    5
/* VMIN and VTIME count only while ICANON is off: the least number of bytes for a read and a
   timeout in tenths of a second. */
#define VMIN    6
#define VTIME   7
#define VSUSP   8
#define VSTOP   9
#define VSTART  10

/* c_iflag */
#define IGNBRK  0x0001
#define BRKINT  0x0002
#define IGNPAR  0x0004
#define PARMRK  0x0008
#define INPCK   0x0010
#define ISTRIP  0x0020
#define INLCR   0x0040
#define IGNCR   0x0080
#define ICRNL   0x0100
#define IXON    0x0400
#define IXANY   0x0800
#define IXOFF   0x1000
/* c_oflag */
#define OPOST   0x0001
/* c_cflag */
#define CBAUD   0x000F
/* A two-bit field, not separate flags: clear CSIZE before setting a size, since CS8 is both bits.
   A c_cflag of 0x00BD holds speed 13 (B9600), CS8 and CREAD. */
#define CSIZE   0x0030
#define CS5     0x0000
#define CS6     0x0010
#define CS7     0x0020
#define CS8     0x0030
#define CSTOPB  0x0040
#define CREAD   0x0080
#define PARENB  0x0100
/* Selects odd parity, and matters only with PARENB set. */
#define PARODD  0x0200
#define HUPCL   0x0400
#define CLOCAL  0x0800
/* c_lflag */
#define ISIG    0x0001
#define ICANON  0x0002
#define ECHO    0x0008
#define ECHOE   0x0010
#define ECHOK   0x0020
#define ECHONL  0x0040
#define NOFLSH  0x0080
#define IEXTEN  0x0100
#define TOSTOP  0x0200

/* The speeds: codes 0 to 15. */
#define B0      0
/* These are codes, not rates: B9600 is 13, so a number such as 9600 cannot be passed as a speed_t. */
#define B50     1
#define B75     2
#define B110    3
#define B134    4
#define B150    5
#define B200    6
#define B300    7
#define B600    8
#define B1200   9
#define B1800   10
#define B2400   11
#define B4800   12
#define B9600   13
#define B19200  14
/* The last code CBAUD can hold; the next bit already belongs to CSIZE. */
#define B38400  15

/* tcsetattr */
#define TCSANOW     0
#define TCSADRAIN   1
/* Waits for pending output as TCSADRAIN does, and also discards unread input. */
#define TCSAFLUSH   2
/* tcflush */
#define TCIFLUSH    0
#define TCOFLUSH    1
#define TCIOFLUSH   2
/* tcflow */
#define TCOOFF      0
#define TCOON       1
#define TCIOFF      2
#define TCION       3

__BEGIN_DECLS
__LIBC_STD(int, tcgetattr, (int, struct termios *));
__LIBC_STD(int, tcsetattr, (int, int, const struct termios *));
__LIBC_STD(int, tcflush, (int, int));
__LIBC_STD(int, tcflow, (int, int));
__LIBC_STD(int, tcdrain, (int));
__LIBC_STD(int, tcsendbreak, (int, int));
__LIBC_STD(pid_t, tcgetpgrp, (int));
__LIBC_STD(int, tcsetpgrp, (int, pid_t));
/* The cf functions work on the record alone; a changed speed reaches a device only through
   tcsetattr. */
__LIBC_STD(speed_t, cfgetispeed, (const struct termios *));
__LIBC_STD(speed_t, cfgetospeed, (const struct termios *));
__LIBC_STD(int, cfsetispeed, (struct termios *, speed_t));
__LIBC_STD(int, cfsetospeed, (struct termios *, speed_t));
__LIBC_STD(int, cfsetspeed, (struct termios *, speed_t));
__END_DECLS

#endif
