#include "hostutil.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <time.h>
#include <sys/resource.h>
#include <unistd.h>

#include "layout.h"

namespace os2 {

void fatal(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof(buf) - 1, fmt, ap);
    va_end(ap);
    if (n < 0)
        n = 0;
    if (n > static_cast<int>(sizeof(buf)) - 2)
        n = sizeof(buf) - 2;
    buf[n++] = '\n';
    static const char prefix[] = "os2 platform: ";
    writeAll(2, prefix, sizeof(prefix) - 1);
    writeAll(2, buf, n);
    _exit(126);
}

size_t multiStringLength(const char *block)
{
    if (!block[0])
        return 1;
    size_t n = 0;
    while (block[n] || block[n + 1])
        ++n;
    return n + 2;
}

size_t argumentBlockLength(const char *block)
{
    // The program name, then the tail or the marked list; the block ends at
    // the first pair of zero bytes. In the marked list a flag byte is never
    // zero, so the pair is the last argument's terminator (or the marker's
    // own zero) followed by the ending zero flag byte.
    size_t i = 1;
    while (block[i - 1] || block[i])
        ++i;
    return i + 1;
}

void raiseDescriptorLimit()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rlim_t(kFdLimit)) {
        rl.rlim_cur = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= rlim_t(kFdLimit) ? kFdLimit : rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

int reserveFileSpace(int fd, off_t offset, off_t length)
{
    int err;
    while ((err = posix_fallocate(fd, offset, length)) == EINTR) {
    }
    return err;
}

uint64_t monotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t realTimeNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

time_t realtimeSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

bool writeAll(int fd, const void *buf, size_t len)
{
    auto *p = static_cast<const char *>(buf);
    while (len) {
        ssize_t n = write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool readAll(int fd, void *buf, size_t len)
{
    auto *p = static_cast<char *>(buf);
    while (len) {
        ssize_t n = read(fd, p, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

}  // namespace os2
