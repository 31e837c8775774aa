// Single characters and pushback. The writing forms take the stream lock
// also under their _unlocked names.
#include <errno.h>
#include <PellanLIBC/stream.h>

#include "io/stream_fd.h"
#include "io/stream_write_call.h"

extern "C" {

// Moves single characters through _stream_getc and _stream_putc and pushes bytes back into the
// read buffer. Locked reads go through getc, and every write goes through putc, whose WriteCall
// holds the lock and marks the stream. Pushed-back bytes lie at the start of _buffer, counted by
// _ungetc_count, while a negated _rcount steers readers to _fill.
int getc_unlocked(FILE *stream)
{
    return _stream_getc(stream);
}

int fgetc_unlocked(FILE *stream)
{
    return _stream_getc(stream);
}

int getchar_unlocked(void)
{
    return _stream_getc(__stdinp);
}

int getc(FILE *stream)
{
    _stream_lock(stream);
    int c = _stream_getc(stream);
    _stream_unlock(stream);
    return c;
}

int fgetc(FILE *stream)
{
    return getc(stream);
}

int getchar(void)
{
    return getc(__stdinp);
}

int _fgetchar(void)
{
    return getc(__stdinp);
}

int putc(int c, FILE *stream)
{
    corvx0::stream::WriteCall call(stream);
    return _stream_putc(c, stream);
}

int fputc(int c, FILE *stream)
{
    return putc(c, stream);
}

int putc_unlocked(int c, FILE *stream)
{
    return putc(c, stream);
}

int fputc_unlocked(int c, FILE *stream)
{
    return putc(c, stream);
}

int putchar(int c)
{
    return putc(c, __stdoutp);
}

int putchar_unlocked(int c)
{
    return putc(c, __stdoutp);
}

int _fputchar(int c)
{
    return putc(c, __stdoutp);
}

int _ungetc_nolock(int c, FILE *stream)
{
    if (c == EOF || !(stream->_flags & _IOOPEN))
        return EOF;
    // A string stream only steps back onto the byte already in memory; c is not stored.
    if ((stream->_flags & _IOSPECIAL) && !stream->_flush) {
        stream->_ptr--;
        stream->_rcount++;
        stream->_flags &= ~_IOEOF;
        return c;
    }
    if (stream->_flags & _IOWRT) {
        stream->_flags |= _IOERR;
        errno = EACCES;
        return EOF;
    }
    stream->_wcount = 0;
    stream->_flags |= _IOREAD;
    if (_stream_bufkind(stream) == _IOBUFNONE)
        _fbuf(stream);
    unsigned n = stream->_ungetc_count;
    // The count is kept in an unsigned char, so a 256th byte would wrap it to 0.
    if (n == 255 || int(n) >= stream->_buf_size)
        return EOF;
    // Pushed bytes may cover only what was already read. With _ptr at _buffer + 2, n of 0 or 1
    // fits, while n of 2 would hit the next unread byte.
    if (stream->_rcount != 0 && long(n) >= long(stream->_ptr - stream->_buffer)) {
        // No room in the part already read: give the read-ahead back to
        // the file, keeping the bytes pushed so far.
        if ((stream->_flags & _IOSPECIAL) || !corvx0::stream::fdIsDiskFile(stream->_handle))
            return EOF;
        bool fPending = (stream->_flags & _IOUNGETC) != 0;
        if (fflush_unlocked(stream) != 0)
            return EOF;
        if (fPending)
            stream->_flags |= _IOUNGETC;
        stream->_ungetc_count = (unsigned char)n;
    }
    // Tells seekInBuffer that the bytes before _ptr no longer match the file.
    if (stream->_buffer[n] != (unsigned char)c && !(stream->_flags & _IOSPECIAL))
        stream->_flags |= _IOPUSHEDOVER;
    stream->_buffer[n] = (unsigned char)c;
    stream->_flags = (stream->_flags | _IOUNGETC) & ~_IOEOF;
    // Five unread bytes become -5: tests for _rcount > 0 now fail, yet the amount survives for
    // _ftello_unlocked, which at descriptor position 100 gives 100 - 5 - 1 = 94.
    if (n == 0)
        stream->_rcount = -stream->_rcount;
    stream->_ungetc_count = (unsigned char)(n + 1);
    return (unsigned char)c;
}

int ungetc(int c, FILE *stream)
{
    _stream_lock(stream);
    int rc = _ungetc_nolock(c, stream);
    _stream_unlock(stream);
    return rc;
}

}  // extern "C"
