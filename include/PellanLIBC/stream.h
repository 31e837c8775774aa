/* The stream layer as the library sees it: the stream table, the inline
   recursive stream lock, the transfer routines and the inline byte paths.
   Internal to the library. */
#ifndef _PELLANLIBC_STREAM_H_
#define _PELLANLIBC_STREAM_H_

#include <stdio.h>

/* One chunk of the stream table. */
typedef struct streamvec {
    int               cFree;    /* free slots; a chunk with none is not searched */
    struct streamvec *pPrev;    /* older chunk */
    FILE             *aFiles;   /* the streams */
    struct streamvec *pNext;    /* newer chunk */
    int               cFiles;   /* number of streams */
} streamvec;

/* Streams in a chunk made on demand. */
#define _STREAMVEC_CHUNK    64
/* Size of a library buffer and of a buffer lent for one call. */
#define _STREAM_BUFSIZE     8192
/* Largest caller buffer setvbuf takes. */
#define _STREAM_MAXBUF      0x400000
/* A pushed-back byte replaced a byte of the file at the start of the read
   buffer: until the next refill the buffer no longer mirrors the file
   there, so seeks back into it go through the descriptor. */
#define _IOPUSHEDOVER       0x00008000
/* A locked write call is under way on the stream (see
   lib/io/stream_write_call.h). */
#define _IOWRITING          0x00010000
/* One unit of the lock's recursion count in _flags. */
#define _IOLOCKONE          0x01000000

__BEGIN_DECLS

/* The table: the static chunk first, newer chunks linked at the tail. */
extern streamvec gPreStreamVec;
extern streamvec *_streamvec_head;
extern streamvec *_streamvec_tail;
extern _fmutex _streamv_fmutex;

/* The table lock, taken after any stream lock, never before one. */
void __libc_streamTableLock(void);
void __libc_streamTableUnlock(void);

__LIBC_EXPORT FILE *_newstream(void);
__LIBC_EXPORT void _closestream(FILE *stream);
__LIBC_EXPORT FILE *_openstream(FILE *dst, const char *fname, const char *mode, int shflag, int lock);
__LIBC_EXPORT void __stream_abort(FILE *f, const char *pszMsg) __attribute__((__noreturn__));
__LIBC_EXPORT void _init_streams(void);
/* The file of a tmpfile stream: removes it by the name it had when it was
   made (0, or -1 with errno); forgets that name. */
int __libc_tmpfileRemove(FILE *f);
void __libc_tmpfileForget(FILE *f);
__LIBC_EXPORT void _exit_streams(void);

/* Buffering and transfer. */
unsigned char *_fbuf(FILE *stream);
int _fill(FILE *stream);
int _flush(int c, FILE *stream);
int _flushstream(FILE *stream, int c);
ssize_t _stream_read(int fd, void *buf, size_t nbyte);
ssize_t _stream_write(int fd, const void *buf, size_t nbyte);
/* Writes n bytes through the stream's buffer; the bytes it could not write. */
size_t fwrite_internal(const void *buffer, size_t n, FILE *stream);

/* Positioning without the lock. */
__LIBC_EXPORT off_t _ftello_unlocked(FILE *stream);
__LIBC_EXPORT int _fseek_unlocked(FILE *stream, off_t offset, int origin);

__END_DECLS

/* The kind of a stream's buffer. */
static inline int _stream_bufkind(const FILE *f)
{
    return f->_flags & _IOBUFMASK;
}

/* A buffer of kind 1, 3 or 4: the stream is buffered. */
static inline int _stream_buffered(const FILE *f)
{
    int k = f->_flags & _IOBUFMASK;
    return k == _IOBUFUSER || k == _IOBUFLIB || k == _IOBUFTMP;
}

/* The recursive stream lock: the count lives in the top byte of _flags
   and changes only under the lock. */
static inline void _stream_lock(FILE *f)
{
    if (f->__uVersion != _STREAM_VERSION)
        __stream_abort(f, "version error");
    _fmutex *sem = &f->__u.__fsem;
    if ((f->_flags & (int)_IOLOCKMASK) && sem->fs >= _FMS_OWNED_SIMPLE && sem->Owner == _fmutex_owner_self()) {
        f->_flags += _IOLOCKONE;
        return;
    }
    if (_fmutex_request(sem, _FMR_IGNINT) != 0)
        __stream_abort(f, "fmutex_request failed");
    f->_flags = (f->_flags & ~(int)_IOLOCKMASK) | _IOLOCKONE;
}

/* The lock without waiting: 0 when the caller holds it now, else -1. */
static inline int _stream_trylock(FILE *f)
{
    if (f->__uVersion != _STREAM_VERSION)
        __stream_abort(f, "version error");
    _fmutex *sem = &f->__u.__fsem;
    if ((f->_flags & (int)_IOLOCKMASK) && sem->fs >= _FMS_OWNED_SIMPLE && sem->Owner == _fmutex_owner_self()) {
        f->_flags += _IOLOCKONE;
        return 0;
    }
    if (_fmutex_request(sem, _FMR_NOWAIT) != 0)
        return -1;
    f->_flags = (f->_flags & ~(int)_IOLOCKMASK) | _IOLOCKONE;
    return 0;
}

static inline void _stream_unlock(FILE *f)
{
    if (f->__uVersion != _STREAM_VERSION)
        __stream_abort(f, "version error");
    if (!(f->_flags & (int)_IOLOCKMASK))
        __stream_abort(f, "unlock, 0 count");
    _fmutex *sem = &f->__u.__fsem;
    if (sem->fs < _FMS_OWNED_SIMPLE || sem->Owner != _fmutex_owner_self())
        __stream_abort(f, "unlock, not owner");
    f->_flags -= _IOLOCKONE;
    if (f->_flags & (int)_IOLOCKMASK)
        return;
    if (_fmutex_release(sem) != 0)
        __stream_abort(f, "fmutex_release failed");
}

/* The inline byte paths: _fill and _flush run once per buffer. */
static inline int _stream_getc(FILE *f)
{
    if (--f->_rcount < 0)
        return _fill(f);
    return *f->_ptr++;
}

static inline int _stream_putc(int c, FILE *f)
{
    if (--f->_wcount < 0 || (c == '\n' && (f->_flags & _IOLBF)))
        return _flush(c, f);
    *f->_ptr++ = (unsigned char)c;
    return (unsigned char)c;
}

/* Lends an unbuffered stream a buffer for one call (at least
   _STREAM_BUFSIZE bytes); 1 when it did. A stream already on a lent
   buffer keeps it (a signal handler printing where its thread prints):
   lending again and returning would lose the outer call's bytes. */
static inline int _tmpbuf1(FILE *f, unsigned char *pbBuf)
{
    int k = f->_flags & _IOBUFMASK;
    if (k == _IOBUFUSER || k == _IOBUFLIB || k == _IOBUFTMP)
        return 0;
    f->_buffer = f->_ptr = pbBuf;
    f->_buf_size = _STREAM_BUFSIZE;
    f->_wcount = _STREAM_BUFSIZE;
    f->_rcount = 0;
    f->_flags = (f->_flags & ~_IOBUFMASK) | _IOBUFTMP | _IOWRT;
    return 1;
}

/* Writes out a lent buffer and gives the stream its one-byte buffer
   back; 0, or EOF when the flush failed. */
static inline int _endbuf1(FILE *f)
{
    if ((f->_flags & _IOBUFMASK) != _IOBUFTMP)
        return 0;
    int rc = fflush_unlocked(f);
    f->_buffer = f->_ptr = &f->_char_buf;
    f->_buf_size = 1;
    f->_rcount = f->_wcount = 0;
    f->_flags = (f->_flags & ~_IOBUFMASK) | _IOBUFCHAR;
    return rc;
}

#endif
