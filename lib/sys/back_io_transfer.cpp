// The raw transfers __read and __write: the buffer goes unchanged to the
// handle kind's operations, or to DosRead/DosWrite for plain files,
// devices and pipes. Device drivers cannot address memory above the
// 512 MB line, so device transfers from there go through a low buffer.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/os2calls.h>
#include <PellanLIBC/signals.h>

namespace {

constexpr uintptr_t kHighLine = 0x20000000;
constexpr size_t kStackCopy = 256;

// System code may change the FPU control word; the caller keeps its own.
class KeepFpuControlWord {
public:
    KeepFpuControlWord() { __asm__ __volatile__("fnstcw %0" : "=m"(cw_)); }
    ~KeepFpuControlWord() { __asm__ __volatile__("fldcw %0" : : "m"(cw_)); }

private:
    unsigned short cw_;
};

bool needsBounce(__LIBC_PFH pFH, const void *pv)
{
    return (pFH->fFlags & __LIBC_FH_TYPEMASK) == F_DEV && uintptr_t(pv) >= kHighLine;
}

// errno of a failed transfer in the direction fAccessNeeded excludes.
ssize_t fail(__LIBC_PFH pFH, int rc, unsigned fExcluded)
{
    if (rc > 0) {
        if (rc == ERROR_ACCESS_DENIED && (pFH->fFlags & O_ACCMODE) == fExcluded)
            errno = EBADF;
        else
            errno = __libc_native2errno(unsigned(rc));
    } else {
        errno = -rc;
    }
    return -1;
}

}  // namespace

extern "C" {

ssize_t __libc_back_ioRead(__LIBC_PFH pFH, int fd, void *pvBuf, size_t cbToRead)
{
    int rc;
    size_t cbRead = 0;
    if (pFH->pOps) {
        rc = pFH->pOps->pfnRead(pFH, fd, pvBuf, cbToRead, &cbRead);
    } else {
        KeepFpuControlWord keep;
        ULONG cbActual = 0;
        void *pvLow = nullptr;
        if (needsBounce(pFH, pvBuf) && cbToRead) {
            pvLow = _lmalloc(cbToRead);
            if (!pvLow) {
                errno = ENOMEM;
                return -1;
            }
            memcpy(pvLow, pvBuf, cbToRead);
        }
        // A read that a signal interrupted goes on unless a handler
        // without SA_RESTART ran meanwhile.
        const unsigned uRestartMark = __libc_back_signalRestartMark();
        do
            rc = int(DosRead(HFILE(fd), pvLow ? pvLow : pvBuf, cbToRead, &cbActual));
        while (rc == ERROR_INTERRUPT && __libc_back_signalRestartable(uRestartMark));
        if (pvLow) {
            memcpy(pvBuf, pvLow, cbToRead);
            free(pvLow);
        }
        cbRead = cbActual;
    }
    if (rc == 0)
        return ssize_t(cbRead);
    if (rc == ERROR_PIPE_NOT_CONNECTED)
        return 0;
    return fail(pFH, rc, O_WRONLY);
}

ssize_t __libc_back_ioWrite(__LIBC_PFH pFH, int fd, const void *pvBuf, size_t cbToWrite)
{
    int rc;
    size_t cbWritten = 0;
    if (pFH->pOps) {
        rc = pFH->pOps->pfnWrite(pFH, fd, pvBuf, cbToWrite, &cbWritten);
    } else {
        KeepFpuControlWord keep;
        ULONG cbActual = 0;
        char achStack[kStackCopy];
        const void *pvFrom = pvBuf;
        if (needsBounce(pFH, pvBuf) && cbToWrite) {
            void *pvLow = cbToWrite <= kStackCopy ? achStack : _lmalloc(cbToWrite);
            if (!pvLow) {
                errno = ENOMEM;
                return -1;
            }
            memcpy(pvLow, pvBuf, cbToWrite);
            pvFrom = pvLow;
        }
        // A write that a signal interrupted before any byte went goes on
        // unless a handler without SA_RESTART ran meanwhile; one that
        // wrote some returns their count.
        const unsigned uRestartMark = __libc_back_signalRestartMark();
        do
            rc = int(DosWrite(HFILE(fd), pvFrom, cbToWrite, &cbActual));
        while (rc == ERROR_INTERRUPT && __libc_back_signalRestartable(uRestartMark));
        if (pvFrom != pvBuf && pvFrom != achStack)
            free(const_cast<void *>(pvFrom));
        cbWritten = cbActual;
    }
    if (rc == 0)
        return ssize_t(cbWritten);
    return fail(pFH, rc, O_RDONLY);
}

ssize_t __read(int fd, void *pvBuf, size_t cbToRead)
{
    __LIBC_PFH pFH;
    if (int rc = __libc_FHUse(fd, &pFH); rc != 0) {
        errno = -rc;
        return -1;
    }
    ssize_t cb = __libc_back_ioRead(pFH, fd, pvBuf, cbToRead);
    __libc_FHUnuse(pFH);
    return cb;
}

ssize_t __write(int fd, const void *pvBuf, size_t cbToWrite)
{
    __LIBC_PFH pFH;
    if (int rc = __libc_FHUse(fd, &pFH); rc != 0) {
        errno = -rc;
        return -1;
    }
    ssize_t cb = __libc_back_ioWrite(pFH, fd, pvBuf, cbToWrite);
    __libc_FHUnuse(pFH);
    return cb;
}

}  // extern "C"
