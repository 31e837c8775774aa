// Opening and closing streams: the mode strings, fopen and its kin over a
// fresh slot of the table, fdopen over an open descriptor, freopen in
// place, fclose and _fcloseall.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>
#include <PellanLIBC/stream.h>

#include "io/stream_fd.h"

namespace {

using namespace corvx0::stream;

// A parsed mode string.
struct Mode {
    int fStream;    // _IOREAD, _IOWRT or _IORW
    int fOpen;      // the open flags
};

// The first character chooses the access; then "b" or "t" (the first of
// them counts), "+", "x" after "w" (exclusive creation) and "e"
// (close-on-exec). Reading stops at any other character, at a second of
// "b"/"t" and at a second "+". False for a bad first character.
bool parseMode(const char *pszMode, Mode *pMode)
{
    switch (*pszMode) {
    case 'r':
        *pMode = {_IOREAD, O_RDONLY};
        break;
    case 'w':
        *pMode = {_IOWRT, O_WRONLY | O_CREAT | O_TRUNC};
        break;
    case 'a':
        *pMode = {_IOWRT, O_WRONLY | O_APPEND | O_CREAT};
        break;
    default:
        return false;
    }
    bool fWrite = *pszMode == 'w';
    bool fTranslation = false, fUpdate = false;
    for (const char *pch = pszMode + 1;; pch++) {
        char ch = *pch;
        if ((ch == 'b' || ch == 't') && !fTranslation) {
            fTranslation = true;
            pMode->fOpen |= ch == 'b' ? O_BINARY : O_TEXT;
        } else if (ch == '+' && !fUpdate) {
            fUpdate = true;
            pMode->fStream = _IORW;
            pMode->fOpen = (pMode->fOpen & ~O_ACCMODE) | O_RDWR;
        } else if (ch == 'x' && fWrite) {
            pMode->fOpen |= O_EXCL;
        } else if (ch == 'e') {
            pMode->fOpen |= O_NOINHERIT;
        } else {
            return true;
        }
    }
}

void releaseSlot(FILE *f, bool fLock)
{
    if (fLock)
        __libc_streamTableLock();
    _closestream(f);
    if (fLock)
        __libc_streamTableUnlock();
}

void freeLibraryBuffer(FILE *f)
{
    if (_stream_bufkind(f) == _IOBUFLIB)
        free(f->_buffer);
    f->_buffer = f->_ptr = nullptr;
}

}  // namespace

extern "C" {

FILE *_openstream(FILE *dst, const char *fname, const char *mode, int shflag, int lock)
{
    Mode Parsed;
    if (!parseMode(mode, &Parsed)) {
        errno = EINVAL;
        releaseSlot(dst, lock);
        return nullptr;
    }
    // The lock exists before the stream counts as open: the walks over
    // the table (flushall, fork) take the lock of every open stream.
    if (_fmutex_create2(&dst->__u.__fsem, 0, "LIBC stream fopen") != 0) {
        releaseSlot(dst, lock);
        return nullptr;
    }
    dst->_flush = _flushstream;
    dst->_flags = (dst->_flags & ~_IONEW) | Parsed.fStream | _IOOPEN;
    int fd = fdOpen(fname, Parsed.fOpen, shflag, 0644);
    if (fd < 0) {
        releaseSlot(dst, lock);
        return nullptr;
    }
    dst->_handle = fd;
    return dst;
}

FILE *fopen(const char *fname, const char *mode)
{
    return _fsopen(fname, mode, 0x40);
}

FILE *_fsopen(const char *fname, const char *mode, int shflag)
{
    FILE *f = _newstream();
    return f ? _openstream(f, fname, mode, shflag, 1) : nullptr;
}

FILE *fdopen(int handle, const char *mode)
{
    if (!__libc_FH(handle)) {
        errno = EBADF;
        return nullptr;
    }
    FILE *f = _newstream();
    if (!f)
        return nullptr;
    if (_fmutex_create2(&f->__u.__fsem, 0, "LIBC stream fdopen") != 0) {
        releaseSlot(f, true);
        return nullptr;
    }
    Mode Parsed;
    if (!parseMode(mode, &Parsed)) {
        releaseSlot(f, true);
        return nullptr;
    }
    if (int fTranslation = Parsed.fOpen & (O_BINARY | O_TEXT))
        fdSetMode(handle, fTranslation);
    f->_flags = (f->_flags & ~_IONEW) | Parsed.fStream | _IOOPEN;
    f->_flush = _flushstream;
    f->_handle = handle;
    return f;
}

FILE *freopen(const char *fname, const char *mode, FILE *stream)
{
    if (fname) {
        // The stream's lock before the table lock, as everywhere.
        bool fOpen = (stream->_flags & (_IOOPEN | _IOSPECIAL)) == _IOOPEN;
        int rc = fOpen ? fflush(stream) : 0;
        __libc_streamTableLock();
        if (fOpen) {
            if (close(stream->_handle) == 0 && rc == 0 && (stream->_flags & _IOTMP))
                __libc_tmpfileRemove(stream);
            freeLibraryBuffer(stream);
        }
        if (stream->_flags & (_IOOPEN | _IONEW))
            _closestream(stream);
        // The slot is free now; take it again for the reopening, which
        // gives it back when it fails.
        if (auto *pVec = static_cast<streamvec *>(stream->__pSV))
            pVec->cFree--;
        stream->__uVersion = _STREAM_VERSION;
        stream->_flags = _IONEW;
        stream->_buffer = stream->_ptr = nullptr;
        stream->_rcount = stream->_wcount = stream->_buf_size = 0;
        stream->_ungetc_count = 0;
        FILE *f = _openstream(stream, fname, mode, 0x40, 0);
        __libc_streamTableUnlock();
        return f;
    }

    if (!(stream->_flags & _IOOPEN)) {
        errno = EBADF;
        return nullptr;
    }
    Mode Parsed;
    if (!parseMode(mode, &Parsed)) {
        errno = EINVAL;
        return nullptr;
    }
    int fHave = stream->_flags;
    bool fFits = Parsed.fStream == _IORW ? (fHave & _IORW) != 0
               : Parsed.fStream == _IOREAD ? (fHave & (_IOREAD | _IORW)) != 0
                                           : (fHave & (_IOWRT | _IORW)) != 0;
    if (!fFits) {
        errno = EINVAL;
        return nullptr;
    }
    if (fHave & _IOSPECIAL) {
        errno = EBADF;
        return nullptr;
    }
    fflush(stream);
    if (fdSetStatusFlags(fileno(stream), Parsed.fOpen) < 0)
        return nullptr;
    return stream;
}

int fclose(FILE *stream)
{
    int fState = stream->_flags;
    if (!(fState & _IOOPEN))
        return EOF;
    int rc = EOF;
    if (!(fState & _IOSPECIAL)) {
        int rcFlush = fflush(stream);
        int rcClose = close(stream->_handle);
        rc = rcClose < 0 ? EOF : rcFlush;
        if (rc == 0 && (fState & _IOTMP) && __libc_tmpfileRemove(stream) != 0)
            rc = EOF;
        freeLibraryBuffer(stream);
    }
    releaseSlot(stream, true);
    return rc;
}

int _fcloseall(void)
{
    int cClosed = 0;
    bool fFailed = false;
    for (streamvec *pVec = _streamvec_head; pVec; pVec = pVec->pNext)
        for (int i = 0; i < pVec->cFiles; i++) {
            FILE *f = &pVec->aFiles[i];
            if ((f->_flags & (_IOSTDSTREAM | _IOOPEN)) != _IOOPEN)
                continue;
            if (fclose(f) == 0)
                cClosed++;
            else
                fFailed = true;
        }
    return fFailed ? -1 : cClosed;
}

}  // extern "C"
