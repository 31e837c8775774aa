// readv and writev: one read or write of all the vectors' bytes through a
// buffer, on the stack up to 4096 bytes, else from the heap.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr size_t kStackBuffer = 4096;
constexpr size_t kLargestTotal = 0x7FFFFFFF;     // SSIZE_MAX

// The buffer of one call: the total of the vectors, or EINVAL for a
// vector count outside 1..IOV_MAX, a total beyond SSIZE_MAX or no memory.
class Buffer {
public:
    Buffer(const struct iovec *paiov, int cVectors)
    {
        if (cVectors < 1 || cVectors > IOV_MAX)
            return;
        size_t cb = 0;
        for (int i = 0; i < cVectors; i++) {
            if (paiov[i].iov_len > kLargestTotal - cb)
                return;
            cb += paiov[i].iov_len;
        }
        pch_ = cb <= kStackBuffer ? achStack_ : static_cast<char *>(malloc(cb));
        cb_ = cb;
    }
    ~Buffer()
    {
        if (pch_ != achStack_)
            free(pch_);
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    // The buffer, or NULL after setting errno EINVAL.
    char *get() const
    {
        if (!pch_)
            errno = EINVAL;
        return pch_;
    }
    size_t size() const { return cb_; }

private:
    char *pch_ = nullptr;
    size_t cb_ = 0;
    char achStack_[kStackBuffer];
};

}  // namespace

extern "C" ssize_t readv(int fh, const struct iovec *paiov, int cVectors)
{
    Buffer buf(paiov, cVectors);
    char *pch = buf.get();
    if (!pch)
        return -1;
    const ssize_t cbRead = read(fh, pch, buf.size());
    if (cbRead < 1)
        return cbRead;
    size_t cbLeft = size_t(cbRead);
    for (int i = 0; cbLeft; i++) {
        const size_t cb = paiov[i].iov_len < cbLeft ? paiov[i].iov_len : cbLeft;
        memcpy(paiov[i].iov_base, pch, cb);
        pch += cb;
        cbLeft -= cb;
    }
    return cbRead;
}

extern "C" ssize_t writev(int fh, const struct iovec *paiov, int cVectors)
{
    Buffer buf(paiov, cVectors);
    char *pch = buf.get();
    if (!pch)
        return -1;
    for (int i = 0; i < cVectors; i++) {
        memcpy(pch, paiov[i].iov_base, paiov[i].iov_len);
        pch += paiov[i].iov_len;
    }
    return write(fh, buf.get(), buf.size());
}
