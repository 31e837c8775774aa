// _fullpath: a path resolved through the file system (the last component
// need not exist), with OS/2 separators; the second byte of a double-byte
// character is never taken for one.
#include <errno.h>
#include <stdlib.h>
#include <PellanLIBC/fsresolve.h>

#include "misc/path_component.h"

int _fullpath(char *dst, const char *src, int size)
{
    int rc = __libc_Back_fsPathResolve(src, dst, unsigned(size), FSPATH_LAST_MAY_MISS);
    if (rc < 0) {
        errno = -rc;
        if (size > 0)
            dst[0] = '\0';
        return -1;
    }
    corvx0::replacePathChar(dst, '/', '\\');
    return 0;
}
