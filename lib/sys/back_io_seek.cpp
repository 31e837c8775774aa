// The file position of a descriptor: DosSetFilePtrL with the large-file
// entry points, DosSetFilePtr within 2 GB without them.
#include <errno.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/logging.h>

#include "sys/back_io_internal.h"

using corvx0::sys::HeldHandle;

// Moves the position of a plain handle and returns the new one, or a negated errno; handles with
// operations of their own give -EOPNOTSUPP.
extern "C" off_t __libc_Back_ioSeek(int fh, off_t off, int iMethod)
{
    if (unsigned(iMethod) > 2)
        return -EINVAL;
    HeldHandle h(fh);
    if (h.rc() != 0)
        return h.rc();
    if (h->pOps)
        return -EOPNOTSUPP;
    APIRET rc;
    off_t offNew;
    if (__libc_gfHaveLFS) {
        LONGLONG llNew = 0;
        rc = DosSetFilePtrL(HFILE(fh), off, ULONG(iMethod), &llNew);
        offNew = llNew;
    } else {
        // LONG has 32 bits: 0x80000000 would turn negative in the cast, so an offset that does not
        // survive it is refused.
        if (off != LONG(off))
            return -EOVERFLOW;
        ULONG ulNew = 0;
        rc = DosSetFilePtr(HFILE(fh), LONG(off), ULONG(iMethod), &ulNew);
        offNew = ulNew;
    }
    if (rc != NO_ERROR)
        return -__libc_native2errno(rc);
    return offNew;
}
