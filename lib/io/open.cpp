// open, sopen and creat over _vsopen, which settles text or binary mode,
// takes the variable arguments and removes the Ctrl-Z that ends a text
// file opened for writing, the DOS convention of marking the end of text.
// An append-only open reads that byte through a read-write open first
// and reopens write-only afterwards.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;
// The access mode, O_NONBLOCK, O_APPEND, O_SYNC, O_CREAT, O_TRUNC, O_EXCL,
// O_NOINHERIT, O_DIRECT and O_SIZE, and O_NOFOLLOW for the back end.
constexpr unsigned kKeptFlags = 0x91E8F | O_NOFOLLOW;
constexpr unsigned kShareDenyNone = 0x40;

void logMsg(const char *pszText)
{
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "_vsopen", "%s", pszText);
}

// Cuts a Ctrl-Z off the end of a plain file open for writing and goes back
// to the start.
void stripCtrlZ(int fh)
{
    off_t cbSize = __libc_Back_ioSeek(fh, -1, SEEK_END);
    if (cbSize < 0) {
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "_vsopen",
                      "Ctrl-Z: Failed to search to end of file, cbSize=%lld\n", cbSize);
    } else {
        char chDummy = 0;
        if (__read(fh, &chDummy, 1) == 1 && chDummy == 0x1A) {
            int rc = __libc_Back_ioFileSizeSet(fh, cbSize, 0);
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "_vsopen", "Ctrl-Z: Strip attempt rc=%d, cbSize=%#llx\n",
                          rc, cbSize);
        } else {
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "_vsopen",
                          "Ctrl-Z: Strip attempt chDummy=0x%02x, cbSize=%#llx.\n", unsigned(chDummy) & 0xFF, cbSize);
        }
    }
    __libc_Back_ioSeek(fh, 0, SEEK_SET);
}

}  // namespace

extern "C" {

int _vsopen(const char *pszName, int fOpen, int fShare, va_list va)
{
    int savedErrno = errno;
    unsigned fFlags = unsigned(fOpen);
    if ((fFlags & O_ACCMODE) == O_ACCMODE) {
        errno = EINVAL;
        return -1;
    }
    bool fBinary = (fFlags & O_BINARY) || (!(fFlags & O_TEXT) && _fmode_bin);
    fFlags = (fFlags & kKeptFlags) | (fBinary ? O_BINARY : O_TEXT);
    if ((fFlags & (O_EXCL | O_CREAT)) == O_EXCL) {
        logMsg("No O_CREAT, stripping O_EXCL.\n");
        fFlags &= ~unsigned(O_EXCL);
    }
    bool fExcl = (fFlags & O_EXCL) != 0;
    bool fKludge = !fBinary && (fFlags & (O_APPEND | O_ACCMODE | O_EXCL)) == (O_APPEND | O_WRONLY);
    unsigned fOpenFlags = fFlags;
    if (fKludge) {
        logMsg("Ctrl-Z: Applying the kludge.\n");
        fOpenFlags = (fFlags & ~unsigned(O_ACCMODE)) | O_RDWR;
    }
    mode_t Mode = fFlags & O_CREAT ? mode_t(va_arg(va, int)) : 0;
    off_t cbInitial = fFlags & O_SIZE ? va_arg(va, long long) : 0;

    __LIBC_PFH pFH = nullptr;
    int fh = __libc_Back_ioFileOpen(pszName, fOpenFlags, unsigned(fShare), cbInitial, Mode, &pFH);
    if (fh == -EACCES && fKludge) {
        logMsg("Ctrl-Z: Open failed, retries without the kludge.\n");
        fKludge = false;
        fh = __libc_Back_ioFileOpen(pszName, fFlags, unsigned(fShare), cbInitial, Mode, &pFH);
    }
    if (fh < 0) {
        errno = -fh;
        return -1;
    }

    unsigned fKind = pFH->fFlags & __LIBC_FH_TYPEMASK;
    bool fAppend = (fFlags & O_APPEND) != 0;
    if (fAppend && fKind != F_FILE) {
        logMsg("Not a F_FILE, stripping O_APPEND!\n");
        fAppend = false;
    }
    // A file the open emptied ends in no Ctrl-Z (one given a size may end
    // in whatever the drive fills with).
    if (!fBinary && fKind == F_FILE && (pFH->fFlags & O_ACCMODE) != O_RDONLY
        && (fFlags & (O_TRUNC | O_SIZE)) != O_TRUNC)
        stripCtrlZ(fh);
    if (fKludge) {
        logMsg("Ctrl-Z: Reopening the file in O_WRONLY mode.\n");
        __close(fh);
        unsigned fReopen = (fFlags & ~unsigned(O_ACCMODE | O_EXCL | __LIBC_FH_TYPEMASK)) | O_WRONLY;
        fh = __libc_Back_ioFileOpen(pszName, fReopen, unsigned(fShare), cbInitial, Mode, &pFH);
        if (fh < 0) {
            errno = -fh;
            return -1;
        }
        if (fExcl)
            __atomic_or_fetch(&pFH->fFlags, unsigned(O_EXCL), __ATOMIC_RELAXED);
    }
    if (fAppend) {
        off_t cbSize = __libc_Back_ioSeek(fh, 0, SEEK_END);
        __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "_vsopen", "O_APPEND: seek cbSize=%#llx\n", cbSize);
    }
    errno = savedErrno;
    return fh;
}

int open(const char *name, int oflag, ...)
{
    va_list va;
    va_start(va, oflag);
    int fh = _vsopen(name, oflag, kShareDenyNone, va);
    va_end(va);
    return fh;
}

int sopen(const char *name, int oflag, int shflag, ...)
{
    va_list va;
    va_start(va, shflag);
    int fh = _vsopen(name, oflag, shflag, va);
    va_end(va);
    return fh;
}

int creat(const char *name, mode_t pmode)
{
    return open(name, O_WRONLY | O_CREAT | O_TRUNC, int(pmode));
}

}  // extern "C"
