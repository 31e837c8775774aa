// The locked write calls of the streams (putc, fwrite, puts, vfprintf,
// fflush of one stream) and a signal handler that writes to a stream
// whose write call it interrupted on the same thread.
//
// The stream lock is recursive, so the handler's call gets the lock of a
// stream that is in the middle of a call: its pointers and counts may be
// half updated, and its waiting bytes may be on their way out through a
// write that has not returned yet. Working on that state would write the
// waiting bytes twice, or lose the handler's bytes or the interrupted
// call's. So a write call marks the stream while it runs, and a call that
// finds the mark works on a small buffer of its own, writes it out before
// it returns and puts back the state it found, as the interrupted call
// left it at the moment of the signal. Its text then goes out whole, in
// the place where the interrupted call's text had got to.
#pragma once

#include <PellanLIBC/stream.h>

namespace corvx0::stream {

class WriteCall {
public:
    explicit WriteCall(FILE *f) : f_(f)
    {
        _stream_lock(f);
        if (f->_flags & _IOSPECIAL)
            return;
        if (!(f->_flags & _IOWRITING)) {
            f->_flags |= _IOWRITING;
            fMarked_ = true;
            return;
        }
        fNested_ = true;
        saved_ = *f;
        f->_buffer = f->_ptr = abOwn_;
        f->_buf_size = f->_wcount = int(sizeof(abOwn_));
        f->_rcount = 0;
        f->_ungetc_count = 0;
        f->_flags = (f->_flags & ~(_IOREAD | _IOEOF | _IOUNGETC | _IOPUSHEDOVER | _IOLBF | _IONBF | _IOBUFMASK))
                  | _IOWRT | _IOBUFUSER;
    }

    ~WriteCall()
    {
        if (fNested_) {
            fflush_unlocked(f_);
            const int fError = f_->_flags & _IOERR;
            f_->_ptr = saved_._ptr;
            f_->_buffer = saved_._buffer;
            f_->_rcount = saved_._rcount;
            f_->_wcount = saved_._wcount;
            f_->_buf_size = saved_._buf_size;
            f_->_ungetc_count = saved_._ungetc_count;
            f_->_flags = saved_._flags | fError;
        } else if (fMarked_) {
            f_->_flags &= ~_IOWRITING;
        }
        _stream_unlock(f_);
    }

    WriteCall(const WriteCall &) = delete;
    WriteCall &operator=(const WriteCall &) = delete;

private:
    FILE *f_;
    bool fMarked_ = false;
    bool fNested_ = false;
    FILE saved_;
    unsigned char abOwn_[256];
};

}  // namespace corvx0::stream
