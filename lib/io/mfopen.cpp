// Memory streams: _mfopen opens a writing stream in the stream table whose
// output collects in a memory buffer, fixed or growing by an increment kept
// in _tmpidx (0 fixed, -2 doubling, else added); _mflush is its transfer
// routine; _mfclose releases the slot and hands the buffer to the caller.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "io/format_engines.h"

namespace {

constexpr int kIncDouble = -2;
constexpr int kcbFirstDoubling = 512;

void releaseSlot(FILE *stream)
{
    __libc_streamTableLock();
    _closestream(stream);
    __libc_streamTableUnlock();
}

}  // namespace

int _mflush(FILE *stream, int c)
{
    if (c < 0)
        return 0;
    const int cbUsed = static_cast<int>(stream->_ptr - stream->_buffer);
    if (cbUsed >= stream->_buf_size) {
        const int iInc = stream->_tmpidx;
        if (iInc == 0) {
            errno = ENOSPC;
            return -1;
        }
        const long long cbNew = iInc == kIncDouble ? (stream->_buf_size ? 2LL * stream->_buf_size : kcbFirstDoubling)
                                                   : static_cast<long long>(stream->_buf_size) + iInc;
        // An increment that would shrink the buffer or pass 2 GB cannot grow it.
        unsigned char *pbNew = cbNew > stream->_buf_size && cbNew <= INT_MAX
                                   ? static_cast<unsigned char *>(realloc(stream->_buffer, static_cast<size_t>(cbNew)))
                                   : nullptr;
        if (!pbNew) {
            errno = ENOMEM;
            return -1;
        }
        stream->_buffer = pbNew;
        stream->_buf_size = static_cast<int>(cbNew);
    }
    stream->_buffer[cbUsed] = static_cast<unsigned char>(c);
    stream->_ptr = stream->_buffer + cbUsed + 1;
    stream->_wcount = stream->_buf_size - cbUsed - 1;
    return 0;
}

FILE *_mfopen(char *buf, const char *mode, size_t size, int inc)
{
    const bool fFixed = buf && inc == 0 && size > 0;
    const bool fGrowing = !buf && inc != 0;
    if (strcmp(mode, "wb") != 0 || !(fFixed || fGrowing) || size > INT_MAX) {
        errno = EINVAL;
        return nullptr;
    }
    FILE *stream = _newstream();
    if (!stream)
        return nullptr;
    unsigned char *pb = reinterpret_cast<unsigned char *>(buf);
    if (!pb && size > 0) {
        pb = static_cast<unsigned char *>(malloc(size));
        if (!pb) {
            errno = ENOMEM;
            releaseSlot(stream);
            return nullptr;
        }
    }
    stream->_buffer = stream->_ptr = pb;
    stream->_rcount = 0;
    stream->_wcount = stream->_buf_size = static_cast<int>(size);
    stream->_handle = -1;
    stream->_tmpidx = inc;
    stream->_flush = _mflush;
    if (_fmutex_create2(&stream->__u.__fsem, 0, "LIBC stream mfopen") != 0) {
        releaseSlot(stream);
        if (!buf)
            free(pb);
        return nullptr;
    }
    stream->_flags = _IOSPECIAL | _IOOPEN | _IOBUFUSER | _IOWRT;
    return stream;
}

char *_mfclose(FILE *stream)
{
    if ((stream->_flags & (_IOSPECIAL | _IOOPEN)) != (_IOSPECIAL | _IOOPEN) || stream->_flush != _mflush)
        return nullptr;
    char *buf = reinterpret_cast<char *>(stream->_buffer);
    releaseSlot(stream);
    return buf;
}
