// Buffering and transfer of streams: giving a stream its buffer, refilling
// it for reading, writing it out, and the flush and buffer-control
// functions.
//
// A write that moves fewer bytes than asked is continued until everything
// is out or a call moves nothing; what stays unwritten is kept at the
// start of the buffer for a later flush, with the error bit set.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/stream.h>

#include "io/stream_fd.h"
#include "io/stream_write_call.h"

namespace {

using namespace corvx0::stream;

// Writes until all is out or a call returns 0 or less; the bytes written.
size_t writeAll(int fd, const unsigned char *pb, size_t cb)
{
    size_t cbDone = 0;
    while (cbDone < cb) {
        ssize_t cbWritten = _stream_write(fd, pb + cbDone, cb - cbDone);
        if (cbWritten <= 0)
            break;
        cbDone += size_t(cbWritten);
    }
    return cbDone;
}

// Writes the cb waiting bytes at the start of the buffer; on a short
// write the rest moves to the start and stays pending. True when all went.
bool writeOutBuffer(FILE *f, size_t cb)
{
    size_t cbDone = writeAll(f->_handle, f->_buffer, cb);
    // The write count is left to the callers: _flushstream then opens the whole buffer,
    // fflush_unlocked sets 0.
    if (cbDone == cb) {
        f->_ptr = f->_buffer;
        return true;
    }
    // If 4 of 10 bytes went out, the other 6 move to the start and the pointer stands behind them.
    memmove(f->_buffer, f->_buffer + cbDone, cb - cbDone);
    f->_ptr = f->_buffer + (cb - cbDone);
    f->_flags |= _IOERR;
    return false;
}

void useCharBuffer(FILE *f)
{
    // The one-byte buffer lies in the FILE itself, so this cannot fail. Its kind is not _IOBUFLIB,
    // which keeps setvbuf from freeing it.
    f->_buffer = &f->_char_buf;
    f->_buf_size = 1;
    f->_flags = (f->_flags & ~(_IOBUFMASK | _IOLBF)) | _IOBUFCHAR | _IONBF;
}

}  // namespace

extern "C" {

ssize_t _stream_read(int fd, void *buf, size_t nbyte)
{
    ssize_t rc;
    do
        rc = read(fd, buf, nbyte);
    while (rc == -1 && errno == EINTR);
    return rc;
}

ssize_t _stream_write(int fd, const void *buf, size_t nbyte)
{
    ssize_t rc;
    do
        rc = write(fd, buf, nbyte);
    while (rc == -1 && errno == EINTR);
    return rc;
}

unsigned char *_fbuf(FILE *stream)
{
    if (!(stream->_flags & _IONBF)) {
        unsigned fKind = fdFlags(stream->_handle) & __LIBC_FH_TYPEMASK;
        // Either allocation is later released by plain free in setvbuf. When it fails the stream
        // falls back to the one-byte buffer, so it ends up with a buffer either way.
        void *pv = fKind == F_DEV || fKind == F_SOCKET ? _lmalloc(_STREAM_BUFSIZE) : _hmalloc(_STREAM_BUFSIZE);
        if (pv) {
            stream->_buffer = static_cast<unsigned char *>(pv);
            stream->_buf_size = _STREAM_BUFSIZE;
            stream->_flags = (stream->_flags & ~_IOBUFMASK) | _IOBUFLIB;
        } else {
            useCharBuffer(stream);
        }
    } else {
        useCharBuffer(stream);
    }
    stream->_ptr = stream->_buffer;
    stream->_rcount = stream->_wcount = 0;
    stream->_ungetc_count = 0;
    stream->_flags &= ~_IOUNGETC;
    return stream->_buffer;
}

int _fill(FILE *stream)
{
    // Callers have taken 1 off the count before they come here; this puts it back.
    stream->_rcount++;
    int fl = stream->_flags;
    if ((fl & _IOSPECIAL) && !stream->_flush)
        return EOF;
    if (!(fl & _IOOPEN)) {
        errno = EACCES;
        return EOF;
    }
    if (fl & _IOWRT) {
        // An update stream turns to reading through a seek to where it is.
        if ((fl & _IORW) && _fseek_unlocked(stream, 0, SEEK_CUR) != 0)
            return EOF;
        if (stream->_flags & _IOWRT) {
            stream->_flags |= _IOERR;
            errno = EACCES;
            return EOF;
        }
    }
    if (stream->_flags & _IOUNGETC) {
        // Pushed-back bytes lie at the start of the buffer and leave last in, first out. Meanwhile
        // the count is held negated: with 5 bytes unread it is -5, and taking the last pushed-back
        // byte turns it to 5 again.
        unsigned n = --stream->_ungetc_count;
        int c = stream->_buffer[n];
        if (n == 0) {
            stream->_rcount = -stream->_rcount;
            stream->_flags &= ~_IOUNGETC;
        }
        return c;
    }
    // -2 asks the stream's own routine for a refill, while -1, used by fflush_unlocked, asks for a
    // flush without a character.
    if (stream->_flags & _IOSPECIAL)
        return stream->_flush(stream, -2);

    stream->_wcount = 0;
    stream->_flags = (stream->_flags | _IOREAD) & ~_IOPUSHEDOVER;
    if (_stream_bufkind(stream) == _IOBUFNONE)
        _fbuf(stream);
    else
        stream->_ptr = stream->_buffer;
    ssize_t cb = _stream_read(stream->_handle, stream->_buffer, size_t(stream->_buf_size));
    if (cb < 0) {
        stream->_flags |= _IOERR;
        stream->_rcount = 0;
        return EOF;
    }
    if (cb == 0) {
        stream->_flags |= _IOEOF;
        if (stream->_flags & _IORW)
            stream->_flags &= ~(_IOREAD | _IOWRT);
        stream->_rcount = 0;
        return EOF;
    }
    // One byte is handed out at once: after a read of 100 the count is 99.
    stream->_rcount = int(cb) - 1;
    return *stream->_ptr++;
}

int _flush(int c, FILE *stream)
{
    stream->_wcount = 0;
    int fl = stream->_flags;
    // A special stream without a flush routine drops the character but reports it as taken; this
    // is how vsnprintf gets the length of the whole text.
    if ((fl & _IOSPECIAL) && !stream->_flush)
        return c;
    if (!(fl & _IOOPEN) || !stream->_flush) {
        errno = EACCES;
        return EOF;
    }
    if (fl & _IOREAD) {
        if (!(fl & _IORW)) {
            stream->_flags |= _IOERR;
            errno = EACCES;
            return EOF;
        }
        if (_fseek_unlocked(stream, 0, SEEK_CUR) != 0)
            return EOF;
        if (stream->_flags & _IOREAD) {
            stream->_flags |= _IOERR;
            errno = EACCES;
            return EOF;
        }
    }
    // The cast keeps byte 0xFF apart from EOF: it comes back as 255.
    return stream->_flush(stream, c) == 0 ? (unsigned char)c : EOF;
}

int _flushstream(FILE *stream, int c)
{
    if (c == -2) {
        errno = EACCES;
        return -1;
    }
    stream->_rcount = stream->_wcount = 0;
    stream->_flags = (stream->_flags & ~_IOEOF) | _IOWRT;
    if (_stream_bufkind(stream) == _IOBUFNONE)
        _fbuf(stream);

    unsigned char ch = (unsigned char)c;
    if (_stream_bufkind(stream) == _IOBUFCHAR) {
        if (writeAll(stream->_handle, &ch, 1) == 1)
            return 0;
        stream->_flags |= _IOERR;
        return -1;
    }

    size_t cb = size_t(stream->_ptr - stream->_buffer);
    bool fPlace = true;
    // Saves a second write: with 40 bytes waiting in a buffer of 100, the character becomes the
    // 41st and all go out together. If only 10 went, the 30 older bytes stay and the character is
    // refused.
    if (cb > 0 && cb < size_t(stream->_buf_size)) {
        // The character goes out with the buffer; when it does not, it
        // is not taken.
        *stream->_ptr = ch;
        size_t cbDone = writeAll(stream->_handle, stream->_buffer, cb + 1);
        if (cbDone <= cb) {
            memmove(stream->_buffer, stream->_buffer + cbDone, cb - cbDone);
            stream->_ptr = stream->_buffer + (cb - cbDone);
            stream->_flags |= _IOERR;
            return -1;
        }
        fPlace = false;
    } else if (cb > 0) {
        if (!writeOutBuffer(stream, cb))
            return -1;
    } else if (fdFlags(stream->_handle) & O_APPEND) {
        // With nothing waiting, a new run of output starts here, which for an appending descriptor
        // belongs at the end of the file.
        fdSeek(stream->_handle, 0, SEEK_END);
    }
    stream->_ptr = stream->_buffer;
    stream->_wcount = stream->_buf_size;
    if (!fPlace)
        return 0;
    // The buffer is empty here, so a newline is written alone instead of being stored.
    if (ch == '\n' && (stream->_flags & _IOLBF)) {
        if (writeAll(stream->_handle, &ch, 1) == 1)
            return 0;
        stream->_flags |= _IOERR;
        return -1;
    }
    *stream->_ptr++ = ch;
    stream->_wcount--;
    return 0;
}

int fflush_unlocked(FILE *stream)
{
    if (stream->_flags & _IOSPECIAL) {
        int rc = stream->_flush ? stream->_flush(stream, -1) : 0;
        stream->_ungetc_count = 0;
        stream->_flags &= ~_IOUNGETC;
        return rc;
    }
    int rc = 0;
    bool fKept = false;
    if ((stream->_flags & _IOWRT) && _stream_buffered(stream) && stream->_ptr > stream->_buffer) {
        if (!writeOutBuffer(stream, size_t(stream->_ptr - stream->_buffer))) {
            rc = EOF;
            fKept = true;
        }
    }
    if (stream->_flags & _IOUNGETC) {
        // Pushed-back bytes are dropped; the true read count must be back before _ftello_unlocked
        // works out the position.
        stream->_rcount = -stream->_rcount;
        stream->_ungetc_count = 0;
        stream->_flags &= ~_IOUNGETC;
    }
    // The descriptor stands past what was read ahead: after 100 bytes buffered and 30 used it is
    // at 100 and goes back to 30. This must come before the pointer and count are reset.
    if ((stream->_flags & _IOREAD) && _stream_buffered(stream) && fdIsDiskFile(stream->_handle)) {
        int iSavedErrno = errno;
        off_t off = _ftello_unlocked(stream);
        if (off >= 0)
            fdSeek(stream->_handle, off, SEEK_SET);
        errno = iSavedErrno;
    }
    // Kept bytes need the pointer behind them and the write bit set for a later flush.
    if (!fKept) {
        stream->_ptr = stream->_buffer;
        if ((stream->_flags & (_IORW | _IOWRT)) == (_IORW | _IOWRT))
            stream->_flags &= ~_IOWRT;
    }
    stream->_rcount = stream->_wcount = 0;
    return rc;
}

int fflush(FILE *stream)
{
    if (stream) {
        corvx0::stream::WriteCall call(stream);
        return fflush_unlocked(stream);
    }
    int rc = 0;
    // Each stream is flushed under its own lock by the call with a stream; one failure does not
    // stop the walk.
    for (streamvec *pVec = _streamvec_head; pVec; pVec = pVec->pNext)
        for (int i = 0; i < pVec->cFiles; i++) {
            FILE *f = &pVec->aFiles[i];
            if ((f->_flags & (_IOOPEN | _IOWRT)) == (_IOOPEN | _IOWRT) && fflush(f) != 0)
                rc = EOF;
        }
    return rc;
}

// Streams locked elsewhere are passed over instead of waited for. The result counts the streams
// flushed, also those whose flush failed.
int flushall(void)
{
    int c = 0;
    for (streamvec *pVec = _streamvec_head; pVec; pVec = pVec->pNext)
        for (int i = 0; i < pVec->cFiles; i++) {
            FILE *f = &pVec->aFiles[i];
            // A stream whose version word is damaged is no stream any more.
            if (!(f->_flags & _IOOPEN) || f->__uVersion != _STREAM_VERSION || _stream_trylock(f) != 0)
                continue;
            fflush_unlocked(f);
            c++;
            _stream_unlock(f);
        }
    return c;
}

int setvbuf(FILE *stream, char *buffer, int mode, size_t size)
{
    if (!(stream->_flags & _IOOPEN) || (mode != _IOFBF && mode != _IOLBF && mode != _IONBF))
        return -1;
    _stream_lock(stream);
    fflush_unlocked(stream);
    // Only a buffer from _fbuf or an earlier setvbuf is the library's to free; the caller's own
    // stays.
    if (_stream_bufkind(stream) == _IOBUFLIB)
        free(stream->_buffer);
    stream->_buffer = stream->_ptr = nullptr;
    stream->_flags &= ~(_IOLBF | _IONBF | _IOBUFMASK);
    // In the buffered modes a size out of range makes the caller's buffer go unused: a library
    // buffer of _STREAM_BUFSIZE takes its place.
    bool fSizeOk = size >= 1 && size <= _STREAM_MAXBUF;
    if (mode == _IONBF) {
        stream->_buffer = &stream->_char_buf;
        stream->_buf_size = 1;
        stream->_flags |= _IOBUFCHAR | _IONBF;
    } else if (buffer && fSizeOk) {
        stream->_buffer = reinterpret_cast<unsigned char *>(buffer);
        stream->_buf_size = int(size);
        stream->_flags |= _IOBUFUSER | mode;
    } else {
        size_t cb = fSizeOk ? size : _STREAM_BUFSIZE;
        auto *pb = static_cast<unsigned char *>(malloc(cb));
        if (!pb) {
            // With its kind cleared the stream stays usable: the next read or write gets a buffer
            // from _fbuf.
            stream->_buf_size = 0;
            _stream_unlock(stream);
            return -1;
        }
        stream->_buffer = pb;
        stream->_buf_size = int(cb);
        stream->_flags |= _IOBUFLIB | mode;
    }
    stream->_ptr = stream->_buffer;
    stream->_rcount = stream->_wcount = 0;
    _stream_unlock(stream);
    return 0;
}

void setbuf(FILE *fp, char *buf)
{
    // The buffer must hold BUFSIZ bytes and outlive its use by the stream.
    setvbuf(fp, buf, buf ? _IOFBF : _IONBF, BUFSIZ);
}

void setbuffer(FILE *fp, char *buf, int size)
{
    setvbuf(fp, buf, buf ? _IOFBF : _IONBF, size_t(size));
}

void setlinebuf(FILE *fp)
{
    // Size 0 selects the default _STREAM_BUFSIZE.
    setvbuf(fp, nullptr, _IOLBF, 0);
}

}  // extern "C"
