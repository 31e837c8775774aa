// The stream table: a static chunk of _NFILES streams, the first three of
// them the standard streams, and chunks of 64 made on demand from the
// high-memory heap, linked at the tail and never freed. Slots are searched
// from the newest chunk; a slot is free when it is neither open nor taken.
//
// Also the start-up and exit hooks of the streams.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/stream.h>

#include "io/io_internal.h"

// Keeps the FILE slots in linked chunks and tracks which are in use. _init_streams must run first:
// it links the static chunk and opens the standard streams. _newstream then hands out a slot
// marked _IONEW, which its caller turns into an open stream or gives back through _closestream.
// The table lock guards the search for a slot, the cFree counts and the chunk links; _newstream
// takes it itself, while _closestream expects its caller to hold it.
static_assert(sizeof(FILE) == 68);
static_assert(__builtin_offsetof(FILE, _flags) == 24);
static_assert(__builtin_offsetof(FILE, _char_buf) == 40);
static_assert(__builtin_offsetof(FILE, _flush) == 44);
static_assert(__builtin_offsetof(FILE, __u) == 48);
static_assert(__builtin_offsetof(FILE, __pSV) == 64);
static_assert(sizeof(streamvec) == 20);

namespace {

FILE gaPreFiles[_NFILES];
unsigned char gachStdIn[_STREAM_BUFSIZE];
bool gfStreamsInitialized;

// A chunk made on demand: the header, then the streams from the first
// 16-byte boundary after it.
struct StreamChunk {
    streamvec Vec;
    // With the 20-byte header the streams start at offset 32.
    alignas(16) FILE aFiles[_STREAMVEC_CHUNK];
};

void lockTable()
{
    if (_fmutex_request(&_streamv_fmutex, _FMR_IGNINT) != 0)
        _fmutex_abort(&_streamv_fmutex, "request");
}

void unlockTable()
{
    // Checked first, so that a thread which does not hold the lock ends in the abort instead of
    // the release.
    if (!_fmutex_is_owner(&_streamv_fmutex))
        _fmutex_abort(&_streamv_fmutex, "release not owner");
    if (_fmutex_release(&_streamv_fmutex) != 0)
        _fmutex_abort(&_streamv_fmutex, "release");
}

// A slot handed out: cleared but for its chunk, live and taken.
void takeSlot(FILE *f)
{
    // The chunk link has to survive the clearing, because _closestream finds the cFree count
    // through it.
    void *pSV = f->__pSV;
    memset(f, 0, sizeof(*f));
    f->__pSV = pSV;
    f->__uVersion = _STREAM_VERSION;
    // Keeps other searches off the slot between the unlock and the moment the caller sets _IOOPEN.
    f->_flags = _IONEW;
}

}  // namespace

extern "C" {

streamvec gPreStreamVec = {_NFILES, nullptr, gaPreFiles, nullptr, _NFILES};
streamvec *_streamvec_head;
streamvec *_streamvec_tail;
_fmutex _streamv_fmutex;

FILE *__stdinp = &gaPreFiles[0];
FILE *__stdoutp = &gaPreFiles[1];
FILE *__stderrp = &gaPreFiles[2];

// A thread that needs stream locks as well takes them before this one, as the fork code does; the
// reverse order could deadlock.
void __libc_streamTableLock(void)
{
    lockTable();
}

void __libc_streamTableUnlock(void)
{
    unlockTable();
}

FILE *_newstream(void)
{
    lockTable();
    for (streamvec *pVec = _streamvec_tail; pVec; pVec = pVec->pPrev) {
        if (pVec->cFree <= 0 || pVec->cFiles <= 0)
            continue;
        for (int i = 0; i < pVec->cFiles; i++) {
            FILE *f = &pVec->aFiles[i];
            if (f->_flags & (_IOOPEN | _IONEW))
                continue;
            pVec->cFree--;
            takeSlot(f);
            unlockTable();
            return f;
        }
    }
    // The allocation runs without the lock, so two threads that both find the table full may each
    // add a chunk.
    unlockTable();

    auto *pChunk = static_cast<StreamChunk *>(_hcalloc(1, sizeof(StreamChunk)));
    if (!pChunk)
        return nullptr;
    streamvec *pVec = &pChunk->Vec;
    pVec->aFiles = pChunk->aFiles;
    pVec->cFiles = _STREAMVEC_CHUNK;
    // The first slot goes straight to the caller, so it is not counted as free.
    pVec->cFree = _STREAMVEC_CHUNK - 1;
    for (FILE &f : pChunk->aFiles)
        f.__pSV = pVec;
    FILE *f = &pChunk->aFiles[0];
    f->__uVersion = _STREAM_VERSION;
    // Set before the chunk is linked, when no other thread can find the slot yet.
    f->_flags = _IONEW;

    lockTable();
    pVec->pPrev = _streamvec_tail;
    if (_streamvec_tail)
        _streamvec_tail->pNext = pVec;
    else
        _streamvec_head = pVec;
    _streamvec_tail = pVec;
    unlockTable();
    return f;
}

// Gives up the slot only; flushing, closing the descriptor and freeing the buffer are up to the
// caller beforehand, as in fclose.
void _closestream(FILE *stream)
{
    if (stream->__uVersion != _STREAM_VERSION)
        return;
    if (stream->_flags & _IOTMP)
        __libc_tmpfileForget(stream);
    // Cleared after the _IOTMP test above, which needs the flags, and before the mutex goes, since
    // walks over the table lock streams marked _IOOPEN.
    stream->_flags = 0;
    // No semaphore exists when opening failed before the mutex was made, as with a bad mode string
    // in _openstream.
    if (stream->__u.__fsem.hev)
        _fmutex_close(&stream->__u.__fsem);
    if (auto *pVec = static_cast<streamvec *>(stream->__pSV))
        pVec->cFree++;
}

void _init_streams(void)
{
    if (gfStreamsInitialized)
        return;
    gfStreamsInitialized = true;
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", "\n");
    __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", "_NFILES=%d\n", _NFILES);
    for (FILE &f : gaPreFiles)
        f.__pSV = &gPreStreamVec;
    _streamvec_head = _streamvec_tail = &gPreStreamVec;
    _fmutex_checked_create(&_streamv_fmutex, 0);

    for (int i = 0; i < 3; i++) {
        FILE *f = &gaPreFiles[i];
        __LIBC_PFH pFH = __libc_FH(i);
        if (!pFH)
            __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", "No open file for %d\n", i);
        f->_flags = _IOSTDSTREAM | _IOOPEN;
        gPreStreamVec.cFree--;
        f->__uVersion = _STREAM_VERSION;
        f->_handle = i;
        f->_flush = _flushstream;
        if (_fmutex_create2(&f->__u.__fsem, 0, "LIBC stream") != 0)
            __libc_LogAssert(nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", __FILE__, __LINE__,
                             "_fmutex_create2", "_setmore failed for i=%d\n", i), abort();
        switch (i) {
        case 0:
            // Marked as a user buffer, so fclose does not pass this static array to free().
            f->_flags |= _IOREAD | _IOBUFUSER;
            f->_buffer = f->_ptr = gachStdIn;
            f->_buf_size = sizeof(gachStdIn);
            __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", "__stdinp=%p\n", (void *)f);
            break;
        case 1: {
            // Without a handle record fDev is false and stdout is not made unbuffered.
            bool fDev = pFH && corvx0::io::kindOf(pFH) == F_DEV;
            f->_flags |= _IOWRT | (fDev ? _IONBF : 0);
            __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", "__stdoutp=%p flags=%#x (%s)\n",
                          (void *)f, f->_flags, fDev ? "dev" : "none-dev");
            break;
        }
        default:
            f->_flags |= _IOWRT | _IONBF;
            __libc_LogMsg(uTS, nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", "__stderrp=%p\n", (void *)f);
            break;
        }
    }
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_STREAM, "_init_streams", "ret void\n");
}

void _exit_streams(void)
{
    flushall();
    _rmtmp();
}

}  // extern "C"

__LIBC_CRTINIT1(0400, _init_streams);
__LIBC_CRTEXIT1(0100, _exit_streams);
