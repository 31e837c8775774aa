// The copies the SafeDos wrappers make below the 512 MB line: a string or
// a buffer that lies high gets a copy from the low heap for the call and,
// for outputs, is written back afterwards; low arguments are used as they
// are.
#ifndef LIBOS2_SAFE_LOW_COPY_H
#define LIBOS2_SAFE_LOW_COPY_H

#include <malloc.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>

namespace corvx0::safe {

constexpr ULONG kTiledLine = 0x20000000;

// Whether any byte of the range lies at or above the line.
inline bool isHigh(const void *pv, ULONG cb = 1)
{
    ULONG u = (ULONG)pv;
    ULONG uLast = cb ? u + (cb - 1) : u;
    return pv && (u >= kTiledLine || uLast >= kTiledLine || uLast < u);
}

// A string for the call: the caller's when low, else a low-heap copy.
class LowString {
public:
    explicit LowString(PCSZ psz) : psz_(psz)
    {
        if (psz) {
            size_t cb = strlen(psz) + 1;
            if (isHigh(psz, cb)) {
                copy_ = static_cast<char *>(_lmalloc(cb));
                if (copy_)
                    memcpy(copy_, psz, cb);
                psz_ = copy_;
                failed_ = !copy_;
            }
        }
    }
    ~LowString() { free(copy_); }
    LowString(const LowString &) = delete;
    LowString &operator=(const LowString &) = delete;

    bool failed() const { return failed_; }
    PCSZ get() const { return psz_; }

private:
    PCSZ psz_;
    char *copy_ = nullptr;
    bool failed_ = false;
};

// A buffer of cb bytes for the call: the caller's when low (unless
// fAlways), else a low-heap copy holding the caller's bytes, written back
// by copyBack().
class LowBuffer {
public:
    LowBuffer(void *pv, ULONG cb, bool fAlways = false) : pvUser_(pv), cb_(cb), pv_(pv)
    {
        if (pv && (fAlways || isHigh(pv, cb))) {
            pv_ = copy_ = _lmalloc(cb ? cb : 1);
            if (copy_)
                memcpy(copy_, pv, cb);
        }
    }
    ~LowBuffer() { free(copy_); }
    LowBuffer(const LowBuffer &) = delete;
    LowBuffer &operator=(const LowBuffer &) = delete;

    bool failed() const { return pvUser_ && !pv_; }
    void *get() const { return pv_; }
    void copyBack(ULONG cb) const
    {
        if (copy_)
            memcpy(pvUser_, copy_, cb < cb_ ? cb : cb_);
    }
    void copyBack() const { copyBack(cb_); }

private:
    void *pvUser_;
    ULONG cb_;
    void *pv_;
    void *copy_ = nullptr;
};

// A small record or in/out scalar for the call, copied in and (unless
// fIn) written back when the wrapper returns. The copy lives on the
// stack; a stack that itself lies above the line (the main thread's host
// stack on this machine) puts it on the low heap instead. fAlways copies
// a low argument too, but only to the stack: where the stack lies high, a
// low argument is used as it is, so that callers that keep their
// arguments low (the log, which the heap itself may call) make no heap
// copy. NULL stays NULL.
template <typename T>
class LowScalar {
public:
    LowScalar(T *p, bool fAlways, bool fIn = false) : pUser_(p), p_(p), fIn_(fIn)
    {
        if (!p || (!isHigh(p, sizeof(T)) && (!fAlways || isHigh(&value_, sizeof(T)))))
            return;
        p_ = &value_;
        if (isHigh(&value_, sizeof(T)))
            p_ = heap_ = static_cast<T *>(_lmalloc(sizeof(T)));
        if (p_)
            memcpy(p_, p, sizeof(T));
    }
    ~LowScalar()
    {
        if (p_ && p_ != pUser_ && !fIn_)
            memcpy(pUser_, p_, sizeof(T));
        free(heap_);
    }
    LowScalar(const LowScalar &) = delete;
    LowScalar &operator=(const LowScalar &) = delete;

    bool failed() const { return pUser_ && !p_; }
    T *get() const { return p_; }

private:
    T *pUser_;
    T *p_;
    bool fIn_;
    T *heap_ = nullptr;
    T value_{};
};

// The result of a wrapper whose copies could not all be had.
template <typename... Copies>
bool anyFailed(const Copies &...copies)
{
    return (copies.failed() || ...);
}

}  // namespace corvx0::safe

#endif
