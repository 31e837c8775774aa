// The POSIX terminal functions, each one request of ioctl.
#include <errno.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// Maps the POSIX terminal calls to ioctl requests, folding the result into 0 or -1 and leaving
// errno as ioctl set it. Records travel as addresses in the int argument, and the process-group
// calls fail with ENOSYS.
int request(int fh, unsigned long ulRequest, int iArg)
{
    return ioctl(fh, ulRequest, iArg) == -1 ? -1 : 0;
}

int record(const struct termios *pt)
{
    return int(reinterpret_cast<unsigned long>(pt));
}

}  // namespace

extern "C" {

int tcgetattr(int fh, struct termios *pt)
{
    return request(fh, _TCGA, record(pt));
}

int tcsetattr(int fh, int iOptions, const struct termios *pt)
{
    static const unsigned long aulRequests[] = {_TCSANOW, _TCSADRAIN, _TCSAFLUSH};
    // The cast turns negative options into large values, so one test guards the array index.
    if (unsigned(iOptions) > TCSAFLUSH) {
        errno = EINVAL;
        return -1;
    }
    return request(fh, aulRequests[iOptions], record(pt));
}

int tcflush(int fh, int iQueue)
{
    return request(fh, TCFLSH, iQueue);
}

int tcflow(int fh, int iAction)
{
    return request(fh, TCXONC, iAction);
}

int tcdrain(int fh)
{
    // By System V convention a nonzero argument waits for the output and sends no break.
    return request(fh, TCSBRK, 1);
}

int tcsendbreak(int fh, int iDuration)
{
    return request(fh, TCSBRK, iDuration);
}

// Process groups of terminals do not exist here.
pid_t tcgetpgrp(int fh)
{
    errno = ENOSYS;
    return -1;
}

int tcsetpgrp(int fh, pid_t pgrp)
{
    errno = ENOSYS;
    return -1;
}

}  // extern "C"
