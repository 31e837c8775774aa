// eof: whether a descriptor stands at the end of its file.
#include <errno.h>
#include <io.h>
#include <os2.h>
#include <PellanLIBC/error_mapping.h>

#include "io/io_internal.h"

namespace corvx0::io {

// Tells whether a descriptor's position equals its file's size. The constructor looks the
// descriptor up; on failure it leaves a null pointer and errno set, and eof then returns -1
// without querying the system.
UsedHandle::UsedHandle(int fh)
{
    if (int rc = __libc_FHUse(fh, &pFH_); rc != 0) {
        pFH_ = nullptr;
        errno = -rc;
    }
}

int eofOf(__LIBC_PFH pFH, int fh)
{
    // A Ctrl-Z already seen counts as the end, whatever the position.
    if (pFH->fFlags & __LIBC_FH_CTRLZ_SEEN)
        return 1;
    LONGLONG offCur;
    FILESTATUS3L Status;
    APIRET rc = DosSetFilePtrL(HFILE(fh), 0, FILE_CURRENT, &offCur);
    if (rc == NO_ERROR)
        rc = DosQueryFileInfo(HFILE(fh), FIL_STANDARDL, &Status, sizeof(Status));
    if (rc != NO_ERROR) {
        errno = __libc_native2errno(rc);
        return -1;
    }
    return offCur == Status.cbFile ? 1 : 0;
}

}  // namespace corvx0::io

extern "C" int eof(int fh)
{
    corvx0::io::UsedHandle h(fh);
    return h.get() ? corvx0::io::eofOf(h.get(), fh) : -1;
}
