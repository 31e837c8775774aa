// The native path a descriptor was opened with.
#include <errno.h>
#include <string.h>
#include <PellanLIBC/logging.h>

#include "sys/back_io_internal.h"

namespace {
// Copies the native path kept in a descriptor's table entry into the caller's buffer, holding the
// entry through HeldHandle until the call returns. An entry without a path gives -ENOSYS, and a
// buffer that is too small gives -EOVERFLOW along with a cut copy.
constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
}

extern "C" int __libc_Back_ioFHToPath(int fh, char *pszPath, size_t cchPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "fh=%d pszPath=%p cchPath=%d\n", fh, pszPath,
                                   int(cchPath));
    corvx0::sys::HeldHandle h(fh);
    if (h.rc() != 0) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %d - Invalid filehandle %d\n", h.rc(), fh);
        return h.rc();
    }
    const char *pszNative = h->pszNativePath;
    if (!pszNative) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -ENOSYS - Not implemented!\n");
        return -ENOSYS;
    }
    size_t cch = strlen(pszNative);
    // The terminator needs room too: a path of 8 characters fits with cchPath 9, while with 8 the
    // caller gets the first 7, a terminator and -EOVERFLOW.
    if (cchPath < cch + 1) {
        // Nothing fits in no room at all, not even the terminator.
        if (cchPath) {
            memcpy(pszPath, pszNative, cchPath - 1);
            pszPath[cchPath - 1] = '\0';
        }
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -EOVERFLOW - cch=%d cchPath=%d '%s'\n", int(cch),
                        int(cchPath), pszNative);
        return -EOVERFLOW;
    }
    memcpy(pszPath, pszNative, cch + 1);
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - '%s'\n", pszPath);
    return 0;
}
