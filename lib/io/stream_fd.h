// The descriptor operations the streams use.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

namespace corvx0::stream {

inline off_t fdSeek(int fd, off_t off, int iMethod)
{
    return lseek(fd, off, iMethod);
}

// The position, one less while the descriptor layer holds a look-ahead
// byte.
inline off_t fdTell(int fd)
{
    return tell(fd);
}

// O_BINARY or O_TEXT; the previous mode or -1.
inline int fdSetMode(int fd, int iMode)
{
    return setmode(fd, iMode);
}

inline int fdOpen(const char *pszName, int fOpen, int fShare, int fMode)
{
    return sopen(pszName, fOpen, fShare, fMode);
}

inline int fdSetStatusFlags(int fd, int fFlags)
{
    return fcntl(fd, F_SETFL, fFlags);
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
