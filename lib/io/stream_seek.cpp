// The position of a stream: the logical position (what the program has
// read or written), seeks inside the read buffer that leave the descriptor
// alone, seeks through the descriptor, and the exported forms.
//
// In text mode every "\n" of the buffer stands for a CR-LF pair of the
// file: one written turns into two bytes, one read came from two.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <PellanLIBC/stream.h>

#include "io/stream_fd.h"

namespace {

using namespace corvx0::stream;

int countNewlines(const unsigned char *pb, size_t cb)
{
    int c = 0;
    for (const unsigned char *pbEnd = pb + cb; (pb = static_cast<const unsigned char *>(memchr(pb, '\n', size_t(pbEnd - pb)))); pb++)
        c++;
    return c;
}

// The descriptor has collapsed a CR-LF pair on reading.
bool crlfSeen(const FILE *f)
{
    return (fdFlags(f->_handle) & __LIBC_FH_CRLF_TRANSLATED) != 0;
}

// The seek inside the buffer of a text stream: the byte at file offset
// T, walking from pb at file offset off; nullptr when T is not in the
// buffer. A target on the LF of a pair stops on the "\n".
unsigned char *walkTo(unsigned char *pb, unsigned char *pbEnd, off_t off, off_t T)
{
    while (off < T) {
        if (pb >= pbEnd)
            return nullptr;
        if (*pb == '\n') {
            if (T <= off + 1)
                break;
            off += 2;
        } else {
            off++;
        }
        pb++;
    }
    return pb;
}

// Moves a reading stream inside its buffer to T; false when T is not in it.
bool seekInBuffer(FILE *f, off_t T, off_t U, off_t W)
{
    if (T >= W)
        return false;
    // Behind _ptr only what the file holds: not where pushed-back bytes
    // were stored over it.
    size_t cbRead = f->_flags & _IOPUSHEDOVER ? 0 : size_t(f->_ptr - f->_buffer);
    unsigned char *pbTarget;
    if (!crlfSeen(f)) {
        if (T < U - off_t(cbRead))
            return false;
        pbTarget = f->_ptr + (T - U);
    } else {
        if (T < U - 2 * off_t(cbRead))
            return false;
        unsigned char *pbEnd = f->_ptr + f->_rcount;
        if (T >= U) {
            pbTarget = walkTo(f->_ptr, pbEnd, U, T);
        } else {
            off_t S = U - off_t(cbRead) - countNewlines(f->_buffer, cbRead);
            pbTarget = T < S ? nullptr : walkTo(f->_buffer, pbEnd, S, T);
        }
        if (!pbTarget)
            return false;
    }
    f->_rcount -= int(pbTarget - f->_ptr);
    f->_ptr = pbTarget;
    f->_flags &= ~_IOEOF;
    return true;
}

}  // namespace

extern "C" {

off_t _ftello_unlocked(FILE *stream)
{
    bool fString = (stream->_flags & _IOSPECIAL) != 0;
    off_t D = fString ? 0 : fdTell(stream->_handle);
    if (D == -1)
        return -1;
    if ((stream->_flags & _IOWRT) && _stream_buffered(stream)) {
        size_t cb = size_t(stream->_ptr - stream->_buffer);
        D += off_t(cb);
        if (!fString && (fdFlags(stream->_handle) & O_TEXT))
            D += countNewlines(stream->_buffer, cb);
        return D;
    }
    if ((stream->_flags & _IOREAD) && !fString) {
        if (stream->_flags & _IOUNGETC)
            return D + stream->_rcount - stream->_ungetc_count;
        if (stream->_rcount > 0 && crlfSeen(stream))
            D -= countNewlines(stream->_ptr, size_t(stream->_rcount));
        return D - (stream->_rcount > 0 ? stream->_rcount : 0);
    }
    return D;
}

int _fseek_unlocked(FILE *stream, off_t offset, int origin)
{
    int fl = stream->_flags;
    if ((fl & (_IOOPEN | _IOSPECIAL)) != _IOOPEN || unsigned(origin) > SEEK_END) {
        errno = EINVAL;
        return -1;
    }
    off_t U = -1;
    bool fHaveU = false;
    if ((fl & (_IOREAD | _IOWRT | _IORW | _IOUNGETC)) == _IOREAD && _stream_buffered(stream)
        && !stream->_ungetc_count) {
        off_t W = fdTell(stream->_handle);
        if (W == -1)
            return -1;
        U = _ftello_unlocked(stream);
        fHaveU = true;
        off_t T;
        if (origin == SEEK_SET) {
            T = offset;
        } else if (origin == SEEK_CUR) {
            T = U + offset;
        } else {
            off_t offEnd = fdSeek(stream->_handle, 0, SEEK_END);
            if (offEnd == -1 || fdSeek(stream->_handle, W, SEEK_SET) == -1)
                return -1;
            T = offEnd + offset;
        }
        if (U != -1 && seekInBuffer(stream, T, U, W))
            return 0;
    }

    if (origin == SEEK_CUR && !fHaveU)
        U = _ftello_unlocked(stream);
    int R = fflush_unlocked(stream);
    stream->_flags &= ~_IOEOF;
    if (stream->_flags & _IORW)
        stream->_flags &= ~(_IOREAD | _IOWRT);
    if (origin == SEEK_CUR) {
        if (U == -1)
            U = _ftello_unlocked(stream);
        if (U == -1)
            return offset == 0 && (stream->_flags & _IORW) ? R : -1;
        offset += U;
        origin = SEEK_SET;
    }
    if (fdSeek(stream->_handle, offset, origin) == -1)
        return -1;
    return R;
}

int fseeko(FILE *stream, off_t offset, int origin)
{
    _stream_lock(stream);
    int rc = _fseek_unlocked(stream, offset, origin);
    _stream_unlock(stream);
    return rc;
}

int fseek(FILE *stream, long offset, int origin)
{
    return fseeko(stream, offset, origin);
}

off_t ftello(FILE *stream)
{
    _stream_lock(stream);
    off_t off = _ftello_unlocked(stream);
    _stream_unlock(stream);
    return off;
}

long ftell(FILE *stream)
{
    off_t off = ftello(stream);
    if (off > LONG_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    return long(off);
}

int fgetpos(FILE *stream, fpos_t *pos)
{
    *pos = -1;
    *pos = ftello(stream);
    return *pos == -1 ? -1 : 0;
}

int fsetpos(FILE *stream, const fpos_t *pos)
{
    return fseeko(stream, *pos, SEEK_SET) == 0 ? 0 : -1;
}

void rewind(FILE *stream)
{
    _stream_lock(stream);
    fflush_unlocked(stream);
    _fseek_unlocked(stream, 0, SEEK_SET);
    stream->_flags &= ~_IOERR;
    _stream_unlock(stream);
}

}  // extern "C"
