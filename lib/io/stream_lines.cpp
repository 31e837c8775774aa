// Lines: fgets, gets, fputs, puts, getdelim and getline. Whole runs of the
// buffer are moved at once; _fill runs when it is empty or pushed-back
// bytes wait.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/stream.h>
#include "io/stream_write_call.h"

namespace {

// Reads and writes whole lines on top of the stream buffer. The readers share readUntil, which
// alternates between copying a run with takeRun and refilling through _fill, and reports end of
// file apart from the byte count so that each caller can judge a partial line. The writers hand
// the text to fwrite as one item. The _unlocked forms expect the caller to hold the lock; the
// others take it around them or leave it to the function they call.
constexpr size_t kcbLineFirst = 128;
// The getdelim buffer doubles (128, 256, 512) up to this size and then grows by this much each
// time.
constexpr size_t kcbLineMaxStep = 0x100000;

// Moves up to cbMax bytes of the buffer, through the first chDelim, to
// pb; the bytes moved, with *pfDelim telling whether the last one is
// chDelim. The buffer must hold unread bytes.
size_t takeRun(FILE *f, unsigned char *pb, size_t cbMax, int chDelim, bool *pfDelim)
{
    size_t cb = size_t(f->_rcount) < cbMax ? size_t(f->_rcount) : cbMax;
    const void *pvDelim = memchr(f->_ptr, chDelim, cb);
    *pfDelim = pvDelim != nullptr;
    // The delimiter is part of the run: with "ab\ncd" unread, cb drops from 5 to 3 and _rcount
    // ends at 2.
    if (pvDelim)
        cb = size_t(static_cast<const unsigned char *>(pvDelim) - f->_ptr) + 1;
    memcpy(pb, f->_ptr, cb);
    f->_ptr += cb;
    f->_rcount -= int(cb);
    return cb;
}

// Reads up to cbMax bytes through the first chDelim into pb; the bytes
// stored, *pfEof at end of file (or a read error).
size_t readUntil(FILE *f, unsigned char *pb, size_t cbMax, int chDelim, bool *pfEof)
{
    size_t cb = 0;
    *pfEof = false;
    // Ends on the delimiter, a full buffer or end of file. With cbMax 0 nothing is read and *pfEof
    // stays false.
    while (cb < cbMax) {
        if (f->_rcount > 0) {
            bool fDelim;
            cb += takeRun(f, pb + cb, cbMax - cb, chDelim, &fDelim);
            if (fDelim)
                break;
            continue;
        }
        // _fill is entered with the count already lowered and returns one byte itself, so that
        // byte is stored and compared here; whatever else it loaded is taken by takeRun on the
        // next round.
        f->_rcount--;
        int c = _fill(f);
        if (c == EOF) {
            *pfEof = true;
            break;
        }
        pb[cb++] = (unsigned char)c;
        if (c == chDelim)
            break;
    }
    return cb;
}

}  // namespace

extern "C" {

char *fgets_unlocked(char *buffer, int n, FILE *stream)
{
    // Must come before n - 1 is turned into a size_t, where a negative value would become huge. An
    // n of 1 reads nothing and gives an empty string.
    if (n <= 0)
        return nullptr;
    bool fEof;
    size_t cb = readUntil(stream, reinterpret_cast<unsigned char *>(buffer), size_t(n - 1), '\n', &fEof);
    // A last line without "\n" still counts as a line, but with the error flag set the bytes
    // stored so far are given up and left unterminated.
    if (fEof && (cb == 0 || (stream->_flags & _IOERR)))
        return nullptr;
    buffer[cb] = '\0';
    return buffer;
}

char *fgets(char *buffer, int n, FILE *stream)
{
    _stream_lock(stream);
    char *psz = fgets_unlocked(buffer, n, stream);
    _stream_unlock(stream);
    return psz;
}

char *gets_unlocked(char *buffer)
{
    FILE *f = __stdinp;
    bool fEof;
    size_t cb = readUntil(f, reinterpret_cast<unsigned char *>(buffer), size_t(-1) / 2, '\n', &fEof);
    // Without end of file the last byte is the newline; a final line cut short by end of file has
    // none and stays whole.
    if (!fEof && cb)
        cb--;  // the "\n"
    buffer[cb] = '\0';
    // An empty line gives "", end of file with nothing read gives null.
    return fEof && cb == 0 ? nullptr : buffer;
}

char *gets(char *buffer)
{
    _stream_lock(__stdinp);
    char *psz = gets_unlocked(buffer);
    _stream_unlock(__stdinp);
    return psz;
}

int fputs_unlocked(const char *string, FILE *stream)
{
    size_t cch = strlen(string);
    // fwrite reports 0 items for a size of 0, which the test below would take for a failure.
    if (!cch)
        return 0;
    return fwrite_unlocked(string, cch, 1, stream) == 1 ? 0 : EOF;
}

int fputs(const char *string, FILE *stream)
{
    size_t cch = strlen(string);
    if (!cch)
        return 0;
    return fwrite(string, cch, 1, stream) == 1 ? 0 : EOF;
}

int puts_unlocked(const char *string)
{
    FILE *f = __stdoutp;
    unsigned char abLent[_STREAM_BUFSIZE];
    if (_stream_bufkind(f) == _IOBUFNONE)
        _fbuf(f);
    // The text and its newline can gather in this stack buffer, so a lent buffer must be taken
    // back by _endbuf1 before the function returns.
    bool fLent = _tmpbuf1(f, abLent);
    size_t cch = strlen(string);
    int rc = cch && fwrite_unlocked(string, cch, 1, f) != 1 ? EOF : _stream_putc('\n', f);
    // Bytes accepted into the buffer may still fail on their way out, which turns an earlier
    // success into EOF.
    if (fLent && _endbuf1(f) != 0)
        rc = EOF;
    return rc;
}

int puts(const char *string)
{
    corvx0::stream::WriteCall call(__stdoutp);
    return puts_unlocked(string);
}

ssize_t getdelim(char **ppszString, size_t *pcchString, int chDelim, FILE *pStream)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_STREAM, __func__,
                                   "ppszString=%p:{%p}, pcchString=%p:{%u} chDelim=%c pStream=%p\n",
                                   (void *)ppszString, ppszString ? (void *)*ppszString : nullptr,
                                   (void *)pcchString, pcchString ? unsigned(*pcchString) : 0u, chDelim,
                                   (void *)pStream);
    if (!ppszString || !pcchString) {
        errno = EINVAL;
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_STREAM, __func__, "ret -1 - EINVAL\n");
        return -1;
    }
    if (!*ppszString || !*pcchString) {
        char *psz = static_cast<char *>(malloc(kcbLineFirst));
        if (!psz) {
            __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_STREAM, __func__, "ret %d *ppszString=%p:{%s} *pcchString=%d\n",
                            -1, (void *)*ppszString, "", int(*pcchString));
            return -1;
        }
        *ppszString = psz;
        *pcchString = kcbLineFirst;
    }
    _stream_lock(pStream);
    size_t cb = 0;
    ssize_t rc;
    for (;;) {
        // Keeps room for one more byte and the terminator. At size 128 with 127 bytes stored, the
        // buffer grows to 256 and cbRoom becomes 128.
        if (cb + 1 >= *pcchString) {
            size_t cbStep = *pcchString < kcbLineMaxStep ? *pcchString : kcbLineMaxStep;
            char *psz = static_cast<char *>(realloc(*ppszString, *pcchString + cbStep));
            if (!psz) {
                // A failed realloc leaves the old block valid and still the caller's. Leaving by
                // break lets the lock be released and the bytes read so far be terminated.
                rc = -1;
                break;
            }
            *ppszString = psz;
            *pcchString += cbStep;
        }
        bool fEof;
        size_t cbRoom = *pcchString - 1 - cb;
        size_t cbGot = readUntil(pStream, reinterpret_cast<unsigned char *>(*ppszString) + cb, cbRoom, chDelim, &fEof);
        cb += cbGot;
        // A full buffer without the delimiter goes round again to grow. The cbGot test keeps cb -
        // 1 from reaching before the buffer.
        if (fEof || (cbGot && (unsigned char)(*ppszString)[cb - 1] == (unsigned char)chDelim)) {
            // Bytes before end of file are returned as a line without delimiter; -1 is for end of
            // file with nothing stored.
            rc = fEof && cb == 0 ? -1 : ssize_t(cb);
            break;
        }
    }
    _stream_unlock(pStream);
    (*ppszString)[cb] = '\0';
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_STREAM, __func__, "ret %d *ppszString=%p:{%s} *pcchString=%d\n",
                    int(rc), (void *)*ppszString, *ppszString, int(*pcchString));
    return rc;
}

ssize_t getline(char **ppszLine, size_t *pcchLine, FILE *pStream)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_STREAM, __func__,
                                   "ppszLine=%p:{%p}, pcchLine=%p:{%u} pStream=%p\n", (void *)ppszLine,
                                   ppszLine ? (void *)*ppszLine : nullptr, (void *)pcchLine,
                                   pcchLine ? unsigned(*pcchLine) : 0u, (void *)pStream);
    // getdelim checks the pointers and takes the lock. Null pointers come back here with -1, so
    // the log call below tests them again.
    ssize_t rc = getdelim(ppszLine, pcchLine, '\n', pStream);
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_STREAM, __func__, "ret %d *ppszLine=%p *pcchLine=%u\n", int(rc),
                    ppszLine ? (void *)*ppszLine : nullptr, pcchLine ? unsigned(*pcchLine) : 0u);
    return rc;
}

}  // extern "C"
