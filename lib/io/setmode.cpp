// setmode: a descriptor's switch between text and binary mode.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <PellanLIBC/filehandles.h>

// Returns the mode from before the switch, O_BINARY when O_TEXT was not set. The flags change
// through atomic operations so that bits another thread sets at the same time are kept.
extern "C" int setmode(int handle, int mode)
{
    __LIBC_PFH pFH = __libc_FH(handle);
    if (!pFH)
        return -1;
    unsigned fOld;
    switch (mode) {
    case O_BINARY:
        fOld = __atomic_fetch_and(&pFH->fFlags, ~unsigned(O_TEXT), __ATOMIC_RELAXED);
        break;
    case O_TEXT:
        fOld = __atomic_fetch_and(&pFH->fFlags, ~unsigned(O_BINARY), __ATOMIC_RELAXED);
        __atomic_or_fetch(&pFH->fFlags, unsigned(O_TEXT), __ATOMIC_RELAXED);
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    return fOld & O_TEXT ? O_TEXT : O_BINARY;
}
