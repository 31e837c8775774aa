// flock and lockf: whole-file and ranged locks as fcntl lock requests.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Translates both older locking interfaces into struct flock requests for fcntl. flock covers the
// file from offset 0 with the largest 64-bit length, while lockf works on size bytes from the
// current position. Waiting is chosen by the request code: F_SETLKW blocks, F_SETLK fails at once.
constexpr long long kWholeFile = 0x7FFFFFFFFFFFFFFFLL;

int lockRange(int fd, int iRequest, short type, short whence, off_t start, off_t len)
{
    struct flock fl = {};
    fl.l_start = start;
    fl.l_len = len;
    fl.l_type = type;
    fl.l_whence = whence;
    return fcntl(fd, iRequest, &fl);
}

}  // namespace

extern "C" {

int flock(int fd, int request)
{
    short type;
    // LOCK_NB is masked out; combinations such as LOCK_SH | LOCK_EX match no case and give EINVAL.
    switch (request & (LOCK_SH | LOCK_EX | LOCK_UN)) {
    case LOCK_SH:
        type = F_RDLCK;
        break;
    case LOCK_EX:
        type = F_WRLCK;
        break;
    case LOCK_UN:
        type = F_UNLCK;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    // Unlocking has nothing to wait for, so it uses F_SETLK even without LOCK_NB.
    int iRequest = (request & LOCK_NB) || type == F_UNLCK ? F_SETLK : F_SETLKW;
    return lockRange(fd, iRequest, type, SEEK_SET, 0, kWholeFile);
}

int lockf(int fd, int request, off_t size)
{
    switch (request) {
    case F_ULOCK:
        return lockRange(fd, F_SETLK, F_UNLCK, SEEK_CUR, 0, size);
    case F_LOCK:
        return lockRange(fd, F_SETLKW, F_WRLCK, SEEK_CUR, 0, size);
    case F_TLOCK:
        return lockRange(fd, F_SETLK, F_WRLCK, SEEK_CUR, 0, size);
    case F_TEST: {
        struct flock fl = {};
        fl.l_len = size;
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_CUR;
        if (fcntl(fd, F_GETLK, &fl) != 0)
            return -1;
        // F_GETLK overwrites fl with a conflicting lock, or sets F_UNLCK if there is none. A lock
        // of the calling process counts as free.
        if (fl.l_type == F_UNLCK || fl.l_pid == getpid())
            return 0;
        errno = EAGAIN;
        return -1;
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

}  // extern "C"
