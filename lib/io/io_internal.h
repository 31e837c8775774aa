// What the text-mode transfers share.
#pragma once

#include <PellanLIBC/filehandles.h>

namespace corvx0::io {

// eof of an entry the caller holds: 1, 0 or -1 with errno.
int eofOf(__LIBC_PFH pFH, int fh);

// Holds an entry from the lookup to the end of the call.
class UsedHandle {
public:
    explicit UsedHandle(int fh);
    ~UsedHandle()
    {
        if (pFH_)
            __libc_FHUnuse(pFH_);
    }
    UsedHandle(const UsedHandle &) = delete;
    UsedHandle &operator=(const UsedHandle &) = delete;
    __LIBC_PFH get() const { return pFH_; }

private:
    __LIBC_PFH pFH_ = nullptr;
};

inline unsigned kindOf(__LIBC_PFH pFH)
{
    return pFH->fFlags & __LIBC_FH_TYPEMASK;
}

inline void setFlag(__LIBC_PFH pFH, unsigned f)
{
    __atomic_or_fetch(&pFH->fFlags, f, __ATOMIC_RELAXED);
}

inline void clearFlag(__LIBC_PFH pFH, unsigned f)
{
    __atomic_and_fetch(&pFH->fFlags, ~f, __ATOMIC_RELAXED);
}

}  // namespace corvx0::io
