// The descriptor operations the streams use.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <PellanLIBC/filehandles.h>

#include "io/io_internal.h"

namespace corvx0::stream {

// errno and -1 for a negated errno, else the value.
inline off_t fromBack(off_t rc)
{
    if (rc < 0) {
        errno = int(-rc);
        return -1;
    }
    return rc;
}

inline off_t fdSeek(int fd, off_t off, int iMethod)
{
    return fromBack(__libc_Back_ioSeek(fd, off, iMethod));
}

// The position, one less while the descriptor layer holds a look-ahead
// byte.
inline off_t fdTell(int fd)
{
    __LIBC_PFH pFH = __libc_FH(fd);
    if (!pFH)
        return -1;
    off_t off = fdSeek(fd, 0, SEEK_CUR);
    if (off > 0 && __atomic_load_n(&pFH->iLookAhead, __ATOMIC_RELAXED) != -1)
        off--;
    return off;
}

// O_BINARY or O_TEXT; the previous mode or -1.
inline int fdSetMode(int fd, int iMode)
{
    __LIBC_PFH pFH = __libc_FH(fd);
    if (!pFH)
        return -1;
    unsigned fOld = __atomic_load_n(&pFH->fFlags, __ATOMIC_RELAXED);
    if (iMode == O_BINARY)
        corvx0::io::clearFlag(pFH, O_TEXT);
    else if (iMode == O_TEXT)
        corvx0::io::setFlag(pFH, O_TEXT);
    else {
        errno = EINVAL;
        return -1;
    }
    return fOld & O_TEXT ? O_TEXT : O_BINARY;
}

inline int fdOpen(const char *pszName, int fOpen, int fShare, int fMode)
{
    errno = ENOSYS;
    return -1;
}

inline int fdSetStatusFlags(int fd, int fFlags)
{
    errno = ENOSYS;
    return -1;
}

// The descriptor's flags, 0 when it is not open.
inline unsigned fdFlags(int fd)
{
    __LIBC_PFH pFH = __libc_FH(fd);
    return pFH ? __atomic_load_n(&pFH->fFlags, __ATOMIC_RELAXED) : 0;
}

// A disk file: what the handle-type request of ioctl calls type 0.
inline bool fdIsDiskFile(int fd)
{
    return (fdFlags(fd) & __LIBC_FH_TYPEMASK) == F_FILE;
}

}  // namespace corvx0::stream
