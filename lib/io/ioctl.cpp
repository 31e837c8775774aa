// ioctl and its back ends. Sockets take their stack's requests through
// their kind's control operation; plain handles answer the handle-type
// query only, but ioctl still notes in the descriptor whether the caller
// asked for raw terminal input, which turns off the CR-LF translation of
// the text mode.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <os2.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/filehandles.h>

namespace {

constexpr unsigned kLflagWord = 3;      // c_lflag in the termio and termios records
// The switch in ioctl masks requests to their low 16 bits, so these labels are cut the same way to
// match.
constexpr unsigned kFionbio = FIONBIO & 0xFFFF;
constexpr unsigned kFionread = FIONREAD & 0xFFFF;

// -1 with errno for a negated errno or an OS/2 error code.
int failed(int rc)
{
    // Negative codes are negated errno values, positive ones OS/2 codes that need mapping: -22
    // sets errno to 22. Callers pass nonzero codes only.
    errno = rc < 0 ? -rc : __libc_native2errno(unsigned(rc));
    return -1;
}

// Sets and clears bits in one atomic step; a bit in both masks ends up clear. With old flags 0x5,
// fSet 0x8 and fClear 0x1 the result is 0xC.
void changeFlags(__LIBC_PFH pFH, unsigned fSet, unsigned fClear)
{
    unsigned fOld = __atomic_load_n(&pFH->fFlags, __ATOMIC_RELAXED);
    // A failed exchange reloads fOld, so the retry keeps bits another thread changed meanwhile.
    while (!__atomic_compare_exchange_n(&pFH->fFlags, &fOld, (fOld | fSet) & ~fClear, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED))
        ;
}

// The handle type of a plain handle as the type query tells it.
int handleType(int fh, int *piType)
{
    ULONG ulType = 0, fulAttr = 0;
    if (APIRET rc = DosQueryHType(HFILE(fh), &ulType, &fulAttr); rc != NO_ERROR)
        return failed(int(rc));
    // The type sits in the low byte; masking drops the network bit, so a remote file still counts
    // as a file.
    switch (ulType & 0xFF) {
    case HANDTYPE_FILE:
        *piType = HT_FILE;
        return 0;
    case HANDTYPE_DEVICE:
        *piType = fulAttr & (DEVATTR_STDIN | DEVATTR_STDOUT) ? HT_DEV_CON
                  : fulAttr & DEVATTR_NUL                    ? HT_DEV_NUL
                  : fulAttr & DEVATTR_CLOCK                  ? HT_DEV_CLK
                                                             : HT_DEV_OTHER;
        return 0;
    case HANDTYPE_PIPE: {
        ULONG fulState;
        // An unconnected named pipe fails the state query with its own error and still counts as
        // named; other failures mean an unnamed pipe.
        APIRET rc = DosQueryNPHState(HPIPE(fh), &fulState);
        *piType = rc == NO_ERROR || rc == ERROR_PIPE_NOT_CONNECTED ? HT_NPIPE : HT_UPIPE;
        return 0;
    }
    }
    errno = EINVAL;
    return -1;
}

}  // namespace

extern "C" int __ioctl2(int fh, unsigned long ulRequest, int iArg)
{
    __LIBC_PFH pFH = __libc_FH(fh);
    if (!pFH) {
        errno = EBADF;
        return -1;
    }
    // A handle with operations gets the full, unmasked request and never reaches the type query
    // below.
    if (pFH->pOps) {
        if (!pFH->pOps->pfnIOControl) {
            errno = EINVAL;
            return -1;
        }
        // Stays 0 as the return value if the operation succeeds without storing a result.
        int iResult = 0;
        if (int rc = pFH->pOps->pfnIOControl(pFH, fh, ulRequest, reinterpret_cast<char *>(iArg), &iResult); rc != 0)
            return failed(rc);
        return iResult;
    }
    if ((ulRequest & 0xFFFF) == FGETHTYPE) {
        // Held locally so that the caller's int is written only after a successful query.
        int iType;
        if (handleType(fh, &iType) != 0)
            return -1;
        *reinterpret_cast<int *>(iArg) = iType;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

extern "C" int ioctl(int fh, unsigned long ulRequest, ...)
{
    va_list va;
    va_start(va, ulRequest);
    const int iArg = va_arg(va, int);
    va_end(va);
    __LIBC_PFH pFH = __libc_FH(fh);
    if (!pFH) {
        errno = EBADF;
        return -1;
    }
    const int iSaved = errno;
    // Cleared so that the tests below see only errors raised by this call.
    errno = 0;
    const int rc = __ioctl2(fh, ulRequest, iArg);
    // The descriptor's flags follow the request only once it has succeeded, so a refused one
    // leaves them alone.
    if (rc != -1 && errno == 0) {
        switch (ulRequest & 0xFFFF) {
        case TCSETA:
        case TCSETAW:
        case TCSETAF:
            if (reinterpret_cast<const unsigned *>(iArg)[kLflagWord] & IDEFAULT)
                changeFlags(pFH, 0, __LIBC_FH_NO_CRLF);
            else
                changeFlags(pFH, __LIBC_FH_NO_CRLF, 0);
            break;
        // Unlike the requests above, these set the flag without looking at c_lflag.
        case _TCSANOW:
        case _TCSADRAIN:
        case _TCSAFLUSH:
            changeFlags(pFH, __LIBC_FH_NO_CRLF, 0);
            break;
        case kFionbio:
            if (*reinterpret_cast<const int *>(iArg))
                changeFlags(pFH, O_NONBLOCK, 0);
            else
                changeFlags(pFH, 0, O_NONBLOCK);
            break;
        // A byte held back in iLookAhead has already left the back end, so it is added: 4 waiting
        // there become 5. -1 means none is held.
        case kFionread:
            if (pFH->iLookAhead != -1)
                ++*reinterpret_cast<int *>(iArg);
            break;
        }
    }
    // Success leaves the caller's errno as it was.
    if (errno == 0)
        errno = iSaved;
    return rc;
}

extern "C" int __ioctl1(int fh, int iCode)
{
    __LIBC_PFH pFH = __libc_FH(fh);
    if (!pFH) {
        errno = EBADF;
        return -1;
    }
    if (pFH->pOps || iCode != 0) {
        errno = EINVAL;
        return -1;
    }
    ULONG ulType = 0, fulAttr = 0;
    if (APIRET rc = DosQueryHType(HFILE(fh), &ulType, &fulAttr); rc != NO_ERROR)
        return failed(int(rc));
    // Files give 0, other types 0x80 plus the low four attribute bits, so attributes of 3 give
    // 0x83.
    return (ulType & 0xFF) == HANDTYPE_FILE ? 0 : int(0x80 | (fulAttr & 0x0F));
}
