// The formatted-I/O engines and what their front ends share: _output and
// _input over a stream the caller has locked (or a private string stream),
// the string stream on the caller's stack, and the buffer a front end
// lends an unbuffered stream for one call.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <PellanLIBC/stream.h>

extern "C" {
// Formats into stream; the bytes produced, or -1 when the stream failed.
int _output(FILE *stream, const char *format, va_list arg_ptr);
// Scans stream; the assignments made, or EOF when input failed first.
int _input(FILE *stream, const char *format, va_list arg_ptr);
}

namespace corvx0::io {

// Makes a string stream over buf on the caller's stack: never in the
// stream table, no descriptor, no transfer routine, a placeholder lock.
inline void openStringStream(FILE &f, char *buf, int cbRead, int cbWrite, int fFlags, int cbSize)
{
    __builtin_memset(&f, 0, sizeof(f));
    f.__uVersion = _STREAM_VERSION;
    f._buffer = f._ptr = reinterpret_cast<unsigned char *>(buf);
    f._rcount = cbRead;
    f._wcount = cbWrite;
    f._handle = -1;
    f._flags = fFlags;
    f._buf_size = cbSize;
    _fmutex_dummy(&f.__u.__fsem);
}

// Runs engine over a locked stream. A stream without a buffer gets one; an
// unbuffered one borrows a buffer on this stack for the call, so that the
// call's text goes out in one write. The engine's result, or -1 when
// writing out the lent buffer failed.
template <typename Engine>
int withLentBuffer(FILE *stream, Engine engine)
{
    if (_stream_bufkind(stream) == _IOBUFNONE)
        _fbuf(stream);
    unsigned char abLent[_STREAM_BUFSIZE];
    const bool fLent = _tmpbuf1(stream, abLent);
    int rc = engine();
    if (fLent && _endbuf1(stream) != 0)
        rc = -1;
    return rc;
}

}  // namespace corvx0::io
