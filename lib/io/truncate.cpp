// truncate: the size of a file by its name, through a binary open so that
// a Ctrl-Z at its end is data like any other byte.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int truncate(const char *name, off_t length)
{
    int fh = open(name, O_RDWR | O_BINARY);
    if (fh < 0)
        return -1;
    int rc = ftruncate(fh, length);
    int savedErrno = errno;
    close(fh);
    errno = savedErrno;
    return rc;
}
