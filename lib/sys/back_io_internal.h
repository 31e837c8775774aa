// What the descriptor back ends share: the file size in both widths of the
// system, and the entry held for the length of one call.
#pragma once

#include <fcntl.h>
#include <os2.h>
#include <PellanLIBC/filehandles.h>

namespace corvx0::sys {

// The size of the file behind a handle, by the 64-bit level when the
// large-file entry points exist, else by the 32-bit one: an OS/2 code.
APIRET queryFileSize(HFILE hFile, LONGLONG *pcb);

// F_SETLK and F_SETLKW on a plain handle: 0, a positive OS/2 code or a
// negated errno.
int fileLocking(int fh, int iRequest, const struct flock *pFlock);

// Holds a table entry from the lookup to the end of the call; rc() is the
// lookup's negated errno.
class HeldHandle {
public:
    explicit HeldHandle(int fh) : rc_(__libc_FHUse(fh, &pFH_)) {}
    ~HeldHandle()
    {
        if (rc_ == 0)
            __libc_FHUnuse(pFH_);
    }
    HeldHandle(const HeldHandle &) = delete;
    HeldHandle &operator=(const HeldHandle &) = delete;
    int rc() const { return rc_; }
    __LIBC_PFH get() const { return pFH_; }
    __LIBC_PFH operator->() const { return pFH_; }

private:
    __LIBC_PFH pFH_ = nullptr;
    int rc_;
};

}  // namespace corvx0::sys
