// Seek and size of a descriptor, the least the transfer calls need: the
// position through DosSetFilePtrL, the size through DosSetFileSizeL.
#include <errno.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/os2calls.h>

extern "C" {

off_t __libc_Back_ioSeek(int fh, off_t off, int iMethod)
{
    __LIBC_PFH pFH;
    if (int rc = __libc_FHUse(fh, &pFH); rc != 0)
        return rc;
    off_t result;
    if ((pFH->fFlags & __LIBC_FH_TYPEMASK) != F_FILE) {
        result = -ESPIPE;
    } else {
        LONGLONG llNew = 0;
        APIRET rc = DosSetFilePtrL(HFILE(fh), off, ULONG(iMethod), &llNew);
        if (rc == NO_ERROR) {
            __atomic_and_fetch(&pFH->fFlags, ~__LIBC_FH_CTRLZ_SEEN, __ATOMIC_RELAXED);
            result = llNew;
        } else {
            result = -__libc_native2errno(rc);
        }
    }
    __libc_FHUnuse(pFH);
    return result;
}

int __libc_Back_ioFileSizeSet(int fh, off_t cbFile, int fZero)
{
    __LIBC_PFH pFH;
    if (int rc = __libc_FHUse(fh, &pFH); rc != 0)
        return rc;
    APIRET rc = (pFH->fFlags & __LIBC_FH_TYPEMASK) != F_FILE ? APIRET(ERROR_INVALID_HANDLE)
                                                                 : DosSetFileSizeL(HFILE(fh), cbFile);
    __libc_FHUnuse(pFH);
    return rc == NO_ERROR ? 0 : -__libc_native2errno(rc);
}

}  // extern "C"
