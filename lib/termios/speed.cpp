// The speed of a termios record: the code in the low four bits of
// c_cflag, one field for input and output.
#include <errno.h>
#include <termios.h>

extern "C" {

speed_t cfgetispeed(const struct termios *pt)
{
    return pt->c_cflag & CBAUD;
}

speed_t cfgetospeed(const struct termios *pt)
{
    return pt->c_cflag & CBAUD;
}

int cfsetspeed(struct termios *pt, speed_t speed)
{
    if (speed > B38400) {
        errno = EINVAL;
        return -1;
    }
    pt->c_cflag = (pt->c_cflag & ~tcflag_t(CBAUD)) | speed;
    return 0;
}

int cfsetispeed(struct termios *pt, speed_t speed)
{
    return cfsetspeed(pt, speed);
}

int cfsetospeed(struct termios *pt, speed_t speed)
{
    return cfsetspeed(pt, speed);
}

}  // extern "C"
