// isatty and _isterm: is the descriptor a character device?
#include <errno.h>
#include <io.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

extern "C" int isatty(int fh)
{
    __LIBC_PFH pFH = __libc_FH(fh);
    if (!pFH) {
        errno = EBADF;
        return 0;
    }
    return (pFH->fFlags & __LIBC_FH_TYPEMASK) == F_DEV;
}

extern "C" int _isterm(int fh)
{
    return isatty(fh);
}
