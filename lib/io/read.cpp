// read: the raw read with the DOS text mode on top (CR-LF becomes LF, a
// Ctrl-Z at the very end of a plain file ends the data).
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <unistd.h>

#include "io/io_internal.h"

namespace {

using namespace corvx0::io;

constexpr unsigned char kCtrlZ = 0x1A;

// A lone CR was read: decide from the byte after it.
ssize_t afterLoneCR(__LIBC_PFH pFH, int fh, char *pch)
{
    // The exchange both takes the look-ahead byte and leaves -1, the mark for none, so that two
    // readers cannot get the same byte.
    int iNext = __atomic_exchange_n(&pFH->iLookAhead, -1, __ATOMIC_ACQ_REL);
    if (iNext == -1) {
        int iSavedErrno = errno;
        char ch;
        ssize_t cb = __libc_back_ioRead(pFH, fh, &ch, 1);
        if (cb == 1) {
            iNext = static_cast<unsigned char>(ch);
        } else if (cb < 0 && errno == EAGAIN) {
            // The CR goes back as the look-ahead byte, so the next read starts with it again;
            // errno stays EAGAIN for the caller.
            pFH->iLookAhead = '\r';
            return -1;
        } else {
            // At the end of data or on another error the CR is plain data: one byte is delivered
            // and errno looks untouched.
            errno = iSavedErrno;
            return 1;
        }
    }
    if (iNext == '\n') {
        pch[0] = '\n';
        setFlag(pFH, __LIBC_FH_CRLF_TRANSLATED);
    } else {
        // After CR and x the caller gets the CR now and x from the next read.
        pFH->iLookAhead = iNext;
    }
    return 1;
}

}  // namespace

extern "C" ssize_t read(int fh, void *pvBuf, size_t nbyte)
{
    UsedHandle h(fh);
    __LIBC_PFH pFH = h.get();
    if (!pFH)
        return -1;
    clearFlag(pFH, __LIBC_FH_CRLF_TRANSLATED);
    if (nbyte == 0)
        return __libc_back_ioRead(pFH, fh, pvBuf, 0);
    if (pFH->fFlags & __LIBC_FH_CTRLZ_SEEN)
        return 0;

    char *pch = static_cast<char *>(pvBuf);
    ssize_t cb;
    int iLookAhead = __atomic_exchange_n(&pFH->iLookAhead, -1, __ATOMIC_ACQ_REL);
    if (iLookAhead != -1) {
        pch[0] = char(iLookAhead);
        cb = 1;
        if (nbyte > 1) {
            int iSavedErrno = errno;
            ssize_t cbMore = __libc_back_ioRead(pFH, fh, pch + 1, nbyte - 1);
            if (cbMore < 0) {
                if (errno != EAGAIN)
                    return -1;
                // The look-ahead byte alone makes the call a success, so a would-block on the rest
                // is no error.
                errno = iSavedErrno;
            } else {
                cb += cbMore;
            }
        }
    } else {
        cb = __libc_back_ioRead(pFH, fh, pch, nbyte);
        if (cb < 0)
            return -1;
    }

    unsigned fFlags = pFH->fFlags;
    if (!(fFlags & O_TEXT) || cb == 0 || (fFlags & __LIBC_FH_NO_CRLF))
        return cb;
    if (kindOf(pFH) == F_FILE && static_cast<unsigned char>(pch[cb - 1]) == kCtrlZ && eofOf(pFH, fh) == 1) {
        cb--;
        setFlag(pFH, __LIBC_FH_CTRLZ_SEEN);
        if (cb == 0)
            return 0;
    }
    // Taken apart from the longer case, since holding back the only byte would give 0, which
    // callers read as end of file.
    if (cb == 1 && pch[0] == '\r')
        return afterLoneCR(pFH, fh, pch);
    size_t cbNew;
    if (_crlf(pch, size_t(cb), &cbNew))
        pFH->iLookAhead = '\r';
    if (cbNew < size_t(cb))
        setFlag(pFH, __LIBC_FH_CRLF_TRANSLATED);
    return ssize_t(cbNew);
}
