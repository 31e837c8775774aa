// Blocks and words: fread and fwrite. Transfers larger than what the
// buffer has or can take go straight between the caller's memory and the
// descriptor.
#include <errno.h>
#include <string.h>
#include <PellanLIBC/stream.h>
#include "io/stream_write_call.h"

namespace {

// The bytes of count elements of size, false when they overflow 32 bits.
bool totalOf(size_t size, size_t count, size_t *pcb)
{
    // With 32-bit sizes, 65536 elements of 65536 bytes are 2 to the 32nd and overflow; nothing is
    // transferred then.
    if (__builtin_mul_overflow(size, count, pcb)) {
        errno = ERANGE;
        return false;
    }
    return true;
}

// Writes until all is out or a call moves nothing; the bytes written, the
// error bit set when not all went.
size_t writeStraight(FILE *f, const unsigned char *pb, size_t cb)
{
    size_t cbDone = 0;
    while (cbDone < cb) {
        ssize_t cbWritten = _stream_write(f->_handle, pb + cbDone, cb - cbDone);
        if (cbWritten < 1) {
            f->_flags |= _IOERR;
            break;
        }
        cbDone += size_t(cbWritten);
    }
    return cbDone;
}

// Copies what the read buffer holds, up to cb bytes.
size_t takeBuffered(FILE *f, unsigned char *pb, size_t cb)
{
    // The count is held negative while pushed-back bytes wait; those must come through _fill.
    if (f->_rcount <= 0)
        return 0;
    size_t cbTake = size_t(f->_rcount) < cb ? size_t(f->_rcount) : cb;
    memcpy(pb, f->_ptr, cbTake);
    f->_ptr += cbTake;
    f->_rcount -= int(cbTake);
    return cbTake;
}

// A direct read: the bytes read, 0 at end of file or on an error (with
// the stream's bit set).
size_t readStraight(FILE *f, unsigned char *pb, size_t cb)
{
    // takeBuffered has emptied the buffer by now, so resetting the pointer loses nothing.
    f->_ptr = f->_buffer;
    ssize_t cbRead = _stream_read(f->_handle, pb, cb);
    if (cbRead > 0)
        return size_t(cbRead);
    if (cbRead < 0) {
        f->_flags |= _IOERR;
    } else {
        // At end of file an update stream is left in neither direction, so a write may follow
        // without a seek.
        if (f->_flags & _IORW)
            f->_flags &= ~(_IOREAD | _IOWRT);
        f->_flags |= _IOEOF;
    }
    return 0;
}

}  // namespace

extern "C" {

// Returns the bytes that were not taken, 0 for success; callers subtract it from what they passed.
// The stream must already have its buffer and be in writing state.
size_t fwrite_internal(const void *buffer, size_t n, FILE *stream)
{
    const unsigned char *pb = static_cast<const unsigned char *>(buffer);
    if (stream->_flags & _IOSPECIAL) {
        // What fits is copied at once; the rest goes byte by byte through _stream_putc, whose
        // result tells whether the stream accepts or refuses it.
        size_t cbCopy = stream->_wcount > 0 ? (size_t(stream->_wcount) < n ? size_t(stream->_wcount) : n) : 0;
        memcpy(stream->_ptr, pb, cbCopy);
        stream->_ptr += cbCopy;
        stream->_wcount -= int(cbCopy);
        for (size_t i = cbCopy; i < n; i++) {
            if (_stream_putc(pb[i], stream) == EOF) {
                stream->_flags |= _IOERR;
                return n - i;
            }
        }
        return 0;
    }
    if (!_stream_buffered(stream))
        return n - writeStraight(stream, pb, n);

    // _fbuf and a flush leave the count at 0 with an empty buffer. Opening the whole buffer here
    // keeps small writes from going straight to the descriptor.
    if (stream->_ptr == stream->_buffer && stream->_wcount == 0)
        stream->_wcount = stream->_buf_size;
    // With a buffer of 100 bytes holding 60, a write of 50 exceeds the 40 free: the 60 go out and
    // the 50 are buffered. A write of 150 finds the buffer empty on the second round and goes
    // straight.
    while (n > size_t(stream->_wcount)) {
        size_t cbWaiting = size_t(stream->_ptr - stream->_buffer);
        if (!cbWaiting) {
            size_t cbDone = writeStraight(stream, pb, n);
            return n - cbDone;
        }
        size_t cbDone = writeStraight(stream, stream->_buffer, cbWaiting);
        // The unwritten rest stays pending and none of the caller's bytes are taken; a count of 0
        // makes the next write try the buffer again first.
        if (cbDone < cbWaiting) {
            memmove(stream->_buffer, stream->_buffer + cbDone, cbWaiting - cbDone);
            stream->_ptr = stream->_buffer + (cbWaiting - cbDone);
            stream->_wcount = 0;
            return n;
        }
        stream->_ptr = stream->_buffer;
        stream->_wcount = stream->_buf_size;
    }
    memcpy(stream->_ptr, pb, n);
    stream->_ptr += n;
    stream->_wcount -= int(n);
    return 0;
}

size_t fwrite_unlocked(const void *buffer, size_t size, size_t count, FILE *stream)
{
    if (!(stream->_flags & _IOOPEN)) {
        errno = EACCES;
        return 0;
    }
    if (stream->_flags & _IOREAD) {
        if ((stream->_flags & _IORW) && _fseek_unlocked(stream, 0, SEEK_CUR) != 0)
            return 0;
        if (stream->_flags & _IOREAD) {
            stream->_flags |= _IOERR;
            errno = EACCES;
            return 0;
        }
    }
    size_t cb;
    if (!size || !count || !totalOf(size, count, &cb))
        return 0;
    if (_stream_bufkind(stream) == _IOBUFNONE)
        _fbuf(stream);
    stream->_flags |= _IOWRT;

    const unsigned char *pb = static_cast<const unsigned char *>(buffer);
    if (stream->_flags & _IOLBF) {
        // Only the part up to the last newline is flushed: of ab, newline, cd the first 3 bytes go
        // out and cd waits.
        if (const void *pvLast = _memrchr(pb, '\n', cb)) {
            size_t cbHead = size_t(static_cast<const unsigned char *>(pvLast) - pb) + 1;
            if (size_t cbLeft = fwrite_internal(pb, cbHead, stream))
                return (cbHead - cbLeft) / size;
            if (fflush_unlocked(stream) != 0)
                return cbHead / size;
            return (cb - fwrite_internal(pb + cbHead, cb - cbHead, stream)) / size;
        }
    }
    return (cb - fwrite_internal(pb, cb, stream)) / size;
}

size_t fwrite(const void *buffer, size_t size, size_t count, FILE *stream)
{
    corvx0::stream::WriteCall call(stream);
    return fwrite_unlocked(buffer, size, count, stream);
}

size_t fread_unlocked(void *buffer, size_t size, size_t count, FILE *stream)
{
    size_t cb;
    if (!size || !count || !totalOf(size, count, &cb))
        return 0;
    int fl = stream->_flags;
    if ((fl & (_IOWRT | _IOREAD | _IORW)) == _IOWRT) {
        stream->_flags |= _IOERR;
        errno = EACCES;
        return 0;
    }
    // An update stream that was writing turns to reading first.
    if ((fl & (_IOWRT | _IORW)) == (_IOWRT | _IORW) && _fseek_unlocked(stream, 0, SEEK_CUR) != 0)
        return 0;
    if (_stream_bufkind(stream) == _IOBUFNONE)
        _fbuf(stream);
    stream->_flags |= _IOREAD;

    unsigned char *pb = static_cast<unsigned char *>(buffer);
    size_t cbDone = 0;
    bool fBuffered = _stream_buffered(stream);
    while (cbDone < cb) {
        cbDone += takeBuffered(stream, pb + cbDone, cb - cbDone);
        if (cbDone == cb)
            break;
        size_t cbWanted = cb - cbDone;
        if ((stream->_flags & _IOUNGETC) || (fBuffered && cbWanted <= _STREAM_BUFSIZE)) {
            // _fill begins by adding 1 to the count, as its callers take 1 off first. It returns
            // one byte, and the next round copies the rest from the buffer.
            stream->_rcount--;
            int c = _fill(stream);
            if (c == EOF)
                break;
            pb[cbDone++] = (unsigned char)c;
            continue;
        }
        // Whole multiples of the buffer size go direct and the tail through the buffer; the mask
        // needs a power of two. With 4096, a wish for 10000 asks for 8192 direct and leaves 1808.
        size_t cbDirect = fBuffered ? cbWanted & ~size_t(_STREAM_BUFSIZE - 1) : cbWanted;
        size_t cbRead = readStraight(stream, pb + cbDone, cbDirect);
        if (!cbRead)
            break;
        cbDone += cbRead;
    }
    // Only whole elements count: 7 bytes of size 4 give 1, though all 7 are consumed.
    return cbDone / size;
}

size_t fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    _stream_lock(stream);
    size_t c = fread_unlocked(buffer, size, count, stream);
    _stream_unlock(stream);
    return c;
}

int getw(FILE *stream)
{
    int w;
    // A stored word equal to EOF looks like a failure; feof and ferror tell them apart.
    return fread(&w, sizeof(w), 1, stream) == 1 ? w : EOF;
}

int putw(int x, FILE *stream)
{
    return fwrite(&x, sizeof(x), 1, stream) == 1 ? x : EOF;
}

}  // extern "C"
