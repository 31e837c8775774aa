// The state of a stream as programs read it: end of file, error,
// descriptor, buffer size and pending bytes, read and changed without the
// lock; the orientation; the descriptor's translation mode.
#include <errno.h>
#include <fcntl.h>
#include <PellanLIBC/stream.h>

#include "io/stream_fd.h"

extern "C" {

int fwide(FILE *pStream, int iOrientation)
{
    return -1;
}

int feof_unlocked(FILE *pStream)
{
    return (pStream->_flags & _IOEOF) != 0;
}

int ferror_unlocked(FILE *pStream)
{
    return (pStream->_flags & _IOERR) != 0;
}

void clearerr_unlocked(FILE *pStream)
{
    pStream->_flags &= ~(_IOEOF | _IOERR);
}

int fileno_unlocked(FILE *pStream)
{
    return pStream->_handle;
}

int feof(FILE *pStream)
{
    return feof_unlocked(pStream);
}

int ferror(FILE *pStream)
{
    return ferror_unlocked(pStream);
}

void clearerr(FILE *pStream)
{
    clearerr_unlocked(pStream);
}

int fileno(FILE *pStream)
{
    return pStream->_handle;
}

size_t __fbufsize(FILE *pStream)
{
    return size_t(pStream->_buf_size);
}

size_t __fpending(FILE *pStream)
{
    if ((pStream->_flags & _IOWRT) && _stream_buffered(pStream))
        return size_t(pStream->_ptr - pStream->_buffer);
    return 0;
}

int _fsetmode(FILE *stream, const char *mode)
{
    int iMode;
    if (mode[0] == 'b' && !mode[1])
        iMode = O_BINARY;
    else if (mode[0] == 't' && !mode[1])
        iMode = O_TEXT;
    else {
        errno = EINVAL;
        return -1;
    }
    return corvx0::stream::fdSetMode(stream->_handle, iMode) < 0 ? -1 : 0;
}

}  // extern "C"
