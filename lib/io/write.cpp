// write: the raw write with the DOS text mode on top (LF becomes CR-LF),
// appending, SIGPIPE and the rules for writes that move nothing.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <os2.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/fib.h>

#include "io/io_internal.h"

namespace {

using namespace corvx0::io;

constexpr size_t kChunk = 1024;
constexpr unsigned char kCtrlZ = 0x1A;

// A write into a closed pipe or socket. The process has no signal engine
// yet, so the signal's default action ends it, as a kill does.
void raiseSigpipe()
{
    DosKillProcess(DKP_PROCESS, __libc_GpFIBPIB->pib_ulpid);
    DosExit(EXIT_PROCESS, 128 + 13);
}

// The caller bytes among the first cbWritten bytes of a chunk made from
// pchSrc; *pfCutAfterCR tells whether those end with an inserted CR whose
// LF did not go out.
size_t consumedBy(const char *pchSrc, size_t cbWritten, bool *pfCutAfterCR)
{
    size_t cConsumed = 0;
    size_t off = 0;
    *pfCutAfterCR = false;
    while (off < cbWritten) {
        if (pchSrc[cConsumed] == '\n') {
            if (off + 1 == cbWritten) {
                *pfCutAfterCR = true;
                break;
            }
            off += 2;
        } else {
            off++;
        }
        cConsumed++;
    }
    return cConsumed;
}

// A chunk that went out in part ended with an inserted CR.
void afterCutCR(__LIBC_PFH pFH, int fh)
{
    if (kindOf(pFH) != F_FILE) {
        setFlag(pFH, __LIBC_FH_CR_PENDING);
        return;
    }
    // Take the lone CR back; the file is cut only when it ended there, so
    // that a write into the middle of a file loses nothing behind it.
    FILESTATUS3L Status;
    if (DosQueryFileInfo(HFILE(fh), FIL_STANDARDL, &Status, sizeof(Status)) != NO_ERROR)
        return;
    off_t offNew = __libc_Back_ioSeek(fh, -1, SEEK_CUR);
    if (offNew >= 0 && offNew + 1 == Status.cbFile)
        __libc_Back_ioFileSizeSet(fh, offNew, 0);
}

ssize_t writeText(__LIBC_PFH pFH, int fh, const char *pchSrc, size_t cb)
{
    size_t cDone = 0;
    if (pFH->fFlags & __LIBC_FH_CR_PENDING) {
        clearFlag(pFH, __LIBC_FH_CR_PENDING);
        if (pchSrc[0] == '\n') {
            ssize_t cbLF = __libc_back_ioWrite(pFH, fh, pchSrc, 1);
            if (cbLF <= 0) {
                if (cbLF == 0)
                    setFlag(pFH, __LIBC_FH_CR_PENDING);
                return cbLF;
            }
            pchSrc++;
            cb--;
            cDone = 1;
        }
    }

    char achChunk[kChunk];
    size_t cch = 0;
    const char *pchChunkSrc = pchSrc;
    const char *pchEnd = pchSrc + cb;
    for (const char *pch = pchSrc;; pch++) {
        bool fEnd = pch == pchEnd;
        if (fEnd || (*pch == '\n' ? cch > kChunk - 2 : cch == kChunk)) {
            if (cch) {
                ssize_t cbWritten = __libc_back_ioWrite(pFH, fh, achChunk, cch);
                if (cbWritten < 0)
                    return -1;
                if (size_t(cbWritten) < cch) {
                    bool fCutAfterCR;
                    cDone += consumedBy(pchChunkSrc, size_t(cbWritten), &fCutAfterCR);
                    if (fCutAfterCR)
                        afterCutCR(pFH, fh);
                    return ssize_t(cDone);
                }
                cDone += size_t(pch - pchChunkSrc);
            }
            if (fEnd)
                return ssize_t(cDone);
            cch = 0;
            pchChunkSrc = pch;
        }
        if (*pch == '\n')
            achChunk[cch++] = '\r';
        achChunk[cch++] = *pch;
    }
}

}  // namespace

extern "C" ssize_t write(int fh, const void *pvBuf, size_t nbyte)
{
    UsedHandle h(fh);
    __LIBC_PFH pFH = h.get();
    if (!pFH)
        return -1;
    unsigned fFlags = pFH->fFlags;
    if (kindOf(pFH) == F_FILE && (fFlags & O_APPEND)) {
        if (off_t rc = __libc_Back_ioSeek(fh, 0, SEEK_END); rc < 0) {
            errno = int(-rc);
            return -1;
        }
    }
    if (nbyte == 0)
        return 0;
    const char *pch = static_cast<const char *>(pvBuf);
    ssize_t cb;
    if ((fFlags & O_TEXT) && ((fFlags & __LIBC_FH_CR_PENDING) || memchr(pch, '\n', nbyte)))
        cb = writeText(pFH, fh, pch, nbyte);
    else
        cb = __libc_back_ioWrite(pFH, fh, pch, nbyte);
    if (cb < 0) {
        if (errno == EPIPE) {
            raiseSigpipe();
            errno = EPIPE;
        }
        return -1;
    }
    if (cb == 0) {
        unsigned fKind = kindOf(pFH);
        if (fKind == F_DEV && static_cast<unsigned char>(pch[0]) == kCtrlZ)
            return 0;
        errno = (fFlags & O_NONBLOCK) && (fKind == F_DEV || fKind == F_SOCKET || fKind == F_PIPE) ? EAGAIN : ENOSPC;
        return -1;
    }
    return cb;
}
