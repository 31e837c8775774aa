// lseek and tell: the position the caller sees lies one byte before the
// system's while the text reader holds a byte back or stopped at the
// Ctrl-Z that ends a file.
#include <errno.h>
#include <io.h>
#include <unistd.h>

#include "io/io_internal.h"

namespace {

bool oneByteBack(__LIBC_PFH pFH)
{
    return __atomic_load_n(&pFH->iLookAhead, __ATOMIC_RELAXED) >= 0 || (pFH->fFlags & __LIBC_FH_CTRLZ_SEEN);
}

}  // namespace

extern "C" {

off_t lseek(int handle, off_t offset, int origin)
{
    corvx0::io::UsedHandle h(handle);
    __LIBC_PFH pFH = h.get();
    if (!pFH)
        return -1;
    if (origin == SEEK_CUR && oneByteBack(pFH))
        offset--;
    off_t off = __libc_Back_ioSeek(handle, offset, origin);
    if (off < 0) {
        errno = int(-off);
        return -1;
    }
    corvx0::io::clearFlag(pFH, __LIBC_FH_CTRLZ_SEEN);
    __atomic_store_n(&pFH->iLookAhead, -1, __ATOMIC_RELAXED);
    return off;
}

off_t tell(int handle)
{
    corvx0::io::UsedHandle h(handle);
    __LIBC_PFH pFH = h.get();
    if (!pFH)
        return -1;
    off_t off = __libc_Back_ioSeek(handle, 0, SEEK_CUR);
    if (off < 0) {
        errno = int(-off);
        return -1;
    }
    return oneByteBack(pFH) ? off - 1 : off;
}

off_t filelength(int handle)
{
    off_t offNow = __libc_Back_ioSeek(handle, 0, SEEK_CUR);
    off_t offEnd = offNow < 0 ? offNow : __libc_Back_ioSeek(handle, 0, SEEK_END);
    if (offEnd < 0) {
        errno = int(-offEnd);
        return -1;
    }
    __libc_Back_ioSeek(handle, offNow, SEEK_SET);
    return offEnd;
}

}  // extern "C"
