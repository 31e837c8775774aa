// pread and pwrite: a transfer at an offset between two seeks, so that
// the descriptor's position is where it was. Not atomic: another thread
// using the descriptor meanwhile sees the offset as the position.
#include <errno.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

namespace {

// The position, or -1 with errno.
off_t seek(int fh, off_t off, int iMethod)
{
    off_t rc = __libc_Back_ioSeek(fh, off, iMethod);
    if (rc < 0) {
        errno = int(-rc);
        return -1;
    }
    return rc;
}

template <typename Transfer>
ssize_t atOffset(int fh, off_t off, Transfer transfer)
{
    const off_t offSaved = seek(fh, 0, SEEK_CUR);
    if (offSaved < 0 || seek(fh, off, SEEK_SET) < 0)
        return -1;
    const ssize_t cb = transfer();
    if (cb >= 0 && seek(fh, offSaved, SEEK_SET) >= 0)
        return cb;
    const int iErr = errno;
    seek(fh, offSaved, SEEK_SET);
    errno = iErr;
    return -1;
}

}  // namespace

extern "C" ssize_t pread(int fh, void *pvBuf, size_t cbBuf, off_t off)
{
    return atOffset(fh, off, [=] { return read(fh, pvBuf, cbBuf); });
}

extern "C" ssize_t pwrite(int fh, const void *pvBuf, size_t cbBuf, off_t off)
{
    return atOffset(fh, off, [=] { return write(fh, pvBuf, cbBuf); });
}
